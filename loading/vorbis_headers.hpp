// A check of the first two Ogg Vorbis header packets (identification and
// comments) before the Vorbis decoder sees the file: that decoder trusts
// the comment lengths and writes past its buffers when they lie.
#pragma once

#include "loading/source_reader.hpp"

namespace tandro {

// True when the source starts with an Ogg Vorbis stream whose identification
// header is well formed and whose comment header's lengths all fit inside
// the packet. False for anything else (including other Ogg streams).
bool vorbisHeadersAreSound(SourceWindow& bytes);

} // namespace tandro
