// The status line at the bottom of the window: one message at a time, drawn fully for 2.2 s and
// faded out over the next 0.4 s. A newer message replaces the older one at once.
#pragma once

#include <cstddef>

namespace tandro::ui {

constexpr double statusLifeSec = 2.6;
constexpr double statusFadeSec = 0.4;
constexpr std::size_t statusLineSize = 128;

// Copies `text` (cut to 127 characters) into `line` and sets the moment it disappears.
void showStatus(char (&line)[statusLineSize], double& untilSec, const char* text, double nowSec);

// Alpha to draw the line with at `nowSec`: 1 until its last 0.4 s, then down to 0; 0 when the
// line is empty or over.
float statusAlpha(const char* line, double untilSec, double nowSec);

} // namespace tandro::ui
