#include "loading/stereo_frame_buffer.hpp"

#include "loading/clip_limits.hpp"
#include "loading/huge_pages.hpp"

#include <algorithm>
#include <cstdlib>
#include <new>

namespace tandro {

namespace {

// Frames for a clip's vector are staged in the scratch area: small enough to
// stay in the cache until appended, and as large as the largest request of
// the MP3 and Vorbis decoders, so their calls are the same as into a block
// (where a damaged stream stops can depend on the request size).
constexpr int64_t kScratchFrames = 16384;
// Frames past the keep limit are only counted, in rooms of at most this size.
constexpr int64_t kCountedFramesPerRoom = 8192;

} // namespace

StereoFrameBuffer::StereoFrameBuffer(const FrameDestination& destination, int32_t sampleRate, int64_t frameBound)
    : clipSamples_(destination.clipSamples)
    , keepLimit_(destination.policy == KeepPolicy::WithinLimits ? maxFramesWithinLimits(usableSampleRate(sampleRate))
                                                                : kMaxClipFrames + 1)
    , frameBound_(std::max<int64_t>(frameBound, 0))
{
}

StereoFrameBuffer::~StereoFrameBuffer() { std::free(block_); }

bool StereoFrameBuffer::grow(int64_t frames)
{
    const size_t values = static_cast<size_t>(frames) * 2;
    if (clipSamples_ == nullptr) {
        void* grown = std::realloc(block_, values * sizeof(float));
        if (grown == nullptr)
            return false;
        block_ = static_cast<float*>(grown);
        adviseHugePages(block_, values * sizeof(float));
        return true;
    }
    // By hand rather than vector::reserve, so the advice comes before the
    // frames already kept are copied in. Called from C callbacks: no throw.
    try {
        std::vector<float> grown;
        grown.reserve(values);
        adviseHugePages(grown.data(), values * sizeof(float));
        grown.insert(grown.end(), clipSamples_->begin(), clipSamples_->end());
        clipSamples_->swap(grown);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

bool StereoFrameBuffer::reserve(int64_t frames)
{
    frames = std::min(frames, keepLimit_);
    if (frames <= capacity_)
        return true;
    if (!grow(frames))
        return false;
    capacity_ = frames;
    return true;
}

float* StereoFrameBuffer::room(int64_t wanted, int64_t& granted)
{
    granted = 0;
    wanted = std::max<int64_t>(wanted, 1);
    const bool keep = kept_ < keepLimit_;
    if (keep) {
        granted = std::min(wanted, keepLimit_ - kept_);
        if (clipSamples_ != nullptr)
            granted = std::min(granted, kScratchFrames);
        if (kept_ + granted > capacity_) {
            // Geometric growth; realloc of large blocks remaps pages rather than copying.
            const int64_t target = std::max(kept_ + granted, capacity_ + capacity_ / 2 + 4096);
            if (!reserve(target))
                return nullptr;
        }
        lastRoomKept_ = true;
        if (clipSamples_ == nullptr)
            return block_ + 2 * kept_;
    } else {
        granted = std::min(wanted, kCountedFramesPerRoom);
        lastRoomKept_ = false;
    }
    if (scratch_.empty()) {
        try {
            scratch_.resize(static_cast<size_t>(kScratchFrames) * 2);
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
    }
    return scratch_.data();
}

void StereoFrameBuffer::commit(int64_t frames)
{
    if (lastRoomKept_) {
        // Within the capacity that room() made sure of: this never allocates.
        if (clipSamples_ != nullptr)
            clipSamples_->insert(clipSamples_->end(), scratch_.data(), scratch_.data() + 2 * frames);
        kept_ += frames;
    }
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
    if (clipSamples_ != nullptr) {
        // A stated length far beyond the real stream leaves mostly unused
        // room; a truthful one leaves none, and copying it would cost a pass.
        if (clipSamples_->capacity() - clipSamples_->size() > clipSamples_->capacity() / 4)
            clipSamples_->shrink_to_fit();
    } else if (kept_ == 0) {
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
