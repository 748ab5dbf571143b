/*
 * Loads a file by streaming it through a ClipCollector built on the clip's own sample vector, then
 * records the frame count and rate. Failures, a thrown bad_alloc included, end in `fail`, which
 * clears the clip so that no partly loaded samples are left.
 */
#include "loading/load_clip.hpp"

#include "loading/clip_collector.hpp"
#include "loading/clip_stream.hpp"

#include <new>

namespace tandro {

namespace {

bool fail(DecodedClip& clip, std::string& message, LoadFailure reason)
{
    clip.clear();
    message = loadFailureText(reason);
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
        // Asked before the outcome, so that a lack of memory is reported as such whatever the
        // stream returned.
        if (collector.outOfMemory())
            return fail(clip, message, LoadFailure::outOfMemory);
        // Nothing here stops the source, so a stopped collector ran out of memory.
        if (!result.outcome.isLoaded())
            return fail(clip, message, result.outcome.isFailed() ? result.outcome.failure : LoadFailure::outOfMemory);
        collector.finish();
        clip.frameCount = static_cast<int32_t>(result.frameCount);
        clip.sampleRate = result.sampleRate;
        return true;
    } catch (const std::bad_alloc&) {
        return fail(clip, message, LoadFailure::outOfMemory);
    }
}

} // namespace tandro
