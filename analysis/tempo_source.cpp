/*
 * Turns a tempo source into a fixed word; the switch has no default, so analysis and unlisted
 * values both reach the last return.
 */
#include "analysis/tempo_source.hpp"

namespace tandro {

const char* tempoSourceName(TempoSource source)
{
    switch (source) {
    case TempoSource::tags:
        return "tags";
    case TempoSource::fileName:
        return "filename";
    case TempoSource::loopLength:
        return "loop";
    case TempoSource::user:
        return "user";
    case TempoSource::analysis:
        break;
    }
    return "analysis";
}

} // namespace tandro
