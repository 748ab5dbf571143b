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

// Result codes of decodeCompressedSource.
enum CompressedCode : int32_t {
    kCompressedOk = 0,
    kCompressedCannotRead = 1,  // the file cannot be read
    kCompressedNoClip = 2,      // no decoder produced a clip
    kCompressedNoMemory = 3,    // a buffer could not be allocated
    kCompressedStopped = 4,     // the consumer or the source was told to stop
};

// Decodes an open source (FLAC, then MP3, then Ogg Vorbis) at the stream's
// own rate, handing the frames to the destination's consumer block by block
// as they are decoded. `message` (may be null; NUL-terminated, cut to
// capacity - 1 characters) may get "cannot read file" or "unsupported format". FLAC and MP3
// are read front to back; an Ogg file is read once into memory for the
// Vorbis decoder; anything else is refused from its first bytes. On code 0
// `stream` holds the counts (countedFrames > keptFrames: the stream breaks
// the clip limits and the consumer saw a prefix) and a positive rate. On
// other codes the consumer may have seen part of a stream.
int32_t decodeCompressedSource(ByteSource& source, const FrameDestination& destination, DecodedStream& stream,
    char* message, int32_t capacity);

} // namespace tandro
