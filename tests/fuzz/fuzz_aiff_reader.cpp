// libFuzzer target: the streamed AIFF and AIFF-C reader on an arbitrary image, entered as the
// loader and the analysis job enter it (streamClip over the file's bytes), seeded with AIFF files.
#include "loading/byte_source.hpp"
#include "loading/clip_collector.hpp"
#include "loading/clip_stream.hpp"

#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    tandro::MemoryByteSource source(data, size);
    std::vector<float> samples;
    tandro::ClipCollector collector(samples);
    const tandro::ClipStreamResult result = tandro::streamClip(source, collector);
    if (result.outcome == tandro::ClipStreamOutcome::Loaded
        && (result.frameCount < 1 || result.sampleRate <= 0 || samples.size() != size_t(result.frameCount) * 2))
        std::abort();
    if (result.outcome == tandro::ClipStreamOutcome::Failed && result.message.empty())
        std::abort();
    // Nothing asked it to stop.
    if (result.outcome == tandro::ClipStreamOutcome::Stopped && !collector.outOfMemory())
        std::abort();
    return 0;
}
