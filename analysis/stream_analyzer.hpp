// The analysis job's consumer of decoded frames: onset envelope, tuning and key computed
// block by block as the decoder hands the frames over, so neither the file nor the clip is
// ever held whole. A long clip's second half can be decoded and analysed on a second thread
// (SecondHalf), a shorter clip's onset work can run there; the results are the same either
// way, bit for bit.
#pragma once

#include "analysis/clip_analysis.hpp"
#include "analysis/clip_split.hpp"
#include "analysis/onset_stream.hpp"
#include "analysis/pitch_stream.hpp"
#include "loading/byte_source.hpp"
#include "loading/frame_consumer.hpp"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace tandro {

// Tempo reported when none could be estimated, BPM.
constexpr float defaultTempoBpm = 120.0f;

class SecondHalf;

// How the onset work is run.
enum class OnsetThreading { SameThread, OwnThread };

// A second reader of the bytes the decoder reads, for a thread that analyses the clip's
// second half (null when none can be had), and the first reader, whose failed reads keep
// the clip on one thread.
struct SecondReader {
    std::function<std::unique_ptr<ByteSource>()> open;
    const ByteSource* first = nullptr;
};

class StreamAnalyzer final : public FrameConsumer {
public:
    // `cancelRequested` (may be null) is looked at with every block; once it is set,
    // consume asks the decoder to stop. With a `secondReader` that opens, a long clip's
    // second half is decoded and analysed on a thread of its own: once the first half is
    // done, consume asks the decoder to stop and handedOver() tells so.
    StreamAnalyzer(const std::atomic<bool>* cancelRequested, OnsetThreading threading,
                   SecondReader secondReader = {});
    ~StreamAnalyzer() override;
    StreamAnalyzer(const StreamAnalyzer&) = delete;
    StreamAnalyzer& operator=(const StreamAnalyzer&) = delete;

    void begin(int32_t sampleRate, int64_t statedFrames) override;
    bool consume(const float* frames, int64_t count) override;

    // True when the decoder was stopped because the second half's thread analysed the
    // rest of the clip, which is then handedOverFrames() long.
    bool handedOver() const { return handedOver_; }
    int64_t handedOverFrames() const { return handedOver_ ? statedFrames_ : 0; }

    // Fills every analysis field of `record` (as analyzeDecodedClip does) once the clip's
    // `frameCount` frames were all consumed (or handed over). False when the key could not
    // be settled because the header's length was wrong: the key fields are then left to a
    // KeyPass.
    bool finish(int64_t frameCount, ClipAnalysis& record);

private:
    class OnsetWorker;

    void startSecondHalf(int32_t sampleRate, int64_t statedFrames);
    // At the end of the first half: true when the second half's results can join it.
    bool secondHalfJoins();
    void keepOnOneThread();
    void startOnsetWorker();

    const std::atomic<bool>* cancelRequested_;
    OnsetThreading threading_;
    SecondReader secondReader_;
    int32_t sampleRate_ = 0;
    int64_t statedFrames_ = -1;
    std::vector<float> sums_;
    PitchStream pitch_;
    std::unique_ptr<OnsetStream> onset_;
    std::unique_ptr<OnsetWorker> worker_;
    // The split clip's second half, while it runs; the frames consumed so far, and those of
    // the checked stretch.
    ClipSplit split_;
    std::unique_ptr<SecondHalf> second_;
    int64_t consumed_ = 0;
    std::vector<float> check_;
    bool handedOver_ = false;
};

// A second pass over a clip whose length the header misstated: only the key, with the hop
// the true length gives.
class KeyPass final : public FrameConsumer {
public:
    KeyPass(const std::atomic<bool>* cancelRequested, int64_t frameCount);
    void begin(int32_t sampleRate, int64_t statedFrames) override;
    bool consume(const float* frames, int64_t count) override;
    // The key fields of `record` from the frames consumed (which must be `frameCount`).
    void finish(ClipAnalysis& record);

private:
    const std::atomic<bool>* cancelRequested_;
    int64_t frameCount_;
    std::vector<float> sums_;
    PitchStream pitch_;
};

// Tempo, its confidence and the beat phase of a raw onset envelope at `rate` values per second,
// conditioned here when it is long enough; tempo defaultTempoBpm and the rest 0 when it is empty.
// `twoThreads` lets a helper thread share the work; the result is the same.
void tempoOfEnvelope(std::vector<float>& envelope, double rate, float& tempo, float& confidence, float& phase,
                     bool twoThreads = false);

// Fills the analysis fields of `record` from the stages' outputs: tempo (0 or less means
// none), its confidence, beat phase, key, and the clip's duration in seconds.
void fillAnalysisRecord(float tempo, float tempoConfidence, float beatPhase, int32_t keyRoot, int32_t keyMode,
                        float keyConfidence, float durationSec, ClipAnalysis& record);

// The clip's duration in seconds as the record states it (0 for a rate below 1).
float clipDurationSec(int64_t frameCount, int32_t sampleRate);

} // namespace tandro
