// The sync plan: the common target tempo, each clip's playback-rate ratio and the chosen
// transpositions. Copied whole (40 bytes) to the window.
#pragma once

#include <cstdint>
#include <type_traits>

namespace tandro {

struct SyncPlan {
    float hostBpm;       // host tempo at recomputation, 0 when none
    float targetBpm;     // the tempo both clips are brought to
    float shiftA;        // semitones
    float shiftB;        // semitones
    float ratio[2];      // target over clip tempo, folded into 0.75..1.5; 1 without a tempo
    bool playing;        // host transport rolling
    bool loaded[2];      // each slot holds an analysis
    bool followHost;     // Follow Project above 0.5
    int32_t beatsPerBar;
    int32_t beatType;
    int32_t revision;    // +1 per recomputation, wrapping
};

static_assert(sizeof(SyncPlan) == 40, "ten 4-byte fields and four flags, no padding");
static_assert(std::is_trivially_copyable<SyncPlan>::value, "copied whole");

// Field by field.
bool operator==(const SyncPlan& a, const SyncPlan& b);
inline bool operator!=(const SyncPlan& a, const SyncPlan& b) { return !(a == b); }

} // namespace tandro

#include "analysis/clip_analysis.hpp"
#include "analysis/tempo_source.hpp"
#include "sync/sync_settings.hpp"

namespace tandro {

// What a plan recomputation reads besides the two slots.
struct PlanInputs {
    float hostTempo;     // BPM, 0 when none
    bool hostPlaying;
    int32_t hostBeatsPerBar;
    int32_t hostBeatType;
    float projectBpm;    // parameter values
    float shiftA;
    float shiftB;
    float followProject;
};

// The inputs with no host: no host tempo, the transport stopped, 4/4 (what the plug-in's host
// time holds before a host's first cycle), and the settings' values.
PlanInputs planInputsWithoutHost(const SyncSettings& settings);

// Refills every field of `plan` from the inputs and the slots and bumps its revision.
void recomputePlan(SyncPlan& plan, const PlanInputs& in, const ClipAnalysis clips[2]);

// Target over clip tempo, folded into 0.75..1.5; 1 for a quotient of 0 or less.
float foldedRatio(float targetBpm, float clipBpm);

// The clip tempo the plan uses: `bpm` when above 1, else `detectedBpm` when above 1; 0 when
// the slot holds no analysis or neither is usable.
float workingTempo(const ClipAnalysis& clip);

// The window's tempo correction of an analysed clip: its tempo in use becomes `bpm` clamped to
// minTempoBpm..maxTempoBpm (as min then max, so NaN ends at the maximum), and `source` becomes
// the user's when that changes the tempo (a range fold that keeps it leaves the source alone).
void correctClipTempo(ClipAnalysis& clip, TempoSource& source, float bpm);

// Geometric mean of the working tempos of the analysed slots (or the one slot's tempo),
// clamped to minTempoBpm..maxTempoBpm; 0 when there is none.
float averageTempo(const ClipAnalysis clips[2]);

} // namespace tandro
