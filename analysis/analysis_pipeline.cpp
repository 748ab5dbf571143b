#include "analysis/analysis_pipeline.hpp"

#include "analysis/key_detector.hpp"
#include "analysis/onset_envelope.hpp"
#include "analysis/tempo_estimator.hpp"
#include "loading/load_clip.hpp"

#include <cstring>
#include <vector>

namespace tandro {

void fileNameOfPath(const std::string& path, char (&out)[160])
{
    const size_t cut = path.find_last_of("/\\");
    const size_t start = cut == std::string::npos ? 0 : cut + 1;
    size_t length = path.size() - start;
    if (length > 159) {
        // Never end inside a UTF-8 character: drop the continuation bytes (10xxxxxx) of the one
        // that straddles the limit, at most three, so a name in another encoding still keeps 156.
        length = 159;
        const auto continuation = [&](size_t i) { return (static_cast<unsigned char>(path[i]) & 0xC0) == 0x80; };
        for (int dropped = 0; dropped < 3 && continuation(start + length); ++dropped)
            --length;
    }
    std::memcpy(out, path.data() + start, length);
    std::memset(out + length, 0, sizeof(out) - length);
}

void analyzeDecodedClip(const DecodedClip& clip, ClipAnalysis& record)
{
    const float duration = clip.sampleRate >= 1
        ? static_cast<float>(static_cast<double>(clip.frameCount) / static_cast<double>(clip.sampleRate))
        : 0.0f;

    float tempo = 120.0f;
    float confidence = 0.0f;
    float phase = 0.0f;
    {
        std::vector<float> envelope;
        double rate = 0.0;
        computeOnsetEnvelope(clip, envelope, rate);
        if (!envelope.empty()) {
            if (envelope.size() > 7)
                conditionEnvelope(envelope, rate);
            tempo = estimateTempo(envelope, rate, confidence, phase);
        }
    }

    int32_t root = 0;
    int32_t mode = 0;
    float keyConfidence = 0.0f;
    detectKey(clip, root, mode, keyConfidence);

    record.detectedBpm = tempo > 0.0f ? tempo : 120.0f;
    record.bpm = record.detectedBpm;
    record.beatPhaseSec = phase;
    record.keyRoot = root;
    record.keyMode = mode;
    record.keyConfidence = keyConfidence;
    record.hasAnalysis = 1;
    record.status = statusReady;
    record.tempoReliable = (confidence >= 0.35f && duration >= 3.0f) ? 1 : 0;
}

PipelineResult analyzeClipFile(const std::string& path, std::atomic<int32_t>* progress,
                               const std::atomic<bool>* cancelRequested)
{
    PipelineResult result;
    auto publish = [progress](int32_t value) {
        if (progress != nullptr)
            progress->store(value, std::memory_order_relaxed);
    };
    auto cancelled = [cancelRequested]() {
        return cancelRequested != nullptr && cancelRequested->load(std::memory_order_relaxed);
    };

    publish(10);
    if (cancelled()) {
        result.outcome = PipelineOutcome::cancelled;
        return result;
    }

    DecodedClip clip;
    std::string loaderMessage;
    if (!loadClip(path.c_str(), clip, loaderMessage)) {
        result.outcome = PipelineOutcome::decodeFailed;
        result.message = loaderMessage.empty() ? "cannot read file" : loaderMessage;
        return result;
    }

    publish(55);
    if (cancelled()) {
        result.outcome = PipelineOutcome::cancelled;
        return result;
    }

    ClipAnalysis record{};
    analyzeDecodedClip(clip, record);
    publish(90);
    fileNameOfPath(path, record.fileName);
    result.analysis = record;
    result.outcome = PipelineOutcome::analysed;
    return result;
}

} // namespace tandro
