// libFuzzer target: the streamed AIFF and AIFF-C reader on an arbitrary image, entered as the
// loader and the analysis job enter it (streamClip over the file's bytes), seeded with AIFF files.
#include "loading/byte_source.hpp"
#include "loading/clip_collector.hpp"
#include "loading/clip_stream.hpp"
#include "loading/load_outcome.hpp"

#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    tandro::MemoryByteSource source(data, size);
    std::vector<float> samples;
    tandro::ClipCollector collector(samples);
    const tandro::ClipStreamResult result = tandro::streamClip(source, collector);
    if (result.outcome.isLoaded()
        && (result.frameCount < 1 || result.sampleRate <= 0 || samples.size() != size_t(result.frameCount) * 2))
        std::abort();
    // A reason given when a file is opened cannot come from bytes already in memory.
    if (result.outcome.isFailed() && tandro::isOpenFailure(result.outcome.failure))
        std::abort();
    // Nothing asked it to stop.
    if (result.outcome.isStopped() && !collector.outOfMemory())
        std::abort();
    return 0;
}
