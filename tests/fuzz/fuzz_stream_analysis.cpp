// Arbitrary bytes through the streamed decode and analysis, as the analysis job runs them:
// whatever the input, no crash, and a loaded clip gets a complete record.
#include "loading/clip_stream.hpp"
#include "loading/load_outcome.hpp"
#include "pipeline/stream_analyzer.hpp"

#include <cstdlib>

namespace {

// A few bytes of FLAC can stand for minutes of silence; analysing all of it under the
// sanitizers would take longer than the fuzzer's time limit, so long clips are cut short.
// The cut is in seconds: the analysis works at 11025 Hz whatever the clip's own rate.
constexpr int64_t kMaxSeconds = 20;

class CappedAnalysis final : public tandro::FrameConsumer {
public:
    void begin(int32_t sampleRate, int64_t statedFrames) override
    {
        maxFrames = kMaxSeconds * sampleRate;
        analyzer.begin(sampleRate, statedFrames);
    }
    bool consume(const float* frames, int64_t count) override
    {
        seen += count;
        return seen <= maxFrames && analyzer.consume(frames, count);
    }
    tandro::StreamAnalyzer analyzer { nullptr, tandro::OnsetThreading::SameThread };
    int64_t seen = 0;
    int64_t maxFrames = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    tandro::MemoryByteSource source(data, size);
    CappedAnalysis capped;
    const tandro::ClipStreamResult result = tandro::streamClip(source, capped);
    // A reason given when a file is opened cannot come from bytes already in memory.
    if (result.outcome.isFailed() && tandro::isOpenFailure(result.outcome.failure))
        std::abort();
    if (!result.outcome.isLoaded())
        return 0;
    if (result.frameCount != capped.seen)
        std::abort();
    tandro::ClipAnalysis record {};
    if (!capped.analyzer.finish(result.frameCount, record)) {
        tandro::MemoryByteSource again(data, size);
        tandro::KeyPass pass(nullptr, result.frameCount);
        if (tandro::streamClip(again, pass).frameCount != result.frameCount)
            std::abort();
        pass.finish(record);
    }
    if (!record.hasAnalysis || !(record.bpm > 0.0f))
        std::abort();
    return 0;
}
