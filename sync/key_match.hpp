// The harmonic key rule: which keys in use the sync may match, and the transposition that puts
// clip B into clip A's key or its relative.
#pragma once

#include "analysis/clip_analysis.hpp"
#include "analysis/key_source.hpp"

#include <cstdint>

namespace tandro {

// Key confidence from which a key is shown and matched.
constexpr float keyConfidenceThreshold = 0.4f;

// Whether a clip's key in use may be matched: the file states it, the estimate is reliable, or the
// analysis's own key is confident.
bool keyInUseUsable(const ClipAnalysis& clip, const KeyInUse& key);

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

// The shifts the sync applies to two clips with these keys in use: 0 for clip A and
// keyShiftBetween for clip B. False (both 0) unless both clips hold an analysis and both keys may
// be matched. Either pointer may be null.
bool keyShiftsFor(const ClipAnalysis clips[2], const KeyInUse keys[2], float* shiftA, float* shiftB);

} // namespace tandro
