#include "reference/whole_clip_analysis.hpp"

#include "analysis/tempo_estimator.hpp"
#include "reference/whole_clip_key.hpp"
#include "reference/whole_clip_onsets.hpp"

#include <vector>

namespace tandro {

void analyzeDecodedClip(const DecodedClip& clip, ClipAnalysis& record)
{
    float tempo = defaultTempoBpm;
    float confidence = 0.0f;
    float phase = 0.0f;
    {
        std::vector<float> envelope;
        double rate = 0.0;
        computeOnsetEnvelope(clip, envelope, rate);
        tempoOfEnvelope(envelope, rate, tempo, confidence, phase);
    }

    int32_t root = 0;
    int32_t mode = 0;
    float keyConfidence = 0.0f;
    detectKey(clip, root, mode, keyConfidence);
    fillAnalysisRecord(tempo, confidence, phase, root, mode, keyConfidence,
                       clipDurationSec(clip.frameCount, clip.sampleRate), record);
}

} // namespace tandro
