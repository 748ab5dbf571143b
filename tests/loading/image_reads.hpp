// The uncompressed readers as the loader runs them, over a byte image in memory: the header
// walk on a window of the source, then the clip streamed block by block (streamClip, which
// also tests the limits) into a collector.
#pragma once

#include "loading/aiff_reader.hpp"
#include "loading/byte_source.hpp"
#include "loading/clip_collector.hpp"
#include "loading/clip_stream.hpp"
#include "loading/decoded_clip.hpp"
#include "loading/load_outcome.hpp"
#include "loading/source_reader.hpp"
#include "loading/wav_reader.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace tandro::test {

enum class ImageRead {
    Accepted,     // the frames are in the clip
    Rejected,     // the header walk did not take the image
    LimitFailure, // taken, but refused with the loader's reason, in words; the clip untouched
};

// Streams an image whose header was taken.
inline ImageRead streamImage(const std::vector<uint8_t>& image, DecodedClip& clip, std::string& message)
{
    MemoryByteSource source(image.data(), image.size());
    ClipCollector collector(clip.samples);
    const ClipStreamResult result = streamClip(source, collector);
    if (!result.outcome.isLoaded()) {
        message = result.outcome.isFailed() ? loadFailureText(result.outcome.failure) : "";
        return ImageRead::LimitFailure;
    }
    collector.finish();
    clip.frameCount = static_cast<int32_t>(result.frameCount);
    clip.sampleRate = result.sampleRate;
    return ImageRead::Accepted;
}

inline ImageRead readWavImage(const std::vector<uint8_t>& image, DecodedClip& clip, std::string& message)
{
    MemoryByteSource source(image.data(), image.size());
    SourceWindow header(source);
    WavLayout layout;
    if (!parseWav(header, layout))
        return ImageRead::Rejected;
    return streamImage(image, clip, message);
}

// `message` gets the AIFF reader's reason, in words, when it is Rejected.
inline ImageRead readAiffImage(const std::vector<uint8_t>& image, DecodedClip& clip, std::string& message)
{
    MemoryByteSource source(image.data(), image.size());
    SourceWindow header(source);
    AiffLayout layout;
    LoadFailure reason = LoadFailure::notAiff;
    if (!parseAiff(header, layout, reason)) {
        message = loadFailureText(reason);
        return ImageRead::Rejected;
    }
    return streamImage(image, clip, message);
}

} // namespace tandro::test
