#include "loading/load_clip.hpp"

#include "loading/clip_collector.hpp"
#include "loading/clip_stream.hpp"

#include <new>

namespace tandro {

namespace {

constexpr const char* kOutOfMemory = "out of memory";

bool fail(DecodedClip& clip, std::string& message, const std::string& reason)
{
    clip.clear();
    message = reason;
    return false;
}

} // namespace

bool loadClip(const char* path, DecodedClip& clip, std::string& message)
{
    clip.clear();
    message.clear();
    try {
        ClipCollector collector(clip.samples);
        const ClipStreamResult result = streamClipFile(path, collector, nullptr);
        if (collector.outOfMemory())
            return fail(clip, message, kOutOfMemory);
        if (result.outcome != ClipStreamOutcome::Loaded)
            return fail(clip, message, result.message.empty() ? kOutOfMemory : result.message);
        collector.finish();
        clip.frameCount = static_cast<int32_t>(result.frameCount);
        clip.sampleRate = result.sampleRate;
        return true;
    } catch (const std::bad_alloc&) {
        return fail(clip, message, kOutOfMemory);
    }
}

} // namespace tandro
