// The tempo and key tags through TagLib: ID3v2 frames TBPM and TKEY (MP3, and the ID3 chunk of
// WAV and AIFF), Vorbis comments BPM and INITIALKEY (FLAC, Ogg Vorbis). Other tags in the file
// are kept as they are; an ID3v2 tag keeps its version (2.3 or 2.4), a new one gets the version
// asked for, and a 2.2 tag, which cannot be written back, is upgraded to 2.3, which carries all its
// frames.
#pragma once

#include "library/tag_container.hpp"

#include <string>

namespace tandro {

// The texts to write; an empty one leaves that tag as it is. `mark` names the writer (ID3 TXXX,
// Vorbis comment, both named ownTagsField); it is written, never read back here.
struct TagTexts {
    std::string bpm;
    std::string key;
    std::string mark;
};

// The ID3v2 version a new tag is written in: 3 or 4.
enum class Id3Version { v3 = 3, v4 = 4 };

// Sets the tags of the file `path` in place, as a file of `container`. False when TagLib could
// not open the file or save it.
bool writeTagFields(const std::string& path, TagContainer container, const TagTexts& texts,
                    Id3Version newTagVersion = Id3Version::v4);

// The major version of the file's ID3v2 tag (2, 3 or 4); 0 when it has none or is no ID3 container.
int id3VersionOf(const std::string& path, TagContainer container);

// The tempo and key tags as they are in the file (empty when absent); false when TagLib could
// not open the file.
bool readTagFields(const std::string& path, TagContainer container, TagTexts& texts);

} // namespace tandro
