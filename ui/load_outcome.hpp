// Turns the end of a requested load into the status message: for a failure the panel's name and
// the reason in amber, whether or not the slot still holds an earlier clip; else the clip's tempo
// and key when its copy holds an analysis; else (a load stopped with nothing in the slot) the
// panel's name and "ERROR", in amber too.
#pragma once

#include "analysis/clip_analysis.hpp"
#include "ui/clip_copy.hpp"
#include "ui/status_message.hpp"
#include "ui/tick_clock.hpp"

#include <cstddef>
#include <cstdint>

namespace tandro::ui {

// The message for the finished load of slot `slot`, whose copy is `copy`; returns its tone.
StatusTone formatLoadOutcome(char* out, std::size_t size, int slot, const ClipCopy& copy);

// Slot 0, then slot 1: a slot awaiting its result whose record has a negative status (the load
// is over) stops awaiting and shows its message for 2.6 s from a fresh clock reading. When both
// end in one tick, slot 1's message wins.
void reportFinishedLoads(const ClipCopy clipCopy[2], int32_t awaitingResult[2], char (&statusLine)[statusLineSize],
                         double& statusUntilSec, StatusTone& statusTone, TickClock& clock);

} // namespace tandro::ui
