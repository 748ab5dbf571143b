/*
 * Maps a play position to a pixel column inside a strip, and thins polled positions to one update
 * per animation step.
 */
#include "ui/playhead.hpp"

#include "ui/frame_content.hpp"

#include <cmath>

namespace tandro::ui {

int32_t playheadColumn(float playheadSec, float durationSec, const CanvasRect& strip, const CanvasMapping& mapping)
{
    // The negated comparisons also catch NaN, for which every ordered comparison is false.
    if (!(playheadSec >= 0.0f) || !(durationSec > 0.0f) || playheadSec > durationSec)
        return -1;
    const float left = mapping.originX + strip.x * mapping.unitPixels;
    const float right = mapping.originX + (strip.x + strip.w) * mapping.unitPixels;
    const float x = left + playheadSec / durationSec * (right - left);
    const float firstColumn = std::floor(left);
    const float lastColumn = std::ceil(right) - 1.0f;
    // With edges at 10 and 110, a playhead at the clip's end gives x = 110; the clamp brings it to
    // column 109, still inside the strip.
    return static_cast<int32_t>(std::fmin(std::fmax(std::floor(x), firstColumn), lastColumn));
}

void takePlayheads(float shownSec[2], int32_t& shownStep, const float polledSec[2], float animTimeSec)
{
    const int32_t step = static_cast<int32_t>(std::floor(animTimeSec * pulseFramesPerSec));
    for (int i = 0; i < 2; ++i) {
        const bool startsOrStops = (polledSec[i] >= 0.0f) != (shownSec[i] >= 0.0f);
        if (startsOrStops || step != shownStep)
            shownSec[i] = polledSec[i];
    }
    shownStep = step;
}

} // namespace tandro::ui
