// The compressed-format reader: FLAC, MP3 and Ogg Vorbis files into
// interleaved two-channel float frames, tried in that order.
#pragma once

#include "loading/byte_source.hpp"
#include "loading/load_outcome.hpp"
#include "loading/stereo_frame_buffer.hpp"


namespace tandro {

class SourceWindow;

// True when the source begins with an Ogg page whose first packet begins a
// Vorbis identification header: the only Ogg streams taken as Vorbis.
bool startsLikeVorbis(SourceWindow& bytes);
bool startsLikeVorbis(ByteSource& source);

// Decodes an open source (FLAC, then MP3, then Ogg Vorbis) at the stream's
// own rate, handing the frames to the destination's consumer block by block
// as they are decoded. FLAC, MP3 and Ogg Vorbis are read front to back (a
// Vorbis stream also reads its last pages for its length, and seeks when the
// destination starts later); anything else is refused from its first bytes
// (unsupportedFormat). A stream that opens but yields no clip fails with
// `noClipReason`, the reason of the reader tried before. When loaded,
// `stream` holds the counts (countedFrames > keptFrames: the stream breaks
// the clip limits and the consumer saw a prefix) and a positive rate.
// Otherwise the consumer may have seen part of a stream.
LoadOutcome decodeCompressedSource(ByteSource& source, const FrameDestination& destination, DecodedStream& stream,
    LoadFailure noClipReason);

} // namespace tandro
