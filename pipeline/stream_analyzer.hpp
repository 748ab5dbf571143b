// The analysis job's consumer of decoded frames: onset envelope, tuning and key computed
// block by block as the decoder hands the frames over, so neither the file nor the clip is
// ever held whole. A long clip's second half can be decoded and analysed on a second thread
// (SecondHalf), its part merged with the first half's at the end; a shorter clip's onset
// work can run there instead. The results are the same either way, bit for bit.
#pragma once

#include "analysis/clip_analysis.hpp"
#include "analysis/clip_overview.hpp"
#include "analysis/pitch_stream.hpp"
#include "analysis/tempo_candidates.hpp"
#include "loading/byte_source.hpp"
#include "loading/clip_limits.hpp"
#include "loading/frame_consumer.hpp"
#include "pipeline/analysis_state.hpp"
#include "pipeline/block_feeder.hpp"
#include "pipeline/clip_split.hpp"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace tandro {

class OnsetWorker;
class SecondHalf;

// How the onset work is run.
enum class OnsetThreading { SameThread, OwnThread };

// A second reader of the bytes the decoder reads, for a thread that analyses the clip's
// second half (null when none can be had), and the first reader, whose failed reads keep
// the clip on one thread.
struct SecondReader {
    // A fresh reader of the same bytes, not yet told to stop on anything.
    std::function<std::unique_ptr<ByteSource>()> open;
    const ByteSource* first = nullptr;
    // The limits the whole pass streams under; the second half decodes under the same.
    ClipLimits limits = kClipLimits;
};

class StreamAnalyzer final : public FrameConsumer {
public:
    // `cancelRequested` (may be null) is looked at with every block; once it is set,
    // consume asks the decoder to stop. With a `secondReader` that opens, a long clip's
    // second half is decoded and analysed on a thread of its own: once the first half is
    // done, consume asks the decoder to stop and stop() says HandedOver.
    StreamAnalyzer(const std::atomic<bool>* cancelRequested, OnsetThreading threading,
                   SecondReader secondReader = {});
    ~StreamAnalyzer() override;
    StreamAnalyzer(const StreamAnalyzer&) = delete;
    StreamAnalyzer& operator=(const StreamAnalyzer&) = delete;

    void begin(int32_t sampleRate, int64_t statedFrames) override;
    bool consume(const float* frames, int64_t count) override;

    // Why consume last asked the decoder to stop.
    enum class Stop {
        None,       // it never did
        Cancelled,  // the job was cancelled
        HandedOver, // the second half's thread analysed the rest of the clip
    };
    Stop stop() const { return stop_; }
    // The clip's length once the rest was handed over (its stated length), else 0.
    int64_t handedOverFrames() const { return stop_ == Stop::HandedOver ? statedFrames_ : 0; }

    // Fills every analysis field of `record` (as the whole-clip reference does) once the clip's
    // `frameCount` frames were all consumed (or handed over). False when the key could not
    // be settled because the header's length was wrong: the key fields are then left to a
    // KeyPass.
    bool finish(int64_t frameCount, ClipAnalysis& record);
    // After finish: the beat grid's first beat, seconds (see estimateFirstBeat).
    float firstBeatSec() const { return firstBeatSec_; }
    // After finish: the clip's waveform overview and length.
    const ClipOverview& overview() const { return overview_; }
    // Whether finish lists the tempo candidates of a clip longer than loopLongestSec too (a tempo
    // the file states is checked against them); a shorter clip always has them.
    void listCandidatesOfLongClips(bool list) { candidatesOfLongClips_ = list; }
    // After finish: the tempos the estimator weighed (tempoCandidatesOf), strongest first, and
    // where each one's beat grid starts at its loop tempo (nearestLoopTempo) or its own; empty for
    // a long clip unless asked for.
    const std::vector<TempoCandidate>& tempoCandidates() const { return candidates_; }
    // After finish: the key estimate beside the analysis's own key (none unless the key settled).
    const KeyEstimate& keyEstimate() const { return keyEstimate_; }
    const std::vector<float>& candidateFirstBeatSec() const { return candidateFirstBeatSec_; }
    // After finish: the estimator's confidence, and the band onsets of the clip's first seconds.
    float tempoConfidence() const { return tempoConfidence_; }
    const BandOnsets& bandOnsets() const { return first_.bands(); }
    // After finish: the onset envelope as the estimate saw it (conditioned), and its rate.
    const std::vector<float>& onsetEnvelope() const { return envelope_; }
    double onsetRate() const { return onsetRate_; }

private:
    void startSecondHalf(int32_t sampleRate, int64_t statedFrames);
    // At the end of the first half: true when the second half's results can join it.
    bool secondHalfJoins();
    void keepOnOneThread();
    void startOnsetWorker();

    const std::atomic<bool>* cancelRequested_;
    BlockFeeder feeder_;
    OnsetThreading threading_;
    SecondReader secondReader_;
    int32_t sampleRate_ = 0;
    int64_t statedFrames_ = -1;
    std::vector<float> sums_;
    // The clip from its start: all of it, or up to the cut while a second half runs.
    AnalysisState first_;
    std::unique_ptr<OnsetWorker> worker_;
    // The split clip's second half, while it runs, and the frames of the checked stretch.
    ClipSplit split_;
    std::unique_ptr<SecondHalf> second_;
    std::vector<float> check_;
    Stop stop_ = Stop::None;
    float firstBeatSec_ = 0.0f;
    ClipOverview overview_ = emptyClipOverview();
    bool candidatesOfLongClips_ = false;
    std::vector<TempoCandidate> candidates_;
    std::vector<float> candidateFirstBeatSec_;
    float tempoConfidence_ = 0.0f;
    std::vector<float> envelope_;
    double onsetRate_ = 0.0;
    KeyEstimate keyEstimate_;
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
    // After finish: the key estimate of the clip.
    const KeyEstimate& keyEstimate() const { return keyEstimate_; }

private:
    BlockFeeder feeder_;
    int64_t frameCount_;
    std::vector<float> sums_;
    PitchStream pitch_;
    KeyEstimate keyEstimate_;
};

} // namespace tandro
