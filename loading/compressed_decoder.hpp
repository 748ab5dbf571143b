// The compressed-format reader: FLAC, MP3 and Ogg Vorbis files into
// interleaved two-channel float frames, tried in that order.
#pragma once

#include "loading/byte_source.hpp"
#include "loading/stereo_frame_buffer.hpp"

#include <cstdint>

namespace tandro {

class SourceWindow;

// True when the source begins with an Ogg page whose first packet begins a
// Vorbis identification header: the only Ogg streams taken as Vorbis, which
// is decoded from a memory image of the whole file.
bool startsLikeVorbis(SourceWindow& bytes);
bool startsLikeVorbis(ByteSource& source);

// Result codes of decodeCompressed.
enum CompressedCode : int32_t {
    kCompressedOk = 0,
    kCompressedCannotRead = 1,  // bad arguments, or the file cannot be read
    kCompressedNoClip = 2,      // no decoder produced a clip
    kCompressedNoMemory = 3,    // the result block could not be allocated
    kCompressedStopped = 4,     // decodeCompressedSource only: the consumer or the source was told to stop
};

// Decodes the file at `path` (FLAC, then MP3, then Ogg Vorbis) at the
// stream's own rate. On entry, when `path`, `samples`, `frameCount` and
// `sampleRate` are all given, the outputs are set to null, 0 and 0;
// otherwise returns 1 at once. Code 0: `*samples` is a malloc block of
// *frameCount two-channel frames (release with freeDecoded), `*sampleRate`
// in Hz (44100 when the stream states 0). A stream longer than the 400 MB
// decoded limit stops one frame past it. Codes 1 and 2 may write "cannot
// read file" or "unsupported format" into `message` (NUL-terminated, cut to
// capacity - 1 characters) when it is not null and `capacity` >= 1;
// otherwise it is left alone.
int32_t decodeCompressed(const char* path, float** samples, int32_t* frameCount, int32_t* sampleRate, char* message,
    int32_t capacity);

// Releases a block returned by decodeCompressed (null is fine).
void freeDecoded(float* samples);

// The same reader over an open source, handing the frames to the
// destination's consumer block by block as they are decoded. FLAC and MP3
// are read front to back; an Ogg file is read once into memory for the
// Vorbis decoder; anything else is refused from its first bytes. On code 0
// `stream` holds the counts (countedFrames > keptFrames: the stream breaks
// the clip limits and the consumer saw a prefix) and a positive rate. On
// other codes the consumer may have seen part of a stream.
int32_t decodeCompressedSource(ByteSource& source, const FrameDestination& destination, DecodedStream& stream,
    char* message, int32_t capacity);

} // namespace tandro
