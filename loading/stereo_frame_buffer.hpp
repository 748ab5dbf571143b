// The room a compressed decoder writes its two-channel frames into, block by
// block, and what a decoder hands back. The kept frames go on to a
// FrameConsumer as each block is committed; frames past what the clip limits
// allow are only counted, so that the limit message stays exact.
#pragma once

#include "loading/clip_limits.hpp"
#include "loading/frame_consumer.hpp"

#include <cstdint>
#include <vector>

namespace tandro {

// How many frames a decode keeps.
enum class KeepPolicy {
    // Keep only what can pass the clip limits at the stream's rate; past
    // that, count frames without storing them until the limit message is
    // certain. What the loader and the analysis use.
    WithinLimits,
    // Keep everything up to one frame past the size limit, then stop.
    UpToSizeLimit,
};

// Where a decoder's frames go.
struct FrameDestination {
    KeepPolicy policy = KeepPolicy::UpToSizeLimit;
    FrameConsumer* consumer = nullptr;
    // The stream's first frame to deliver: a later one makes the decoder seek
    // to it first. Counts and bounds are then taken from there on.
    int64_t firstFrame = 0;
    ClipLimits limits = kClipLimits;
};

// What one decoder made of one stream.
enum class StreamOutcome {
    NotOpened,   // not this decoder's format: try the next one
    NoFrames,    // opened, but no frame came out
    Decoded,     // frames went to the consumer
    OutOfMemory, // a buffer could not be had
    Stopped,     // the consumer asked to stop
};

// The counts of a decoded stream. countedFrames > keptFrames only when the
// stream was found to break the clip limits and decoding stopped early.
struct DecodedStream {
    int64_t keptFrames = 0;
    int64_t countedFrames = 0;
    int32_t sampleRate = 0; // as the stream states it (may be 0)
    // False when frames after a seek can differ from those of a decode from the
    // start (the decoder's state is only rebuilt approximately).
    bool seekExact = true;
};

class StereoFrameBuffer {
public:
    // `sampleRate` is the stream's rate as stated (0 or less means 44100);
    // `frameBound` is the most frames the whole stream may hold (its header
    // total, or the stream length), INT64_MAX when unknown; `statedFrames`
    // is what the header claims (-1: nothing), passed on to the consumer.
    // Delivery starts at the destination's first frame: bound and limits are
    // counted from there.
    StereoFrameBuffer(const FrameDestination& destination, int32_t sampleRate, int64_t frameBound,
        int64_t statedFrames);
    StereoFrameBuffer(const StereoFrameBuffer&) = delete;
    StereoFrameBuffer& operator=(const StereoFrameBuffer&) = delete;

    // Room for at most `wanted` frames (interleaved L, R), `granted` set to
    // how many may be written there (at least 1 when wanted >= 1). Null when
    // out of memory.
    float* room(int64_t wanted, int64_t& granted);

    // Records that `frames` frames were written into the last room and hands
    // the kept ones to the consumer.
    void commit(int64_t frames);

    // Frames the decoder should still deliver: 0 once the frame bound is
    // reached, the limit message can no longer change, or the consumer
    // asked to stop.
    int64_t framesWanted() const;

    bool stopped() const { return stopped_; }
    int64_t keptFrames() const { return kept_; }
    int64_t countedFrames() const { return counted_; }

    // The counts, for the decoder's caller.
    void release(DecodedStream& out) const;

private:
    FrameConsumer* consumer_;
    int64_t maxFrames_; // the limits' frame bound: counting stops one past it
    int64_t kept_ = 0;
    int64_t counted_ = 0;
    int64_t keepLimit_;
    int64_t frameBound_;
    bool lastRoomKept_ = true;
    bool stopped_ = false;
    std::vector<float> scratch_;
};

} // namespace tandro
