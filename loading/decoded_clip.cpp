/*
 * Gives a clip interleaved stereo storage for a known frame count and records the count and rate
 * with it.
 */
#include "loading/decoded_clip.hpp"

#include "loading/huge_pages.hpp"

namespace tandro {

void sizeClipForFrames(DecodedClip& clip, int64_t frameCount, int32_t sampleRate)
{
    const size_t values = static_cast<size_t>(frameCount) * 2;
    clip.samples.reserve(values);
    // Resizing writes to the new elements, so the advice has to come first, while the reserved
    // pages are still untouched.
    adviseHugePages(clip.samples.data(), values * sizeof(float));
    clip.samples.resize(values);
    clip.frameCount = static_cast<int32_t>(frameCount);
    clip.sampleRate = sampleRate;
}

} // namespace tandro
