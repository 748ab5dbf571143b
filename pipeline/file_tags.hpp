// A clip file's tags as one map of names to values, read with one opening of the file, and the
// tempo and the key they state: ID3 TBPM and TKEY, or Vorbis comments BPM or TEMPO and
// INITIALKEY, as DJ programs and sample libraries write them, in any format the tag reader knows
// (MP3, FLAC, Ogg, WAV, AIFF). A tempo or key this program wrote (see own_tags.hpp) is its own
// earlier analysis, not a stated one.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace TagLib {
class PropertyMap;
}

namespace tandro {

class FileTags {
public:
    explicit FileTags(const std::string& path);
    ~FileTags();
    FileTags(const FileTags&) = delete;
    FileTags& operator=(const FileTags&) = delete;

    // Null when the file cannot be read as any format the tag reader knows.
    const TagLib::PropertyMap* properties() const { return map.get(); }

private:
    std::unique_ptr<TagLib::PropertyMap> map;
};

// The stated tempo in BPM, 50..220; 0 when the file has no such tag, its value is not a tempo in
// that range, or the file cannot be read.
float tempoInTags(const FileTags& tags);

// True with the stated key; false when the file has no such tag, its value is no key, the
// program wrote it, or the file cannot be read.
bool keyInTags(const FileTags& tags, int32_t& root, int32_t& mode);

} // namespace tandro
