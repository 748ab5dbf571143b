/*
 * Reads a file's tags once into a property map, then looks up a stated tempo and key in it. Both
 * lookups fetch the program's own mark and pass over values that writtenByUs matches to it, so a
 * later value can still answer. A file that cannot be read leaves the map null, which both report
 * as nothing stated.
 */
#include "pipeline/file_tags.hpp"

#include "analysis/tempo_range.hpp"
#include "pipeline/key_text.hpp"
#include "pipeline/own_tags.hpp"

#include <taglib/fileref.h>
#include <taglib/tpropertymap.h>

#include <cstdlib>

namespace tandro {

FileTags::FileTags(const std::string& path)
{
    // False skips the audio properties; only the tags are needed here.
    const TagLib::FileRef file(path.c_str(), false);
    if (!file.isNull() && file.file() != nullptr && file.file()->isValid())
        map = std::make_unique<TagLib::PropertyMap>(file.file()->properties());
}

// Defined here, where PropertyMap is a complete type, as the unique_ptr's deletion needs.
FileTags::~FileTags() = default;

namespace {

// "128", "127.98", "128 BPM": the number at the start of the value.
float tempoOfValue(const TagLib::String& value)
{
    const std::string text = value.to8Bit(true);
    const char* start = text.c_str();
    char* end = nullptr;
    const float bpm = std::strtof(start, &end);
    if (end == start)
        return 0.0f;
    // "300" parses but lies outside the range and gives 0; NaN fails both comparisons and gives 0
    // too.
    return bpm >= minTempoBpm && bpm <= maxTempoBpm ? bpm : 0.0f;
}

} // namespace

float tempoInTags(const FileTags& tags)
{
    if (tags.properties() == nullptr)
        return 0.0f;
    const TagLib::PropertyMap& properties = *tags.properties();
    // A tempo this program wrote is its own earlier analysis, not a stated one.
    const auto marks = properties.find(ownTagsField);
    const std::string mark =
        marks == properties.end() || marks->second.isEmpty() ? std::string() : marks->second.front().to8Bit(true);
    // BPM is tried before TEMPO; a value that is out of range or our own lets the search go on.
    for (const char* key : {"BPM", "TEMPO"}) {
        const auto found = properties.find(key);
        if (found == properties.end())
            continue;
        for (const TagLib::String& value : found->second) {
            if (writtenByUs(mark, "bpm", value.to8Bit(true)))
                continue;
            const float bpm = tempoOfValue(value);
            if (bpm > 0.0f)
                return bpm;
        }
    }
    return 0.0f;
}

bool keyInTags(const FileTags& tags, int32_t& root, int32_t& mode)
{
    if (tags.properties() == nullptr)
        return false;
    const TagLib::PropertyMap& properties = *tags.properties();
    const auto found = properties.find("INITIALKEY");
    if (found == properties.end())
        return false;
    const auto marks = properties.find(ownTagsField);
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
