// What the window draws of a slot's clip besides its analysis record: the clip's waveform
// overview, where its beat grid starts, where its tempo in use came from, its key in use and, for a
// tempo that varies, its range. Like the record, a plain value copied whole between the worker
// thread, the plug-in and the window.
#pragma once

#include "analysis/clip_overview.hpp"
#include "analysis/key_source.hpp"
#include "analysis/tempo_source.hpp"
#include "pipeline/clip_result.hpp"

#include <cstdint>
#include <type_traits>

namespace tandro {

// The overview's fields are the view's own, as the painting reads them.
struct ClipView : ClipOverview {
    float firstBeatSec;      // the beat grid's offset within one beat period, seconds
    TempoSource tempoSource; // where the record's tempo in use (`bpm`) came from
    KeyInUse keyInUse;       // the key the clip is matched and tagged by, and where it came from
    // The slowest and fastest tempo (BPM) its tracked beats keep when they vary more than a clip
    // of one tempo does; both 0 for a steady tempo or one not tracked.
    float slowestBpm;
    float fastestBpm;
};

static_assert(std::is_trivially_copyable<ClipView>::value, "copied byte for byte");
static_assert(sizeof(KeyInUse) == 4, "four bytes");

// All zero: no view.
ClipView emptyClipView();

// Field by field, the columns in use and those beyond them.
bool operator==(const ClipView& a, const ClipView& b);
inline bool operator!=(const ClipView& a, const ClipView& b) { return !(a == b); }

// The view of an analysed clip; all zero unless it loaded.
ClipView clipViewOf(const ClipResult& result);

} // namespace tandro
