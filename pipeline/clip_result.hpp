// What the analysis of one clip file hands back, as one value: how the load ended, the analysis
// record, the tempo and key the clip is used at, where its beat grid starts, and its overview.
#pragma once

#include "analysis/beat_tracker.hpp"
#include "analysis/clip_analysis.hpp"
#include "analysis/clip_overview.hpp"
#include "analysis/key_source.hpp"
#include "analysis/tempo_source.hpp"
#include "loading/load_outcome.hpp"

namespace tandro {

// The tempo a clip is used at once its analysis lands, chosen from what the file states and what
// the analysis found (see chooseTempoInUse).
struct TempoDecision {
    float bpm = 0.0f;                           // the tempo in use, BPM
    TempoSource source = TempoSource::analysis; // where it came from
    bool reliable = false;                      // it may be shown without a question mark
};

// Everything but `outcome` is all zero (or empty) unless the clip loaded.
struct ClipResult {
    // Loaded: analysed. Failed: the loader's reason. Stopped: cancelled.
    LoadOutcome outcome;
    // The analysis's own figures: `bpm` is its `detectedBpm` and `tempoReliable` its own verdict;
    // the tempo in use is `tempo` (recordInUse puts the two together).
    ClipAnalysis analysis = emptyClipAnalysis();
    TempoDecision tempo;
    // The key the clip is matched and tagged by, and where it came from.
    KeyInUse keyInUse{};
    // The beat grid's first beat at the tempo in use, seconds: 0 <= firstBeatSec < 60 / tempo.bpm.
    float firstBeatSec = 0.0f;
    ClipOverview overview = emptyClipOverview();
    // A tempo the file states (tags or name) that was kept out: another count of the bars a
    // confident analysis reads (3:2, 2:3, 3:4, 4:3). 0 when none.
    float keptOutBpm = 0.0f;
    // For a clip of trackedBeatsShortestSec or more: its beats tracked at the tempo in use, on the
    // attacks, and the slowest and fastest tempo of any run of beatsPerTempoSpan of them; empty
    // and 0 otherwise.
    TrackedBeats beats;
    // The tracked beats do not keep the tempo in use: it drifts or changes over the clip, so the
    // tempo is not reliable and the window shows the beats' range.
    bool tempoVaries = false;

    // The analysis record as a slot holds it: the tempo in use and its reliability from `tempo`.
    ClipAnalysis recordInUse() const;
};

// Clips this long (seconds) or longer have their beats tracked.
constexpr float trackedBeatsShortestSec = 8.0f;

} // namespace tandro
