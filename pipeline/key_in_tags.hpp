// The key a clip's tags state: ID3 TKEY, or a Vorbis comment INITIALKEY, as DJ programs and sample
// libraries write them, in any format the tag reader knows (MP3, FLAC, Ogg, WAV, AIFF). A key this
// program wrote (see own_tags.hpp) is its own earlier analysis, not a stated key.
#pragma once

#include "pipeline/file_tags.hpp"

#include <cstdint>

namespace tandro {

// True with the stated key; false when the file has no such tag, its value is no key, the
// program wrote it, or the file cannot be read.
bool keyInTags(const FileTags& tags, int32_t& root, int32_t& mode);

} // namespace tandro
