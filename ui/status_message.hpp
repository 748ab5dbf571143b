// The status line at the bottom of the window: one message at a time, drawn fully for 2.2 s and
// faded out over the next 0.4 s. A newer message replaces the older one at once.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tandro::ui {

constexpr double statusLifeSec = 2.6;
constexpr double statusFadeSec = 0.4;
constexpr std::size_t statusLineSize = 128;

// How the line is drawn: news and results in lime, a failure in amber.
enum class StatusTone : int32_t { info = 0, failure = 1 };

// Copies `text` (cut to 127 characters) into `line`, sets the moment it disappears and its tone.
void showStatus(char (&line)[statusLineSize], double& untilSec, StatusTone& tone, const char* text,
                StatusTone newTone, double nowSec);

// Alpha to draw the line with at `nowSec`: 1 until its last 0.4 s, then down to 0; 0 when the
// line is empty or over.
float statusAlpha(const char* line, double untilSec, double nowSec);

} // namespace tandro::ui
