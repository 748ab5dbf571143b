// Turns the end of a requested load into the status message: for a failure the panel's name and
// the reason in amber, whether or not the slot still holds an earlier clip; else the clip's tempo
// and key when the slot holds an analysis; else (a load stopped with nothing in the slot) the
// panel's name and "ERROR", in amber too.
#pragma once

#include "plugin/slot.hpp"
#include "ui/status_message.hpp"
#include "ui/tick_clock.hpp"

#include <cstddef>
#include <cstdint>

namespace tandro::ui {

// The message for the finished load of slot `slot`, as `copy` shows it; returns its tone.
StatusTone formatLoadOutcome(char* out, std::size_t size, int slot, const SlotSnapshot& copy);

// Slot 0, then slot 1: a slot awaiting its result that no longer loads stops awaiting and shows
// its message for 2.6 s from a fresh clock reading. When both end in one tick, slot 1's message
// wins.
void reportFinishedLoads(const SlotSnapshot slotCopy[2], int32_t awaitingResult[2], char (&statusLine)[statusLineSize],
                         double& statusUntilSec, StatusTone& statusTone, TickClock& clock);

} // namespace tandro::ui
