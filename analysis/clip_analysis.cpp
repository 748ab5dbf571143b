#include "analysis/clip_analysis.hpp"

#include <cstring>

namespace tandro {

ClipAnalysis emptyClipAnalysis()
{
    ClipAnalysis record;
    std::memset(&record, 0, sizeof(record));
    record.status = statusNone;
    return record;
}

} // namespace tandro
