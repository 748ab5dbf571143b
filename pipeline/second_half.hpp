// The second half of a clip analysed on two threads: decoded by a decoder of its own from a
// little before the cut, and analysed by an AnalysisState on a thread of its own while the
// first half goes on as usual. Its part joins the first half's (see mergeHalves).
#pragma once

#include "loading/byte_source.hpp"
#include "loading/clip_limits.hpp"
#include "pipeline/analysis_part.hpp"
#include "pipeline/clip_split.hpp"

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

namespace tandro {

// Whether the frames both halves decoded of the checked stretch agree: the same bits, and,
// from a decoder whose seek may not be exact, enough signal to show it (on digital silence
// any decoder state gives the same output).
bool overlapAgrees(const std::vector<float>& first, const std::vector<float>& second, bool seekExact);

class SecondHalf {
public:
    // Starts the thread (throws std::system_error when it cannot). `source` reads the same
    // bytes as the first half's decoder; the clip must turn out to be `statedFrames` frames
    // long at `sampleRate` Hz, or the half fails. `cancelRequested` (may be null) stops it.
    SecondHalf(std::unique_ptr<ByteSource> source, const ClipSplit& split, int32_t sampleRate, int64_t statedFrames,
               const std::atomic<bool>* cancelRequested, const ClipLimits& limits = kClipLimits);
    // Stops the thread if it still runs.
    ~SecondHalf();
    SecondHalf(const SecondHalf&) = delete;
    SecondHalf& operator=(const SecondHalf&) = delete;

    // Waits for the thread to end. True when the half was decoded to the clip's stated end
    // and analysed; the results below are only set then.
    bool finished();

    // Clip frames [checkFrom, checkTo), interleaved, as this half's decoder gave them.
    const std::vector<float>& checkFrames() const { return check_; }
    // False when the decoder's seek may not reproduce a decode from the start exactly.
    bool seekExact() const { return seekExact_; }
    // The half's part: onset values of frames split.onsetFrame on to the clip's end, their
    // rate, and the peaks of key frames split.keyFrame on.
    AnalysisPart& part() { return part_; }

private:
    class Feed;
    void run(ByteSource& source);

    ClipSplit split_;
    int32_t sampleRate_;
    int64_t statedFrames_;
    ClipLimits limits_;
    const std::atomic<bool>* cancelRequested_;
    std::atomic<bool> abandoned_ { false };
    std::unique_ptr<ByteSource> source_;
    bool ok_ = false;
    bool seekExact_ = true;
    std::vector<float> check_;
    AnalysisPart part_;
    std::thread thread_;
};

} // namespace tandro
