/*
 * Reads the steady clock and turns the time between idle ticks into bounded animation steps.
 */
#include "ui/animation_clock.hpp"

#include <chrono>

namespace tandro::ui {

double monotonicSeconds()
{
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch()).count();
    return static_cast<double>(ns) * 1e-9;
}

void advanceAnimationClock(double nowSec, float& lastIdleTimeSec, float& animTimeSec)
{
    const float dt = static_cast<float>(nowSec - static_cast<double>(lastIdleTimeSec));
    // Stored even when the step is rejected, so a single stall costs one fallback step.
    lastIdleTimeSec = static_cast<float>(nowSec);
    animTimeSec += dt > 0.0f && dt < 0.5f ? dt : fallbackTickSec;
}

} // namespace tandro::ui
