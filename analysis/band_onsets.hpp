// Onset envelopes of a clip's low band (kick, bass), mid band (snare, claps, the backbeat) and
// high band (hats, shakers),
// made from the clip's first bandOnsetsLongestSec as its frames come in: the energy of each band
// per hop of about 11.6 ms, log-compressed, and its growth from one hop to the next. They say
// which level of a loop's pulse the drums mark (see offBeatShare); the tempo estimate itself
// never reads them.
#pragma once

#include <cstdint>
#include <vector>

namespace tandro {

// Only this much of a clip is read: several bars of any loop, and within the first half of any
// clip long enough to be split between two threads, so that both ways read the same frames.
constexpr double bandOnsetsLongestSec = 12.0;

class BandOnsets {
public:
    // Starts a clip at `sampleRate` Hz (above 0).
    void begin(int32_t sampleRate);

    // The channel sums of clip frames [clipFrame, clipFrame + count). Only frames in order from
    // the clip's start are taken; a stretch that starts later is ignored.
    void push(const float* sums, int64_t count, int64_t clipFrame);

    // Onset values per band, one per whole hop pushed, and their rate in values per second.
    const std::vector<float>& low() const { return low_; }
    const std::vector<float>& mid() const { return mid_; }
    const std::vector<float>& high() const { return high_; }
    double rate() const { return rate_; }

private:
    struct Biquad {
        double b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        double run(double x)
        {
            const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
            return y;
        }
    };

    Biquad lowPass_;
    // The mid band: two high-passes (a kick's body leaks through one) and a low-pass.
    Biquad midHigh1_;
    Biquad midHigh2_;
    Biquad midLow_;
    Biquad highPass_;
    int64_t hop_ = 0;
    int64_t limit_ = 0;    // frames taken at most
    int64_t received_ = 0; // frames taken so far
    int64_t inHop_ = 0;
    double lowEnergy_ = 0.0;
    double midEnergy_ = 0.0;
    double highEnergy_ = 0.0;
    double lastLow_ = 0.0;
    double lastMid_ = 0.0;
    double lastHigh_ = 0.0;
    double rate_ = 0.0;
    std::vector<float> low_;
    std::vector<float> mid_;
    std::vector<float> high_;
};

} // namespace tandro
