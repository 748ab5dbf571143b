/*
 * Advances the window's state by one tick and reports whether the result would look different from
 * the last painted frame. Glows move before polling, and the comparison comes last so that it sees
 * all the changes.
 */
#include "ui/idle_tick.hpp"

#include "ui/animation_clock.hpp"
#include "ui/playhead.hpp"
#include "ui/pointer.hpp"
#include "ui/status_line.hpp"

namespace tandro::ui {

bool runIdleTick(WindowState& s, const FrameContent& painted, WindowSize window, TickClock& clock,
                 PointerProbe& pointer, PollingSource* plugin)
{
    advanceAnimationClock(clock.nowSec(), s.lastIdleTime, s.animTime);
    // No motion event arrives when the pointer leaves the window, so a lit target would stay lit.
    if (s.hoverTarget != targetNone && pointer.pointerPlace() == PointerPlace::outside)
        s.hoverTarget = targetNone;
    stepHoverGlows(s.hoverTarget, s.panelGlow, s.buttonGlow);
    s.listenGlow = approachGlow(s.listenGlow, s.hoverTarget == targetListenToggle ? 1.0f : 0.0f);
    // Negative means not playing, which stands for both slots when there is no plug-in to ask.
    float polledPlayheads[2] = {-1.0f, -1.0f};
    if (plugin != nullptr) {
        plugin->pollPlan(&s.planCopy);
        for (int slot = 0; slot < 2; ++slot)
            plugin->pollSlot(slot, &s.slotCopy[slot]);
        for (int slot = 0; slot < 2; ++slot)
            polledPlayheads[slot] = plugin->slotPlayheadSec(slot);
        // Must follow the slot polling, as it judges the awaited loads by the fresh copies.
        reportFinishedLoads(s.slotCopy, s.awaitingResult, s.statusLine, s.statusUntil, s.statusTone, clock);
    }
    takePlayheads(s.playheadSec, s.playheadStep, polledPlayheads, s.animTime);
    return !sameFrame(painted, frameContentOf(s, window.width, window.height, clock.nowSec()));
}

} // namespace tandro::ui
