// The growing two-channel float block the compressed decoders write into,
// and what a decoder hands back. Decoding straight into the final layout
// avoids a full all-channel buffer plus a copy; the loader goes further and
// has the frames appended to its clip, so the samples exist only once.
#pragma once

#include <cstdint>
#include <vector>

namespace tandro {

// How many frames a decode keeps.
enum class KeepPolicy {
    // Keep only what can pass the clip limits at the stream's rate; past
    // that, count frames without storing them until the limit message is
    // certain. What the loader uses.
    WithinLimits,
    // Keep everything up to one frame past the size limit, then stop.
    UpToSizeLimit,
};

// Where a decoder's frames go. With `clipSamples` (an empty vector) the
// kept frames are appended to it and DecodedStream::samples stays null;
// otherwise they go to a malloc block handed out in DecodedStream.
struct FrameDestination {
    KeepPolicy policy = KeepPolicy::UpToSizeLimit;
    std::vector<float>* clipSamples = nullptr;
};

// What one decoder made of one stream.
enum class StreamOutcome {
    NotOpened,   // not this decoder's format: try the next one
    NoFrames,    // opened, but no frame came out
    Decoded,     // frames in DecodedStream
    OutOfMemory, // the sample block could not grow
};

// A decoded stream: a malloc block of keptFrames interleaved two-channel
// frames (owned by the receiver, released with free; null when the frames
// went to a clip's vector), and the frames decoded in all. countedFrames >
// keptFrames only when the stream was found to break the clip limits and
// decoding stopped early.
struct DecodedStream {
    float* samples = nullptr;
    int64_t keptFrames = 0;
    int64_t countedFrames = 0;
    int32_t sampleRate = 0; // as the stream states it (may be 0)
};

class StereoFrameBuffer {
public:
    // `sampleRate` is the stream's rate as stated (0 or less means 44100 for
    // the limits); `frameBound` is the most frames the decoder may deliver
    // (its header total, or the stream length), INT64_MAX when unknown.
    StereoFrameBuffer(const FrameDestination& destination, int32_t sampleRate, int64_t frameBound);
    ~StereoFrameBuffer();
    StereoFrameBuffer(const StereoFrameBuffer&) = delete;
    StereoFrameBuffer& operator=(const StereoFrameBuffer&) = delete;

    // Allocates for `frames` up front (capped at what will be kept), so a
    // stream of known length is not regrown; memory that is only reserved
    // costs nothing until written. False when out of memory.
    bool reserve(int64_t frames);

    // Room for at most `wanted` frames (interleaved L, R), `granted` set to
    // how many may be written there (at least 1 when wanted >= 1). Frames
    // past the keep limit go to a scratch area and are only counted; frames
    // for a clip's vector go there too and are appended on commit.
    // Null when out of memory.
    float* room(int64_t wanted, int64_t& granted);

    // Records that `frames` frames were written into the last room.
    void commit(int64_t frames);

    // Frames the decoder should still deliver: 0 once the frame bound is
    // reached or the limit message can no longer change.
    int64_t framesWanted() const;

    int64_t keptFrames() const { return kept_; }
    int64_t countedFrames() const { return counted_; }

    // Hands the block (shrunk to the kept frames) and the counts to `out`;
    // a clip's vector is shrunk only when much of it was never used.
    void release(DecodedStream& out);

private:
    bool grow(int64_t frames);

    float* block_ = nullptr;
    std::vector<float>* clipSamples_;
    int64_t capacity_ = 0; // frames
    int64_t kept_ = 0;
    int64_t counted_ = 0;
    int64_t keepLimit_;
    int64_t frameBound_;
    bool lastRoomKept_ = true;
    std::vector<float> scratch_;
};

} // namespace tandro
