/*
 * Goes through the INITIALKEY values of an already read tag map in order, and takes the first that
 * keyOfText accepts and the program's own mark does not claim.
 */
#include "pipeline/key_in_tags.hpp"

#include "pipeline/key_text.hpp"
#include "pipeline/own_tags.hpp"

#include <taglib/tpropertymap.h>

namespace tandro {

bool keyInTags(const FileTags& tags, int32_t& root, int32_t& mode)
{
    if (tags.properties() == nullptr)
        return false;
    const TagLib::PropertyMap& properties = *tags.properties();
    const auto found = properties.find("INITIALKEY");
    if (found == properties.end())
        return false;
    const auto marks = properties.find(ownTagsField);
    // A missing or empty mark field gives an empty mark, and the search still runs.
    const std::string mark =
        marks == properties.end() || marks->second.isEmpty() ? std::string() : marks->second.front().to8Bit(true);
    for (const TagLib::String& value : found->second) {
        const std::string text = value.to8Bit(true);
        if (writtenByUs(mark, "key", text))
            continue;
        if (keyOfText(text, root, mode))
            return true;
    }
    return false;
}

} // namespace tandro
