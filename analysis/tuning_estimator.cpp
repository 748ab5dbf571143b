#include "analysis/tuning_estimator.hpp"

#include "analysis/fft_plan.hpp"
#include "analysis/pitch_frame.hpp"

#include <cmath>
#include <vector>

namespace tandro {

namespace {

constexpr int32_t hop = 4096;
constexpr int32_t maxFrames = 220;
constexpr int32_t firstBin = 3;
constexpr int32_t lastBin = 4094;
constexpr float minPeakPower = 9.999999e-11f;
constexpr double minTotalWeight = 1e-6;
constexpr double twoPi = 6.283185307179586;
constexpr double inverseTwoPi = 0.15915494309189535;

} // namespace

float estimateTuning(const DecodedClip& clip)
{
    if (clip.frameCount <= pitchFrameLength - 1 || clip.sampleRate <= 0)
        return 0.0f;
    if (clip.samples.size() < size_t(clip.frameCount) * 2)
        return 0.0f;
    int32_t first = 0;
    int32_t last = -1;
    if (!pitchBandBins(clip.sampleRate, firstBin, lastBin, tuningBandHigh, first, last))
        return 0.0f;

    // The deviation of each bin from its nearest semitone depends on the bin only.
    std::vector<double> devCos(static_cast<size_t>(last + 1), 0.0);
    std::vector<double> devSin(static_cast<size_t>(last + 1), 0.0);
    for (int32_t k = first; k <= last; ++k) {
        const double v = binSemitones(k, clip.sampleRate);
        const double note = std::floor(v + 69.5);
        const double d = (v + 69.0) - note;
        devCos[size_t(k)] = std::cos(twoPi * d);
        devSin[size_t(k)] = std::sin(twoPi * d);
    }

    FftPlan plan;
    makeFftPlan(pitchFrameBits, plan);
    std::vector<float> window;
    makePitchWindow(window);
    std::vector<float> re(static_cast<size_t>(pitchFrameLength));
    std::vector<float> im(static_cast<size_t>(pitchFrameLength));
    std::vector<float> power(static_cast<size_t>(pitchFrameLength / 2 + 1));

    double weightSum = 0.0;
    double cosSum = 0.0;
    double sinSum = 0.0;
    int32_t frames = 0;
    for (int64_t s = 0; s + pitchFrameLength <= clip.frameCount && frames < maxFrames;
         s += hop, ++frames) {
        loadPitchFrame(clip, s, window, plan.bitReverse, re.data(), im.data());
        forwardTransformPermuted(plan, re.data(), im.data());
        for (int32_t k = first - 1; k <= last + 1; ++k)
            power[size_t(k)] = re[size_t(k)] * re[size_t(k)] + im[size_t(k)] * im[size_t(k)];
        for (int32_t k = first; k <= last; ++k) {
            const float p = power[size_t(k)];
            if (p < power[size_t(k - 1)] || p < power[size_t(k + 1)] || p < minPeakPower)
                continue;
            const double m = double(std::sqrt(p));
            const double weight = m * m;
            weightSum += weight;
            cosSum += weight * devCos[size_t(k)];
            sinSum += weight * devSin[size_t(k)];
        }
    }
    if (weightSum < minTotalWeight)
        return 0.0f;
    return float(std::atan2(sinSum, cosSum) * inverseTwoPi);
}

} // namespace tandro
