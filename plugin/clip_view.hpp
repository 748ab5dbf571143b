// What the window draws of a clip besides the analysis record: its waveform overview, where
// its beat grid starts, where its tempo in use came from and its key in use. Kept beside the slot's ClipAnalysis (whose layout stays as it is) and,
// like it, a plain value copied whole between the worker thread, the plug-in and the window.
#pragma once

#include "analysis/key_source.hpp"
#include "analysis/tempo_source.hpp"
#include "analysis/waveform_overview.hpp"

#include <cstdint>
#include <type_traits>

namespace tandro {

// A column's extreme as stored: the mono mix's value times viewLevels, rounded, within
// -viewLevels..viewLevels (full scale and beyond give viewLevels).
constexpr int32_t viewLevels = 127;

struct ClipView {
    float durationSec;       // the clip's length, seconds; 0: no view (no clip, or none made)
    float secondsPerColumn;  // the stretch of the clip each column covers, seconds
    float firstBeatSec;      // the beat grid's offset within one beat period, seconds
    int32_t columnCount;     // columns in use, from the clip's start, 0..overviewColumns
    TempoSource tempoSource; // where the record's tempo in use (`bpm`) came from
    KeyInUse keyInUse;       // the key the clip is matched and tagged by, and where it came from
    // The slowest and fastest tempo (BPM) its tracked beats keep when they vary more than a clip
    // of one tempo does; both 0 for a steady tempo or one not tracked.
    float slowestBpm;
    float fastestBpm;
    int8_t low[overviewColumns];  // per column, the lowest value of the mono mix, scaled
    int8_t high[overviewColumns]; // per column, the highest value, scaled
};

static_assert(std::is_trivially_copyable<ClipView>::value, "copied byte for byte");
static_assert(sizeof(KeyInUse) == 4, "four bytes");
static_assert(sizeof(ClipView) == 32 + 2 * overviewColumns, "eight 4-byte fields and two columns of bytes");

// All zero: no view.
ClipView emptyClipView();

// Field by field, the columns in use and those beyond them.
bool operator==(const ClipView& a, const ClipView& b);
inline bool operator!=(const ClipView& a, const ClipView& b) { return !(a == b); }

// The view of a clip of `frameCount` frames (its true length) whose overview is `overview`;
// firstBeatSec is left 0 for the caller. No view for a length or rate below 1.
ClipView clipViewOf(const WaveformOverview& overview, int64_t frameCount);

} // namespace tandro
