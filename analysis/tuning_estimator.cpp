#include "analysis/tuning_estimator.hpp"

#include "analysis/fft_plan.hpp"
#include "analysis/pitch_frame.hpp"

#include <cmath>
#include <vector>

namespace tandro {

namespace {

// Bins 3..4094: the lowest bins and the two below Nyquist carry no usable peak.
constexpr int32_t firstBin = 3;
constexpr int32_t lastBin = 4094;
// Peaks quieter than this (power, single precision) are noise.
constexpr float minPeakPower = 9.999999e-11f;
// Below this total peak power there is nothing to estimate from.
constexpr double minTotalWeight = 1e-6;
constexpr double twoPi = 2.0 * 3.141592653589793;
constexpr double inverseTwoPi = 1.0 / twoPi;

} // namespace

TuningEstimate::TuningEstimate(int32_t sampleRate)
{
    if (!pitchBandBins(sampleRate, firstBin, lastBin, tuningBandHigh, first_, last_))
        return;
    // The deviation of each bin from its nearest semitone depends on the bin only.
    devCos_.assign(static_cast<size_t>(last_ + 1), 0.0);
    devSin_.assign(static_cast<size_t>(last_ + 1), 0.0);
    for (int32_t k = first_; k <= last_; ++k) {
        const double v = binSemitones(k, sampleRate);
        const double note = std::floor(v + 69.5);
        const double d = (v + 69.0) - note;
        devCos_[size_t(k)] = std::cos(twoPi * d);
        devSin_[size_t(k)] = std::sin(twoPi * d);
    }
    power_.assign(static_cast<size_t>(pitchFrameLength / 2 + 1), 0.0f);
}

void TuningEstimate::addFrame(const float* re, const float* im)
{
    if (last_ < first_)
        return;
    for (int32_t k = first_ - 1; k <= last_ + 1; ++k)
        power_[size_t(k)] = re[k] * re[k] + im[k] * im[k];
    for (int32_t k = first_; k <= last_; ++k) {
        const float p = power_[size_t(k)];
        if (p < power_[size_t(k - 1)] || p < power_[size_t(k + 1)] || p < minPeakPower)
            continue;
        const double m = double(std::sqrt(p));
        const double weight = m * m;
        weightSum_ += weight;
        cosSum_ += weight * devCos_[size_t(k)];
        sinSum_ += weight * devSin_[size_t(k)];
    }
}

float TuningEstimate::offset() const
{
    if (weightSum_ < minTotalWeight)
        return 0.0f;
    return float(std::atan2(sinSum_, cosSum_) * inverseTwoPi);
}

} // namespace tandro
