#include "render/analysed_clip.hpp"

#include "loading/byte_source.hpp"
#include "loading/clip_collector.hpp"
#include "loading/clip_stream.hpp"

#include <new>
#include <optional>

namespace tandro {

namespace {

// Whether the file `source` has open is still the one analysed.
bool stillAnalysed(const FileByteSource& source, const FileIdentity& analysed)
{
    FileIdentity now;
    return source.descriptor() >= 0 && readOpenFileIdentity(source.descriptor(), now) && now == analysed;
}

RenderError failed(DecodedClip& clip, std::string& message, LoadFailure reason)
{
    clip.clear();
    message = loadFailureText(reason);
    return RenderError::loadFailed;
}

} // namespace

RenderError loadAnalysedClip(const std::string& path, const FileIdentity* analysed, DecodedClip& clip,
                             std::string& loaderMessage)
{
    clip.clear();
    loaderMessage.clear();
    if (path.empty())
        return failed(clip, loaderMessage, LoadFailure::noFile);
    FileByteSource source;
    const FileOpenStatus opened = source.open(path.c_str());
    // Running out of descriptors says nothing about the file; anything else that stops the open
    // of a file analysed a moment ago means it changed.
    if (analysed != nullptr && opened != FileOpenStatus::TooManyOpen && !stillAnalysed(source, *analysed))
        return RenderError::inputChanged;
    if (const std::optional<LoadFailure> unopened = openFailure(opened))
        return failed(clip, loaderMessage, *unopened);

    try {
        ClipCollector collector(clip.samples);
        const ClipStreamResult result = streamClip(source, collector);
        if (collector.outOfMemory())
            return failed(clip, loaderMessage, LoadFailure::outOfMemory);
        // Nothing here stops the source, so a stopped collector ran out of memory.
        if (!result.outcome.isLoaded())
            return failed(clip, loaderMessage,
                          result.outcome.isFailed() ? result.outcome.failure : LoadFailure::outOfMemory);
        // A write while the clip was being decoded would have mixed two versions.
        if (analysed != nullptr && !stillAnalysed(source, *analysed)) {
            clip.clear();
            return RenderError::inputChanged;
        }
        collector.finish();
        clip.frameCount = static_cast<int32_t>(result.frameCount);
        clip.sampleRate = result.sampleRate;
        return RenderError::none;
    } catch (const std::bad_alloc&) {
        return failed(clip, loaderMessage, LoadFailure::outOfMemory);
    }
}

} // namespace tandro
