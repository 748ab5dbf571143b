/*
 * Takes the tempo from the onset envelope, then the key from the samples, and hands both with the
 * clip's duration to fillAnalysisRecord.
 */
#include "reference/whole_clip_analysis.hpp"

#include "analysis/tempo_estimator.hpp"
#include "reference/whole_clip_key.hpp"
#include "reference/whole_clip_onsets.hpp"

#include <vector>

namespace tandro {

void analyzeDecodedClip(const DecodedClip& clip, ClipAnalysis& record)
{
    TempoEstimate tempo;
    {
        // Scoped so that the envelope is freed before key detection allocates its own buffers.
        std::vector<float> envelope;
        double rate = 0.0;
        computeOnsetEnvelope(clip, envelope, rate);
        tempo = tempoOfEnvelope(envelope, rate);
    }

    int32_t root = 0;
    int32_t mode = 0;
    float keyConfidence = 0.0f;
    detectKey(clip, root, mode, keyConfidence);
    fillAnalysisRecord(tempo.bpm, tempo.confidence, tempo.beatPhaseSec, root, mode, keyConfidence,
                       clipDurationSec(clip.frameCount, clip.sampleRate), record);
}

} // namespace tandro
