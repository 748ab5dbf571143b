// A check of the first two Ogg Vorbis header packets (identification and
// comments) before the Vorbis decoder sees the file: that decoder trusts
// the comment lengths and writes past its buffers when they lie.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tandro {

// True when the image starts with an Ogg Vorbis stream whose identification
// header is well formed and whose comment header's lengths all fit inside
// the packet. False for anything else (including other Ogg streams).
bool vorbisHeadersAreSound(const uint8_t* data, size_t size);

} // namespace tandro
