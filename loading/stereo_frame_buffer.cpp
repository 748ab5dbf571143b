#include "loading/stereo_frame_buffer.hpp"

#include "loading/clip_limits.hpp"
#include "loading/huge_pages.hpp"

#include <algorithm>
#include <cstdlib>

namespace tandro {

namespace {

// Frames decoded past the keep limit land here, in pieces of this size.
constexpr int64_t kScratchFrames = 8192;

} // namespace

StereoFrameBuffer::StereoFrameBuffer(KeepPolicy policy, int32_t sampleRate, int64_t frameBound)
    : keepLimit_(policy == KeepPolicy::WithinLimits ? maxFramesWithinLimits(usableSampleRate(sampleRate))
                                                    : kMaxClipFrames + 1)
    , frameBound_(std::max<int64_t>(frameBound, 0))
{
}

StereoFrameBuffer::~StereoFrameBuffer() { std::free(block_); }

bool StereoFrameBuffer::reserve(int64_t frames)
{
    frames = std::min(frames, keepLimit_);
    if (frames <= capacity_)
        return true;
    void* grown = std::realloc(block_, static_cast<size_t>(frames) * 2 * sizeof(float));
    if (grown == nullptr)
        return false;
    block_ = static_cast<float*>(grown);
    capacity_ = frames;
    adviseHugePages(block_, static_cast<size_t>(frames) * 2 * sizeof(float));
    return true;
}

float* StereoFrameBuffer::room(int64_t wanted, int64_t& granted)
{
    granted = 0;
    wanted = std::max<int64_t>(wanted, 1);
    if (kept_ < keepLimit_) {
        granted = std::min(wanted, keepLimit_ - kept_);
        if (kept_ + granted > capacity_) {
            // Geometric growth; realloc of large blocks remaps pages rather than copying.
            const int64_t target = std::max(kept_ + granted, capacity_ + capacity_ / 2 + 4096);
            if (!reserve(target))
                return nullptr;
        }
        lastRoomKept_ = true;
        return block_ + 2 * kept_;
    }
    granted = std::min(wanted, kScratchFrames);
    if (scratch_.size() < static_cast<size_t>(granted) * 2)
        scratch_.resize(static_cast<size_t>(kScratchFrames) * 2);
    lastRoomKept_ = false;
    return scratch_.data();
}

void StereoFrameBuffer::commit(int64_t frames)
{
    if (lastRoomKept_)
        kept_ += frames;
    counted_ += frames;
}

int64_t StereoFrameBuffer::framesWanted() const
{
    if (counted_ >= frameBound_ || counted_ > kMaxClipFrames)
        return 0;
    // Past the keep limit the clip is already refused; decoding on only
    // matters while it could still turn "too long" into "too large".
    if (counted_ > keepLimit_ && frameBound_ <= kMaxClipFrames)
        return 0;
    return frameBound_ - counted_;
}

void StereoFrameBuffer::release(DecodedStream& out)
{
    if (kept_ == 0) {
        std::free(block_);
        block_ = nullptr;
    } else if (kept_ < capacity_) {
        if (void* shrunk = std::realloc(block_, static_cast<size_t>(kept_) * 2 * sizeof(float)))
            block_ = static_cast<float*>(shrunk);
    }
    out.samples = block_;
    out.keptFrames = kept_;
    out.countedFrames = counted_;
    block_ = nullptr;
    capacity_ = 0;
}

} // namespace tandro
