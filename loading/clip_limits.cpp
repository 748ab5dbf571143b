#include "loading/clip_limits.hpp"

#include <algorithm>
#include <cmath>

namespace tandro {

bool exceedsDuration(int64_t frameCount, int32_t sampleRate)
{
    return static_cast<double>(frameCount) / static_cast<double>(sampleRate) > kMaxClipSeconds;
}

bool exceedsDecodedSize(int64_t frameCount)
{
    return frameCount > kMaxClipFrames;
}

std::optional<LoadFailure> limitFailure(int64_t frameCount, int32_t sampleRate, LimitOrder order)
{
    const bool tooLong = exceedsDuration(frameCount, sampleRate);
    const bool tooLarge = exceedsDecodedSize(frameCount);
    if (order == LimitOrder::DurationFirst) {
        if (tooLong)
            return LoadFailure::tooLong;
        if (tooLarge)
            return LoadFailure::tooLargeDecoded;
    } else {
        if (tooLarge)
            return LoadFailure::tooLargeDecoded;
        if (tooLong)
            return LoadFailure::tooLong;
    }
    return std::nullopt;
}

int64_t maxFramesWithinLimits(int32_t sampleRate)
{
    // Start from the rounded product and step so the answer agrees with
    // exceedsDuration's own division, whatever the rounding did.
    int64_t frames = std::min<int64_t>(kMaxClipFrames, static_cast<int64_t>(std::floor(kMaxClipSeconds * sampleRate)));
    while (frames > 0 && exceedsDuration(frames, sampleRate))
        --frames;
    while (frames < kMaxClipFrames && !exceedsDuration(frames + 1, sampleRate))
        ++frames;
    return frames;
}

} // namespace tandro
