// The tempo and key tags through TagLib: ID3v2.4 frames TBPM and TKEY (MP3, and the ID3 chunk of
// WAV and AIFF), Vorbis comments BPM and INITIALKEY (FLAC, Ogg Vorbis). Other tags in the file
// are kept as they are.
#pragma once

#include "library/tag_container.hpp"

#include <string>

namespace tandro {

// The texts to write; an empty one leaves that tag as it is. `mark` names the writer (ID3 TXXX,
// Vorbis comment, both "TANDRO_ANALYSIS"); it is written, never read back here.
struct TagTexts {
    std::string bpm;
    std::string key;
    std::string mark;
};

// Sets the tags of the file `path` in place, as a file of `container`. False when TagLib could
// not open the file or save it.
bool writeTagFields(const std::string& path, TagContainer container, const TagTexts& texts);

// The tempo and key tags as they are in the file (empty when absent); false when TagLib could
// not open the file.
bool readTagFields(const std::string& path, TagContainer container, TagTexts& texts);

} // namespace tandro
