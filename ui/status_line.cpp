/*
 * Turns the end of a slot's load into a timed message and computes how that message fades.
 * reportFinishedLoads picks the slots whose wait is over, has formatLoadOutcome write the text and
 * choose the tone, and hands both to showStatus. The message lives in the caller's line, expiry
 * and tone; nothing is kept here.
 */
#include "ui/status_line.hpp"

#include "ui/display_text.hpp"

#include <algorithm>
#include <cstdio>

namespace tandro::ui {

void showStatus(char (&line)[statusLineSize], double& untilSec, StatusTone& tone, const char* text,
                StatusTone newTone, double nowSec)
{
    std::snprintf(line, sizeof line, "%s", text != nullptr ? text : "");
    untilSec = nowSec + statusLifeSec;
    tone = newTone;
}

float statusAlpha(const char* line, double untilSec, double nowSec)
{
    if (line[0] == '\0' || !(nowSec < untilSec))
        return 0.0f;
    // With 0.2 s left this gives 0.5; with 2 s left the quotient 5 is clamped to 1.
    return std::clamp(static_cast<float>((untilSec - nowSec) / statusFadeSec), 0.0f, 1.0f);
}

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
        // Clearing the mark makes later calls skip this slot.
        awaitingResult[slot] = 0;
        char text[statusLineSize];
        const StatusTone tone = formatLoadOutcome(text, sizeof text, slot, slotCopy[slot]);
        showStatus(statusLine, statusUntilSec, statusTone, text, tone, clock.nowSec());
    }
}

} // namespace tandro::ui
