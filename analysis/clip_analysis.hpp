// The per-slot analysis record: what the analysis of one clip found, plus the slot's load
// status. A plain value copied whole between the worker thread, the plug-in and the window.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace tandro {

constexpr int32_t statusNone = -1;
constexpr int32_t statusLoading = 0;
constexpr int32_t statusReady = -2;
// The slot holds a clip reference from a restored session whose file could not be loaded; only
// `fileName` is set.
constexpr int32_t statusMissing = -3;

// Bytes of a record's file name, its NUL included: room for nearly every file name whole,
// while the record stays a small value copied whole under a lock many times a second.
constexpr std::size_t clipFileNameBytes = 160;

struct ClipAnalysis {
    char fileName[clipFileNameBytes]; // NUL-terminated, at most clipFileNameBytes - 1 bytes
    float detectedBpm;     // tempo found by the analysis, BPM (defaultTempoBpm when none)
    float bpm;             // tempo in use, BPM
    float beatPhaseSec;    // beat-grid phase, seconds, 0 <= value < 0.5
    int32_t keyRoot;       // pitch class of the tonic, 0 = C .. 11 = B
    int32_t keyMode;       // 0 major, 1 minor
    float keyConfidence;   // 0..1
    int32_t hasAnalysis;   // 1 when the record holds a finished analysis
    int32_t status;        // statusNone, statusLoading, statusReady, statusMissing
    int32_t tempoReliable; // 1 when the tempo figure may be shown
};

static_assert(std::is_trivially_copyable<ClipAnalysis>::value, "copied byte for byte");
static_assert(std::is_standard_layout<ClipAnalysis>::value, "fixed layout");
static_assert(clipFileNameBytes % 4 == 0, "the 4-byte fields after the name need no padding");
static_assert(sizeof(ClipAnalysis) == clipFileNameBytes + 9 * 4, "the name and nine 4-byte fields");
static_assert(offsetof(ClipAnalysis, detectedBpm) == clipFileNameBytes, "layout");
static_assert(offsetof(ClipAnalysis, bpm) == clipFileNameBytes + 4, "layout");
static_assert(offsetof(ClipAnalysis, beatPhaseSec) == clipFileNameBytes + 8, "layout");
static_assert(offsetof(ClipAnalysis, keyRoot) == clipFileNameBytes + 12, "layout");
static_assert(offsetof(ClipAnalysis, keyMode) == clipFileNameBytes + 16, "layout");
static_assert(offsetof(ClipAnalysis, keyConfidence) == clipFileNameBytes + 20, "layout");
static_assert(offsetof(ClipAnalysis, hasAnalysis) == clipFileNameBytes + 24, "layout");
static_assert(offsetof(ClipAnalysis, status) == clipFileNameBytes + 28, "layout");
static_assert(offsetof(ClipAnalysis, tempoReliable) == clipFileNameBytes + 32, "layout");

// All zero bytes, then status = statusNone.
ClipAnalysis emptyClipAnalysis();

// Fills the analysis fields of `record` from the stages' outputs: tempo (0 or less means
// none), its confidence, beat phase, key, and the clip's duration in seconds.
void fillAnalysisRecord(float tempo, float tempoConfidence, float beatPhase, int32_t keyRoot, int32_t keyMode,
                        float keyConfidence, float durationSec, ClipAnalysis& record);

// The clip's duration in seconds as the record states it (0 for a rate below 1).
float clipDurationSec(int64_t frameCount, int32_t sampleRate);

} // namespace tandro
