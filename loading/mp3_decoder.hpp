// MP3 (MPEG audio layers I to III) decoding from a byte source into
// two-channel floats, handed on block by block.
#pragma once

#include "loading/source_reader.hpp"
#include "loading/stereo_frame_buffer.hpp"

#include <cstddef>
#include <cstdint>

namespace tandro {

// Decodes an MPEG audio source at the stream's own rate. The exact frame
// count comes first, from a walk over every frame header (the file is read
// once for it, then once to decode). NotOpened when the source holds no believable MPEG stream (see findMpegStream) or its frame
// count, found by scanning the whole stream, is 0; the caller then tries
// the next format. NoFrames when it opens but no frame decodes. One channel
// is copied to both sides. Stopped when the consumer asked to stop.
StreamOutcome decodeMp3(SourceWindow& bytes, const FrameDestination& destination, DecodedStream& out);

} // namespace tandro
