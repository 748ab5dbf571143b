// Tuning and key of a clip that arrives in blocks: each 8192-point frame is transformed as
// soon as its clip frames are in, and only the frames the two estimates look at are held.
// The key frames that come before the tuning is settled keep just their spectral peaks
// until it is. Gives the same key, bit for bit, as detectKey on the whole clip.
#pragma once

#include "analysis/fft_plan.hpp"
#include "analysis/key_detector.hpp"
#include "analysis/key_evidence.hpp"
#include "analysis/tuning_estimator.hpp"

#include <cstdint>
#include <climits>
#include <memory>
#include <vector>

namespace tandro {

class PitchStream {
public:
    PitchStream();

    // Starts a clip at `sampleRate` Hz (above 0). The key's hop depends on the clip's length:
    // it is chosen for `expectedFrames` (what the file's header states).
    void begin(int32_t sampleRate, int64_t expectedFrames);

    // After begin: only key frames from `firstKeyFrame` on are taken, no tuning frame, and
    // their peaks are held for takeHeldPeaks; the first clip frame to push is
    // keyFrameStart(firstKeyFrame). How the later part of a clip is worked on apart.
    void startAtKeyFrame(int64_t firstKeyFrame);

    // The first clip frame of key frame `frame`.
    int64_t keyFrameStart(int64_t frame) const { return frame * keyHop_; }

    // Key frames from `limit` on wait (their clip frames are kept) until the limit is lifted.
    void limitKeyFrames(int64_t limit);
    void liftKeyFrameLimit();

    // After begin: the peaks of the key frames taken are held for takeHeldPeaks instead of
    // going to the key, until releaseHeldPeaks; the tuning is still taken. How the earlier
    // part of a clip keeps its peaks for the later part's to be joined to.
    void holdKeyPeaks();
    // Ends holdKeyPeaks: the peaks still held, then those of the next key frames, go to the
    // key (once the tuning is settled), in order.
    void releaseHeldPeaks();

    // Key frames taken so far, counted from the clip's first.
    int64_t keyFramesTaken() const { return keyFrames_; }
    bool hasKeyBand() const { return chroma_ && chroma_->hasBand(); }

    // The peaks held since startAtKeyFrame or holdKeyPeaks, one list per key frame in order.
    void takeHeldPeaks(std::vector<std::vector<KeyPeak>>& peaks);

    // The next `count` clip frames as channel sums (left + right).
    void push(const float* sums, int64_t count);

    // The key once all `frameCount` frames were pushed. False when the hop chosen at begin
    // is not the one `frameCount` gives (the header's length was wrong): the frames must
    // then be pushed again after begin with `frameCount`. `laterPeaks` (may be null) are
    // the peaks of the key frames after those taken here, in order.
    bool finish(int64_t frameCount, int32_t& root, int32_t& mode, float& confidence,
                const std::vector<std::vector<KeyPeak>>* laterPeaks = nullptr);

    // After finish: the key estimate from the key frames taken here and `later` (may be null),
    // the evidence of the key frames after them.
    KeyEstimate keyEstimate(const KeyEvidence* later) const;
    // The evidence of the key frames taken here.
    const KeyEvidence& keyEvidence() const { return evidence_; }

private:
    // Transforms and uses every frame whose clip frames are all in.
    void runFrames();
    int64_t nextStart() const;
    void settleTuning();
    void addHeldPeaks();

    int32_t sampleRate_ = 0;
    int64_t keyHop_ = 0;
    FftPlan plan_;
    std::vector<float> window_;
    std::vector<float> re_;
    std::vector<float> im_;
    std::unique_ptr<TuningEstimate> tuning_;
    std::unique_ptr<KeyChroma> chroma_;
    KeyEvidence evidence_;
    int32_t tuningFrames_ = 0;
    bool tuningSettled_ = false;
    int64_t keyFrames_ = 0;
    std::vector<KeyPeak> peaks_;
    std::vector<std::vector<KeyPeak>> heldPeaks_;
    int64_t keyFrameLimit_ = INT64_MAX;
    bool holdAllPeaks_ = false;
    // Channel sums of clip frames sumsBase_ on, from sumsStart_ in the vector.
    std::vector<float> sums_;
    size_t sumsStart_ = 0;
    int64_t sumsBase_ = 0;
    int64_t received_ = 0;
};

} // namespace tandro
