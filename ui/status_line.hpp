// The status line at the bottom of the window: one message at a time, drawn fully for 2.2 s and
// faded out over the next 0.4 s. A newer message replaces the older one at once. The end of a
// requested load says itself there: for a failure the panel's name and the reason in amber,
// whether or not the slot still holds an earlier clip; else the clip's tempo and key when the slot
// holds an analysis; else (a load stopped with nothing in the slot) the panel's name and "ERROR",
// in amber too.
#pragma once

#include "plugin/slot.hpp"
#include "ui/animation_clock.hpp"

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

// The message for the finished load of slot `slot`, as `copy` shows it; returns its tone.
StatusTone formatLoadOutcome(char* out, std::size_t size, int slot, const SlotSnapshot& copy);

// Slot 0, then slot 1: a slot awaiting its result that no longer loads stops awaiting and shows
// its message for 2.6 s from a fresh clock reading. When both end in one tick, slot 1's message
// wins.
void reportFinishedLoads(const SlotSnapshot slotCopy[2], int32_t awaitingResult[2], char (&statusLine)[statusLineSize],
                         double& statusUntilSec, StatusTone& statusTone, TickClock& clock);

} // namespace tandro::ui
