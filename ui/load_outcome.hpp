// Turns the end of a requested load into the status message: the clip's tempo and key when its
// copy holds an analysis, else the plug-in's failure text, else "ERROR".
#pragma once

#include "analysis/clip_analysis.hpp"
#include "ui/clip_copy.hpp"
#include "ui/plugin_polling.hpp"
#include "ui/status_message.hpp"
#include "ui/tick_clock.hpp"

#include <cstddef>
#include <cstdint>

namespace tandro::ui {

// The message for a finished load of `clip` (statusMessage is asked only for a failure).
void formatLoadOutcome(char* out, std::size_t size, const ClipAnalysis& clip, PollingSource& plugin);

// Slot 0, then slot 1: a slot awaiting its result whose record has a negative status (the load
// is over) stops awaiting and shows its message for 2.6 s from a fresh clock reading. When both
// end in one tick, slot 1's message wins.
void reportFinishedLoads(PollingSource& plugin, const ClipCopy clipCopy[2], int32_t awaitingResult[2],
                         char (&statusLine)[statusLineSize], double& statusUntilSec, TickClock& clock);

} // namespace tandro::ui
