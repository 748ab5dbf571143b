// A clip's waveform overview as the analysis hands it on: its length, and the lowest and highest
// value of each column of its mono mix, scaled to bytes. A plain value copied whole.
#pragma once

#include "analysis/waveform_overview.hpp"

#include <cstdint>
#include <type_traits>

namespace tandro {

// A column's extreme as stored: the mono mix's value times viewLevels, rounded, within
// -viewLevels..viewLevels (full scale and beyond give viewLevels).
constexpr int32_t viewLevels = 127;

struct ClipOverview {
    float durationSec;       // the clip's length, seconds; 0: no overview (no clip, or none made)
    float secondsPerColumn;  // the stretch of the clip each column covers, seconds
    int32_t columnCount;     // columns in use, from the clip's start, 0..overviewColumns
    int8_t low[overviewColumns];  // per column, the lowest value of the mono mix, scaled
    int8_t high[overviewColumns]; // per column, the highest value, scaled
};

static_assert(std::is_trivially_copyable<ClipOverview>::value, "copied byte for byte");

// All zero: no overview.
ClipOverview emptyClipOverview();

// Field by field, the columns in use and those beyond them.
bool operator==(const ClipOverview& a, const ClipOverview& b);
inline bool operator!=(const ClipOverview& a, const ClipOverview& b) { return !(a == b); }

// The overview of a clip of `frameCount` frames (its true length) from the columns `overview`
// gathered. None for a length or rate below 1.
ClipOverview clipOverviewOf(const WaveformOverview& overview, int64_t frameCount);

} // namespace tandro
