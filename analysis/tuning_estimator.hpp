// How far a clip's tuning lies from the A = 440 Hz semitone grid, so that sharp or flat
// recordings still land in the right pitch classes.
#pragma once

#include "loading/decoded_clip.hpp"

#include <cstdint>
#include <vector>

namespace tandro {

// Tuning frames start every tuningHop clip frames, at most tuningMaxFrames of them: the
// first 20 s or so at 44.1 kHz are enough to hear the tuning, whatever the clip's length.
constexpr int32_t tuningHop = 4096;
constexpr int32_t tuningMaxFrames = 220;

// The running sums of the estimate, fed one transformed 8192-point frame at a time.
class TuningEstimate {
public:
    // `sampleRate` in Hz, above 0.
    explicit TuningEstimate(int32_t sampleRate);

    // Adds the spectral peaks of one frame (`re`, `im`: its 8192-point transform).
    void addFrame(const float* re, const float* im);

    // Tuning offset in semitones, -0.5..0.5; 0 without peaks.
    float offset() const;

private:
    int32_t first_ = 0;
    int32_t last_ = -1;
    std::vector<double> devCos_;
    std::vector<double> devSin_;
    std::vector<float> power_;
    double weightSum_ = 0.0;
    double cosSum_ = 0.0;
    double sinSum_ = 0.0;
};

} // namespace tandro
