// The window's animation clock, advanced once per idle tick from the monotonic clock.
#pragma once

namespace tandro::ui {

// The clock the idle tick reads: the monotonic clock in the window, a settable one in tests.
class TickClock {
public:
    // Monotonic time in seconds.
    virtual double nowSec() = 0;

protected:
    ~TickClock() = default;
};

// Steady-clock nanoseconds in seconds.
double monotonicSeconds();

// Step used for the first tick and whenever the loop stalled or the clock jumped (dt <= 0 or
// dt >= 0.5 s), so an animation never leaps.
constexpr float fallbackTickSec = 0.016f;

// Advances `animTimeSec` by the time since `lastIdleTimeSec` (kept as a 32-bit float) and stores
// `nowSec` there.
void advanceAnimationClock(double nowSec, float& lastIdleTimeSec, float& animTimeSec);

} // namespace tandro::ui
