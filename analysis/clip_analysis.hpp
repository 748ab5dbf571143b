// The analysis record: what the analysis of one clip found, and the tempo in use. A plain value
// copied whole between the worker thread, the plug-in and the window.
#pragma once

#include <cstdint>
#include <type_traits>

namespace tandro {

struct ClipAnalysis {
    float detectedBpm;     // tempo found by the analysis, BPM (defaultTempoBpm when none)
    float bpm;             // tempo in use, BPM
    float beatPhaseSec;    // beat-grid phase, seconds, 0 <= value < 0.5
    int32_t keyRoot;       // pitch class of the tonic, 0 = C .. 11 = B
    int32_t keyMode;       // 0 major, 1 minor
    float keyConfidence;   // 0..1
    bool hasAnalysis;      // the record holds a finished analysis
    bool tempoReliable;    // the tempo figure may be shown
};

static_assert(std::is_trivially_copyable<ClipAnalysis>::value, "copied whole without allocating");

// All zero: no analysis.
ClipAnalysis emptyClipAnalysis();

// Field by field.
bool operator==(const ClipAnalysis& a, const ClipAnalysis& b);
inline bool operator!=(const ClipAnalysis& a, const ClipAnalysis& b) { return !(a == b); }

// Fills the analysis fields of `record` from the stages' outputs: tempo (0 or less means
// none), its confidence, beat phase, key, and the clip's duration in seconds.
void fillAnalysisRecord(float tempo, float tempoConfidence, float beatPhase, int32_t keyRoot, int32_t keyMode,
                        float keyConfidence, float durationSec, ClipAnalysis& record);

// The clip's duration in seconds as the record states it (0 for a rate below 1).
float clipDurationSec(int64_t frameCount, int32_t sampleRate);

} // namespace tandro
