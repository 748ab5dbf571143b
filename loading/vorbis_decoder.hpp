// Ogg Vorbis decoding from a file image in memory into two-channel floats.
// The decoder reads its input byte by byte; from memory that costs nothing,
// where a file read per byte made up a tenth of the decoding time.
#pragma once

#include "loading/stereo_frame_buffer.hpp"

#include <cstddef>
#include <cstdint>

namespace tandro {

// Decodes the Ogg Vorbis image of `size` bytes. NotOpened when it is not
// one; NoFrames when it yields none; Stopped when the consumer asked to
// stop. Keeps at most the stream's stated length plus 2048 frames. One
// channel lands on the left with silence on the right; beyond two channels
// the rest are dropped.
StreamOutcome decodeVorbisImage(const uint8_t* data, size_t size, const FrameDestination& destination,
    DecodedStream& out);

} // namespace tandro
