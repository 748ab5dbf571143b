// Decoding a clip file block by block into a FrameConsumer: the content
// decides the reader (WAV, then AIFF/AIFF-C, then FLAC, MP3, Ogg Vorbis),
// the clip limits and every failure's reason are the loader's. What the loader and
// the analysis job share, so both reach the same verdict on every file.
#pragma once

#include "loading/byte_source.hpp"
#include "loading/clip_limits.hpp"
#include "loading/frame_consumer.hpp"
#include "loading/load_outcome.hpp"

#include <atomic>
#include <cstdint>
#include <optional>

namespace tandro {

struct ClipStreamResult {
    // Loaded: every frame of the clip went to the consumer. Failed: what the consumer saw is
    // not the clip. Stopped: the consumer or the source was told to stop.
    LoadOutcome outcome;
    int64_t frameCount = 0;   // when loaded: frames the consumer received
    int32_t sampleRate = 44100; // when loaded: Hz, positive
    // False when frames from a seek can differ from a decode from the start.
    bool seekExact = true;
};

// The reason a file cannot be opened as a source; none for Ok.
std::optional<LoadFailure> openFailure(FileOpenStatus status);

// Streams the clip in `source` into `consumer`. A clip that breaks a limit
// fails with the limit's reason; an uncompressed one before any frame is
// delivered, a compressed one at its end (its length is only known then).
// A file that no reader takes is refused from its first bytes.
// With `firstFrame` above 0 the consumer gets the clip's frames from that one
// on (its begin still hears the whole stated length), and a Loaded result
// counts the frames before it in `frameCount`.
// `limits` are the plug-in's unless the caller only streams (kTrackLimits).
ClipStreamResult streamClip(ByteSource& source, FrameConsumer& consumer, int64_t firstFrame = 0,
                            const ClipLimits& limits = kClipLimits);

// streamClip on the file at `path`; reading stops once `*stop` is set (null: never).
ClipStreamResult streamClipFile(const char* path, FrameConsumer& consumer, const std::atomic<bool>* stop);

} // namespace tandro
