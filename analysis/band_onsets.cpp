#include "analysis/band_onsets.hpp"

#include <algorithm>
#include <cmath>

namespace tandro {

namespace {

// Below this the low band holds the kick and the bass; between the mid band's edges the snare's
// body and the claps, with little of the hats' hiss.
constexpr double lowCornerHz = 150.0;
constexpr double midLowHz = 200.0;
constexpr double midHighHz = 2500.0;
constexpr double highCornerHz = 5000.0;
// About the onset envelope's hop (128 samples at 11025 Hz).
constexpr double hopSec = 128.0 / 11025.0;
// Energies enter as log(1 + compression * e): quiet hits still count, loud ones do not swamp.
constexpr double compression = 1e4;
constexpr double pi = 3.14159265358979323846;

} // namespace

void BandOnsets::begin(int32_t sampleRate)
{
    *this = BandOnsets{};
    if (sampleRate <= 0)
        return;
    const double fs = double(sampleRate);
    // Second-order Butterworth sections (bilinear): low-pass for the low band; for the mid band
    // a fourth-order high-pass (two sections) and a second-order low-pass.
    const auto section = [fs](double cornerHz, bool highPass) {
        const double w = 2.0 * pi * cornerHz / fs;
        const double alpha = std::sin(w) / (2.0 * std::sqrt(0.5));
        const double c = std::cos(w);
        const double a0 = 1.0 + alpha;
        Biquad q;
        q.b0 = (highPass ? (1.0 + c) : (1.0 - c)) / 2.0 / a0;
        q.b1 = (highPass ? -(1.0 + c) : (1.0 - c)) / a0;
        q.b2 = q.b0;
        q.a1 = -2.0 * c / a0;
        q.a2 = (1.0 - alpha) / a0;
        return q;
    };
    lowPass_ = section(lowCornerHz, false);
    midHigh1_ = section(midLowHz, true);
    midHigh2_ = section(midLowHz, true);
    midLow_ = section(midHighHz, false);
    // Above the highest corner a rate allows, the high band stays empty.
    if (highCornerHz < 0.45 * fs)
        highPass_ = section(highCornerHz, true);
    hop_ = std::max<int64_t>(1, int64_t(std::lround(hopSec * fs)));
    limit_ = int64_t(bandOnsetsLongestSec * fs);
    rate_ = fs / double(hop_);
    const size_t values = size_t(limit_ / hop_ + 1);
    low_.reserve(values);
    mid_.reserve(values);
    high_.reserve(values);
}

void BandOnsets::push(const float* sums, int64_t count, int64_t clipFrame)
{
    if (hop_ == 0 || clipFrame != received_)
        return;
    const int64_t take = std::min(count, limit_ - received_);
    for (int64_t i = 0; i < take; ++i) {
        const double x = double(sums[i]);
        const double l = lowPass_.run(x);
        const double m = midLow_.run(midHigh2_.run(midHigh1_.run(x)));
        const double h = highPass_.run(x);
        lowEnergy_ += l * l;
        midEnergy_ += m * m;
        highEnergy_ += h * h;
        if (++inHop_ == hop_) {
            const double lowLevel = std::log1p(compression * lowEnergy_ / double(hop_));
            const double midLevel = std::log1p(compression * midEnergy_ / double(hop_));
            const double highLevel = std::log1p(compression * highEnergy_ / double(hop_));
            // Before the clip is silence: a loop's first hit grows from it.
            low_.push_back(float(std::max(0.0, lowLevel - lastLow_)));
            mid_.push_back(float(std::max(0.0, midLevel - lastMid_)));
            high_.push_back(float(std::max(0.0, highLevel - lastHigh_)));
            lastLow_ = lowLevel;
            lastMid_ = midLevel;
            lastHigh_ = highLevel;
            lowEnergy_ = 0.0;
            midEnergy_ = 0.0;
            highEnergy_ = 0.0;
            inHop_ = 0;
        }
    }
    received_ += std::max<int64_t>(0, take);
}

} // namespace tandro
