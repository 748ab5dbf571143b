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

// A key as the plan matches it: pitch class of the tonic (0 = C .. 11 = B) and mode (0 major,
// 1 minor).
struct MusicalKey {
    int32_t root;
    int32_t mode;
};

// Semitones, in -5..+6, that put key `b` into key `a`: of the same mode, b's tonic onto a's; of
// different modes, b's relative key (a minor key's major a third up, a major key's minor a third
// down) onto a, so that both clips play the same notes and b keeps its mode.
int32_t keyShiftBetween(MusicalKey a, MusicalKey b);

// `key` moved by `semitones`.
MusicalKey transposedKey(MusicalKey key, int32_t semitones);

// The two keys share their notes: the same key, or each other's relative.
bool keysShareNotes(MusicalKey a, MusicalKey b);

// Geometric mean of the working tempos of the analysed slots (or the one slot's tempo),
// clamped to minTempoBpm..maxTempoBpm; 0 when there is none.
float averageTempo(const ClipAnalysis clips[2]);

} // namespace tandro
