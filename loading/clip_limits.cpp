/*
 * Tests a clip's frame count against a duration and a size limit, and works out the largest count
 * that passes both. The duration test divides by the sample rate, so callers must pass a positive
 * one.
 */
#include "loading/clip_limits.hpp"

#include <algorithm>
#include <cmath>

namespace tandro {

bool exceedsDuration(int64_t frameCount, int32_t sampleRate, const ClipLimits& limits)
{
    return static_cast<double>(frameCount) / static_cast<double>(sampleRate) > limits.maxSeconds;
}

bool exceedsDecodedSize(int64_t frameCount, const ClipLimits& limits)
{
    return frameCount > limits.maxFrames;
}

std::optional<LoadFailure> limitFailure(int64_t frameCount, int32_t sampleRate, LimitOrder order,
                                        const ClipLimits& limits)
{
    const bool tooLong = exceedsDuration(frameCount, sampleRate, limits);
    const bool tooLarge = exceedsDecodedSize(frameCount, limits);
    if (order == LimitOrder::DurationFirst) {
        if (tooLong)
            return limits.longer;
        if (tooLarge)
            return limits.larger;
    } else {
        if (tooLarge)
            return limits.larger;
        if (tooLong)
            return limits.longer;
    }
    return std::nullopt;
}

// At 44100 Hz the 600-second clip limit gives 26460000 frames; at 96000 Hz it would give 57600000,
// so the 52428800-frame size limit decides instead.
int64_t maxFramesWithinLimits(int32_t sampleRate, const ClipLimits& limits)
{
    // Start from the rounded product and step so the answer agrees with
    // exceedsDuration's own division, whatever the rounding did.
    int64_t frames =
        std::min<int64_t>(limits.maxFrames, static_cast<int64_t>(std::floor(limits.maxSeconds * sampleRate)));
    while (frames > 0 && exceedsDuration(frames, sampleRate, limits))
        --frames;
    // Stops at maxFrames, so correcting the rounding upwards cannot break the size limit.
    while (frames < limits.maxFrames && !exceedsDuration(frames + 1, sampleRate, limits))
        ++frames;
    return frames;
}

} // namespace tandro
