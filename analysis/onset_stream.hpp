// The onset envelope of a clip that arrives in blocks: the 11025 Hz working signal is
// made as the clip's frames come in, and each onset frame is computed as soon as its
// samples exist. Only a few blocks of signal are held, never the clip. Gives the same
// envelope, bit for bit, as computeOnsetEnvelope on the whole clip.
#pragma once

#include "analysis/onset_flux.hpp"

#include <cstdint>
#include <memory>
#include <vector>

namespace tandro {

// Clip frames [lo, hi) that make working sample i when there are `step` clip frames per
// working sample (hi not capped at the clip's end).
void workingSampleSpan(double step, int64_t i, int64_t& lo, int64_t& hi);

// Clip frames per working sample at `sampleRate` Hz.
double workingSampleStep(int32_t sampleRate);

class OnsetStream {
public:
    OnsetStream();

    // Starts a clip at `sampleRate` Hz (above 0). With `firstFrame` above 0 only the onset
    // frames from that one on are made, and the first clip frame to push is
    // firstClipFrame(firstFrame); that frame's own value has no frame before it to compare
    // with and is not the clip's.
    void begin(int32_t sampleRate, int64_t firstFrame = 0);

    // The first clip frame that onset frame `frame` reads.
    int64_t firstClipFrame(int64_t frame) const;

    // The next `count` clip frames as channel sums (left + right).
    void push(const float* sums, int64_t count);

    // Onset frames made so far (counted from the clip's first, whatever begin was told).
    int64_t framesMade() const { return envelopeBase_ + int64_t(envelope_.size()); }

    // The values of onset frames [first, framesMade()), as pushing has made them.
    const std::vector<float>& madeValues() const { return envelope_; }

    // The envelope of the clip once all `frameCount` frames were pushed, and its rate in
    // values per second (86.1328 when empty), as computeOnsetEnvelope gives them. After a
    // begin with a first frame, only the values from that frame on.
    void finish(int64_t frameCount, std::vector<float>& envelope, double& rate);

private:
    void sampleSpan(int64_t i, int64_t& lo, int64_t& hi) const { workingSampleSpan(step_, i, lo, hi); }
    // Appends working samples while their frames are in, up to sample `limit` (exclusive);
    // with `frameCount` >= 0 the clip is complete and spans are capped at its end.
    void makeSamples(int64_t limit, int64_t frameCount);
    // Runs the onset frames whose samples exist, up to frame `limit` (exclusive).
    void runFrames(int64_t limit);

    int32_t sampleRate_ = 0;
    double step_ = 0.0;
    std::unique_ptr<OnsetTables> tables_;
    float previous_[onsetLastBin + 1] = {};
    // Half channel sums (the mono mix) of clip frames halfBase_ on.
    std::vector<float> halves_;
    int64_t halfBase_ = 0;
    int64_t received_ = 0;
    // Working samples signalBase_ on; nextSample_ is the first not yet made.
    std::vector<float> signal_;
    int64_t signalBase_ = 0;
    int64_t nextSample_ = 0;
    // Onset frames envelopeBase_ on.
    std::vector<float> envelope_;
    int64_t envelopeBase_ = 0;
};

} // namespace tandro
