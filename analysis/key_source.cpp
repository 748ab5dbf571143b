/*
 * Maps a key's source to a fixed word, with one shared return for analysis and unlisted values.
 */
#include "analysis/key_source.hpp"

namespace tandro {

const char* keySourceName(KeySource source)
{
    switch (source) {
    case KeySource::tags:
        return "tags";
    case KeySource::fileName:
        return "filename";
    case KeySource::analysis:
        break;
    }
    return "analysis";
}

} // namespace tandro
