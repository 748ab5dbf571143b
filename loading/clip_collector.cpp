#include "loading/clip_collector.hpp"

#include "loading/clip_limits.hpp"
#include "loading/huge_pages.hpp"

#include <algorithm>
#include <new>

namespace tandro {

namespace {

// Room a collector starts with when the header states nothing.
constexpr int64_t kFirstFrames = 1 << 16;

} // namespace

bool ClipCollector::grow(size_t values)
{
    // By hand rather than vector::reserve, so the advice comes before the
    // frames already kept are copied in.
    try {
        std::vector<float> grown;
        grown.reserve(values);
        adviseHugePages(grown.data(), values * sizeof(float));
        grown.insert(grown.end(), samples_.begin(), samples_.end());
        samples_.swap(grown);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

void ClipCollector::begin(int32_t sampleRate, int64_t statedFrames)
{
    samples_.clear();
    const int64_t frames = statedFrames > 0 ? std::min(statedFrames, maxFramesWithinLimits(sampleRate)) : kFirstFrames;
    // Where address space is tight, a modest start that grows will do.
    if (!grow(static_cast<size_t>(frames) * 2))
        grow(static_cast<size_t>(std::min(frames, kFirstFrames)) * 2);
}

bool ClipCollector::consume(const float* frames, int64_t count)
{
    const size_t values = static_cast<size_t>(count) * 2;
    if (samples_.size() + values > samples_.capacity()) {
        // Geometric growth.
        const size_t target = std::max(samples_.size() + values, samples_.capacity() + samples_.capacity() / 2 + 8192);
        if (!grow(target)) {
            outOfMemory_ = true;
            return false;
        }
    }
    samples_.insert(samples_.end(), frames, frames + values);
    return true;
}

void ClipCollector::finish()
{
    // A stated length far beyond the real stream leaves mostly unused room;
    // a truthful one leaves none, and copying it would cost a pass.
    if (samples_.capacity() - samples_.size() > samples_.capacity() / 4)
        samples_.shrink_to_fit();
}

} // namespace tandro
