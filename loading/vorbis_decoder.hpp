// Ogg Vorbis decoding from a file opened by its path into two-channel floats.
#pragma once

#include "loading/stereo_frame_buffer.hpp"

namespace tandro {

// Decodes the Ogg Vorbis file at `path`. NotOpened when it is not one;
// NoFrames when it yields none. Keeps at most the stream's stated length
// plus 2048 frames. One channel lands on the left with silence on the
// right; beyond two channels the rest are dropped.
StreamOutcome decodeVorbisFile(const char* path, const FrameDestination& destination, DecodedStream& out);

} // namespace tandro
