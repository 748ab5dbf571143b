// A clip file's tags as one map of names to values, read with one opening of the file: the tempo
// and the key it states are both looked up in it (tempo_in_tags.hpp, key_in_tags.hpp).
#pragma once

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

} // namespace tandro
