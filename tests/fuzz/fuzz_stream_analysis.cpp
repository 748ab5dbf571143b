// Arbitrary bytes through the streamed decode and analysis, as the analysis job runs them:
// whatever the input, no crash, and a loaded clip gets a complete record.
#include "analysis/stream_analyzer.hpp"
#include "loading/clip_stream.hpp"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    tandro::MemoryByteSource source(data, size);
    tandro::StreamAnalyzer analyzer(nullptr, tandro::OnsetThreading::SameThread);
    const tandro::ClipStreamResult result = tandro::streamClip(source, analyzer);
    if (result.outcome == tandro::ClipStreamOutcome::Failed && result.message.empty())
        std::abort();
    if (result.outcome != tandro::ClipStreamOutcome::Loaded)
        return 0;
    tandro::ClipAnalysis record {};
    if (!analyzer.finish(result.frameCount, record)) {
        tandro::MemoryByteSource again(data, size);
        tandro::KeyPass pass(nullptr, result.frameCount);
        if (tandro::streamClip(again, pass).frameCount != result.frameCount)
            std::abort();
        pass.finish(record);
    }
    if (record.hasAnalysis != 1 || !(record.bpm > 0.0f))
        std::abort();
    return 0;
}
