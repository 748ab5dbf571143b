/*
 * Builds, fills and compares the record that carries one clip's tempo and key, and decides whether
 * its tempo counts as reliable.
 */
#include "analysis/clip_analysis.hpp"

#include "analysis/tempo_range.hpp"

#include <cstring>

namespace tandro {

namespace {

// Below this confidence a tempo is not called reliable (single precision).
constexpr float reliableTempoConfidence = 0.35f;
// Clips shorter than this (seconds) never have a reliable tempo: too few beats to trust.
constexpr float reliableTempoMinSec = 3.0f;

} // namespace

ClipAnalysis emptyClipAnalysis()
{
    ClipAnalysis record;
    // All-zero bytes leave both flags false and the tempo at 0, not defaultTempoBpm.
    std::memset(&record, 0, sizeof(record));
    return record;
}

bool operator==(const ClipAnalysis& a, const ClipAnalysis& b)
{
    // Floats must match exactly, and a NaN in either record makes them unequal. A field added to
    // the record needs its own term here.
    return a.detectedBpm == b.detectedBpm && a.bpm == b.bpm && a.beatPhaseSec == b.beatPhaseSec &&
           a.keyRoot == b.keyRoot && a.keyMode == b.keyMode && a.keyConfidence == b.keyConfidence &&
           a.hasAnalysis == b.hasAnalysis && a.tempoReliable == b.tempoReliable;
}

float clipDurationSec(int64_t frameCount, int32_t sampleRate)
{
    // Divided in double because a float cannot hold every frame count above 2^24.
    return sampleRate >= 1 ? static_cast<float>(static_cast<double>(frameCount) / static_cast<double>(sampleRate))
                           : 0.0f;
}

void fillAnalysisRecord(float tempo, float tempoConfidence, float beatPhase, int32_t keyRoot, int32_t keyMode,
                        float keyConfidence, float durationSec, ClipAnalysis& record)
{
    // A NaN tempo fails this test too and becomes the default.
    record.detectedBpm = tempo > 0.0f ? tempo : defaultTempoBpm;
    record.bpm = record.detectedBpm;
    record.beatPhaseSec = beatPhase;
    record.keyRoot = keyRoot;
    record.keyMode = keyMode;
    record.keyConfidence = keyConfidence;
    record.hasAnalysis = true;
    // Both limits are inclusive: confidence 0.35 on a 3.0 s clip passes, while 0.9 on a 2.9 s clip
    // does not.
    record.tempoReliable = tempoConfidence >= reliableTempoConfidence && durationSec >= reliableTempoMinSec;
}

} // namespace tandro
