// Ogg Vorbis decoding from a byte source into two-channel floats. A source
// that lies in memory is decoded in place; a file is read through a buffered
// stream of our own, a window at a time, so that a long file never lies in
// memory whole. The decoder reads its input byte by byte: the stream is
// unlocked, which keeps a byte's read to a few instructions.
#pragma once

#include "loading/byte_source.hpp"
#include "loading/stereo_frame_buffer.hpp"

#include <cstddef>

namespace tandro {

// Decodes the Ogg Vorbis stream of `source`. NotOpened when it is not one;
// NoFrames when it yields none; Stopped when the consumer asked to stop.
// Keeps at most the stream's stated length plus 2048 frames. One channel
// lands on the left with silence on the right; beyond two channels the rest
// are dropped. A read that fails or is cancelled ends the stream where it
// happens: the caller tells those apart by the source's own state. A file is
// read `bufferBytes` at a time.
constexpr size_t kVorbisBufferBytes = 64 * 1024;
StreamOutcome decodeVorbis(ByteSource& source, const FrameDestination& destination, DecodedStream& out,
    size_t bufferBytes = kVorbisBufferBytes);

} // namespace tandro
