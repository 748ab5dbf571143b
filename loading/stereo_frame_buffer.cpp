#include "loading/stereo_frame_buffer.hpp"

#include "loading/clip_limits.hpp"
#include "loading/decoder_block.hpp"

#include <algorithm>
#include <new>

namespace tandro {

namespace {

// A block is staged here before it goes to the consumer: as large as the
// largest request of the MP3 and Vorbis decoders.
constexpr int64_t kScratchFrames = kDecoderBlockFrames;
// Frames past the keep limit are only counted, in rooms of at most this size.
constexpr int64_t kCountedFramesPerRoom = 8192;

} // namespace

StereoFrameBuffer::StereoFrameBuffer(const FrameDestination& destination, int32_t sampleRate, int64_t frameBound,
    int64_t statedFrames)
    : consumer_(destination.consumer)
    , maxFrames_(destination.limits.maxFrames)
    , keepLimit_(std::max<int64_t>(0,
          (destination.policy == KeepPolicy::WithinLimits
                   ? maxFramesWithinLimits(usableSampleRate(sampleRate), destination.limits)
                   : maxFrames_ + 1)
              - destination.firstFrame))
    , frameBound_(std::max<int64_t>(frameBound - std::max<int64_t>(destination.firstFrame, 0), 0))
{
    if (consumer_ != nullptr)
        consumer_->begin(usableSampleRate(sampleRate), statedFrames);
}

float* StereoFrameBuffer::room(int64_t wanted, int64_t& granted)
{
    granted = 0;
    wanted = std::max<int64_t>(wanted, 1);
    const bool keep = kept_ < keepLimit_;
    if (keep) {
        granted = std::min({ wanted, keepLimit_ - kept_, kScratchFrames });
        lastRoomKept_ = true;
    } else {
        granted = std::min(wanted, kCountedFramesPerRoom);
        lastRoomKept_ = false;
    }
    if (scratch_.empty()) {
        // Called from C callbacks: no throw.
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
    if (lastRoomKept_ && frames > 0) {
        if (consumer_ != nullptr && !consumer_->consume(scratch_.data(), frames))
            stopped_ = true;
        kept_ += frames;
    }
    counted_ += frames;
}

int64_t StereoFrameBuffer::framesWanted() const
{
    if (stopped_ || counted_ >= frameBound_ || counted_ > maxFrames_)
        return 0;
    // Past the keep limit the clip is already refused; decoding on only
    // matters while it could still turn "too long" into "too large".
    if (counted_ > keepLimit_ && frameBound_ <= maxFrames_)
        return 0;
    return frameBound_ - counted_;
}

void StereoFrameBuffer::release(DecodedStream& out) const
{
    out.keptFrames = kept_;
    out.countedFrames = counted_;
}

} // namespace tandro
