#include "analysis/key_detector.hpp"

#include "analysis/fft_plan.hpp"
#include "analysis/key_profiles.hpp"
#include "analysis/pitch_frame.hpp"
#include "analysis/tuning_estimator.hpp"

#include <cmath>
#include <vector>

namespace tandro {

namespace {

constexpr int32_t shortClipHop = 4096;
constexpr int32_t wideHopFromFrames = 3690496;
constexpr int32_t framesPerHalfHop = 1800;
constexpr int32_t firstBin = 2;
constexpr int32_t lastBin = 4094;
constexpr float minPeakMagnitude = 1e-5f;
constexpr double minFramePower = 1e-9;

// Nearest integer, halves away from zero.
int64_t roundHalfAway(double x)
{
    return int64_t(x + std::copysign(0.49999999999999994, x));
}

} // namespace

int32_t keyFrameHop(int32_t frameCount)
{
    if (frameCount < wideHopFromFrames)
        return shortClipHop;
    return 2 * (frameCount / framesPerHalfHop);
}

void detectKey(const DecodedClip& clip, int32_t& root, int32_t& mode, float& confidence)
{
    root = 0;
    mode = 0;
    confidence = 0.0f;
    if (clip.frameCount <= pitchFrameLength - 1 || clip.sampleRate <= 0)
        return;
    if (clip.samples.size() < size_t(clip.frameCount) * 2)
        return;

    const double noteOffset = 69.0 - double(estimateTuning(clip));
    int32_t first = 0;
    int32_t last = -1;
    if (!pitchBandBins(clip.sampleRate, firstBin, lastBin, keyBandHigh, first, last))
        return;

    // Pitch class of each bin in the band; fixed for the clip once the tuning is known.
    std::vector<int32_t> pitchClass(static_cast<size_t>(last + 1), 0);
    for (int32_t k = first; k <= last; ++k) {
        const double note = binSemitones(k, clip.sampleRate) + noteOffset;
        int64_t pc = roundHalfAway(note) % 12;
        if (pc < 0)
            pc += 12;
        pitchClass[size_t(k)] = int32_t(pc);
    }

    FftPlan plan;
    makeFftPlan(pitchFrameBits, plan);
    std::vector<float> window;
    makePitchWindow(window);
    std::vector<float> re(static_cast<size_t>(pitchFrameLength));
    std::vector<float> im(static_cast<size_t>(pitchFrameLength));
    std::vector<float> magnitude(static_cast<size_t>(pitchFrameLength / 2 + 1));

    double chroma[12] = {};
    int64_t counted = 0;
    const int64_t hop = keyFrameHop(clip.frameCount);
    for (int64_t s = 0; s + pitchFrameLength <= clip.frameCount; s += hop) {
        loadPitchFrame(clip, s, window, plan.bitReverse, re.data(), im.data());
        forwardTransformPermuted(plan, re.data(), im.data());
        for (int32_t k = first - 1; k <= last + 1; ++k)
            magnitude[size_t(k)] =
                std::sqrt(re[size_t(k)] * re[size_t(k)] + im[size_t(k)] * im[size_t(k)]);
        double frameChroma[12] = {};
        double framePower = 0.0;
        for (int32_t k = first; k <= last; ++k) {
            const float m = magnitude[size_t(k)];
            if (m < magnitude[size_t(k - 1)] || m < magnitude[size_t(k + 1)] || m < minPeakMagnitude)
                continue;
            const double p = double(m) * double(m);
            frameChroma[pitchClass[size_t(k)]] += p;
            framePower += p;
        }
        if (framePower > minFramePower) {
            for (int j = 0; j < 12; ++j)
                chroma[j] += frameChroma[j] / framePower;
            ++counted;
        }
    }
    if (counted < 1)
        return;
    double meanChroma[12];
    for (int j = 0; j < 12; ++j)
        meanChroma[j] = chroma[j] / double(counted);
    matchKeyProfiles(meanChroma, root, mode, confidence);
}

} // namespace tandro
