// MP3 (MPEG audio layers I to III) decoding from an in-memory file image
// into two-channel floats.
#pragma once

#include "loading/stereo_frame_buffer.hpp"

#include <cstddef>
#include <cstdint>

namespace tandro {

// Decodes an MPEG audio image at the stream's own rate. NotOpened when the
// image holds no believable MPEG stream (see findMpegStream) or its frame
// count, found by scanning the whole stream, is 0; the caller then tries
// the next format. NoFrames when it opens but no frame decodes. One channel
// is copied to both sides.
StreamOutcome decodeMp3Image(const uint8_t* data, size_t size, const FrameDestination& destination, DecodedStream& out);

} // namespace tandro
