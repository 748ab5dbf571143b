#include "ui/idle_tick.hpp"

#include "ui/animation_clock.hpp"
#include "ui/hit_areas.hpp"
#include "ui/hover_glow.hpp"

namespace tandro::ui {

void runIdleTick(IdleTickFields& f, TickClock& clock, PointerProbe& pointer, PollingSource* plugin)
{
    advanceAnimationClock(clock.nowSec(), f.lastIdleTime, f.animTime);
    // No motion event arrives when the pointer leaves the window, so a lit target would stay lit.
    if (f.hoverTarget != targetNone && pointer.pointerPlace() == PointerPlace::outside)
        f.hoverTarget = targetNone;
    stepHoverGlows(f.hoverTarget, f.panelGlow, f.buttonGlow);
    if (plugin == nullptr)
        return;
    pollPlugin(*plugin, f.planCopy, f.clipCopy);
    reportFinishedLoads(*plugin, f.clipCopy, f.awaitingResult, f.statusLine, f.statusUntil, clock);
}

} // namespace tandro::ui
