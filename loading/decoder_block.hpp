// The block a decoder hands its consumer: at most this many frames per call. WAV and AIFF are
// cut into blocks of it, MP3 and Vorbis are asked for it at a time (where a damaged stream stops
// can depend on the request size, so every consumer must see the same requests), and the
// pipeline's two halves of a clip meet on a boundary of it. Small enough to stay in the cache.
#pragma once

#include <cstdint>

namespace tandro {

constexpr int64_t kDecoderBlockFrames = 16384;

} // namespace tandro
