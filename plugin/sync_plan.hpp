// The sync plan: the common target tempo, each clip's playback-rate ratio and the chosen
// transpositions. Copied whole (48 bytes) to the window.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace tandro {

struct SyncPlan {
    float hostBpm;       // host tempo at recomputation, 0 when none
    float targetBpm;     // the tempo both clips are brought to
    float shiftA;        // semitones
    float shiftB;        // semitones
    float ratio[2];      // target over clip tempo, folded into 0.75..1.5; 1 without a tempo
    int32_t playing;     // host transport rolling
    int32_t loadedMask;  // bit 0: slot 0 analysed, bit 1: slot 1 analysed
    int32_t followHost;  // Follow Project above 0.5
    int32_t beatsPerBar;
    int32_t beatType;
    int32_t revision;    // +1 per recomputation, wrapping
};

static_assert(sizeof(SyncPlan) == 48, "twelve 4-byte fields");
static_assert(std::is_trivially_copyable<SyncPlan>::value, "copied byte for byte");
static_assert(offsetof(SyncPlan, ratio) == 16, "layout");
static_assert(offsetof(SyncPlan, revision) == 44, "layout");

} // namespace tandro

#include "analysis/clip_analysis.hpp"

namespace tandro {

// What a plan recomputation reads besides the two slots.
struct PlanInputs {
    float hostTempo;     // BPM, 0 when none
    int32_t hostPlaying;
    int32_t hostBeatsPerBar;
    int32_t hostBeatType;
    float projectBpm;    // parameter values
    float shiftA;
    float shiftB;
    float followProject;
};

// Refills every field of `plan` from the inputs and the slots and bumps its revision.
void recomputePlan(SyncPlan& plan, const PlanInputs& in, const ClipAnalysis clips[2]);

// Target over clip tempo, folded into 0.75..1.5; 1 for a quotient of 0 or less.
float foldedRatio(float targetBpm, float clipBpm);

// The clip tempo the plan uses: `bpm` when above 1, else `detectedBpm` when above 1; 0 when
// the slot holds no analysis or neither is usable.
float workingTempo(const ClipAnalysis& clip);

// Semitones that move key root `rootB` onto `rootA`, in -5..+6.
int32_t keyShiftBetween(int32_t rootA, int32_t rootB);

// Geometric mean of the working tempos of the analysed slots (or the one slot's tempo),
// clamped to minTempoBpm..maxTempoBpm; 0 when there is none.
float averageTempo(const ClipAnalysis clips[2]);

} // namespace tandro
