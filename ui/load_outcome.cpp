/*
 * Turns slot snapshots into status text: a pass over both slots finds the awaited loads that have
 * ended, has the formatter choose between clip details and a failure, and shows the result.
 */
#include "ui/load_outcome.hpp"

#include "ui/display_text.hpp"

#include <cstdio>

namespace tandro::ui {

StatusTone formatLoadOutcome(char* out, std::size_t size, int slot, const SlotSnapshot& copy)
{
    // The failure first: a slot that keeps its earlier clip still holds an analysis.
    if (copy.failure < 0 && copy.holdsAnalysis()) {
        formatLoadedClip(out, size, copy.analysis);
        return StatusTone::info;
    }
    formatFailedLoad(out, size, slot, copy.failure);
    return StatusTone::failure;
}

void reportFinishedLoads(const SlotSnapshot slotCopy[2], int32_t awaitingResult[2], char (&statusLine)[statusLineSize],
                         double& statusUntilSec, StatusTone& statusTone, TickClock& clock)
{
    for (int slot = 0; slot < 2; ++slot) {
        if (awaitingResult[slot] == 0 || slotCopy[slot].state == SlotState::loading)
            continue;
        // Clearing the flag makes one request yield one message: the slot may keep the same
        // finished state for many calls, and the test above then skips it.
        awaitingResult[slot] = 0;
        char text[statusLineSize];
        const StatusTone tone = formatLoadOutcome(text, sizeof text, slot, slotCopy[slot]);
        showStatus(statusLine, statusUntilSec, statusTone, text, tone, clock.nowSec());
    }
}

} // namespace tandro::ui
