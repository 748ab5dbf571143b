#include "analysis/key_detector.hpp"

#include "analysis/fft_plan.hpp"
#include "analysis/key_profiles.hpp"
#include "analysis/pitch_frame.hpp"
#include "analysis/tuning_estimator.hpp"

#include <cmath>
#include <vector>

namespace tandro {

namespace {

// Short clips: a frame every 4096 frames (half a frame's length, so frames overlap by half).
constexpr int32_t shortClipHop = 4096;
// From 901 * 4096 frames on (about 84 s at 44.1 kHz) a 4096 hop would need more than
// about 900 frames, so the hop widens.
constexpr int32_t wideHopFromFrames = 901 * shortClipHop; // 3690496
// A wide hop is 2 * trunc(frameCount / 1800): about 900 frames for any long clip.
constexpr int32_t framesPerHalfHop = 1800;
// Bins 2..4094: below bin 2 is DC leakage, above 4094 the peak test has no right neighbour.
constexpr int32_t firstBin = 2;
constexpr int32_t lastBin = 4094;
// Peaks quieter than this (magnitude, single precision) are noise.
constexpr float minPeakMagnitude = 1e-5f;
// A frame whose summed peak power is at most this is silence and is not counted.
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

KeyChroma::KeyChroma(int32_t sampleRate) : sampleRate_(sampleRate)
{
    if (pitchBandBins(sampleRate, firstBin, lastBin, keyBandHigh, first_, last_))
        magnitude_.assign(static_cast<size_t>(pitchFrameLength / 2 + 1), 0.0f);
}

void KeyChroma::framePeaks(const float* re, const float* im, std::vector<KeyPeak>& peaks)
{
    peaks.clear();
    if (!hasBand())
        return;
    for (int32_t k = first_ - 1; k <= last_ + 1; ++k)
        magnitude_[size_t(k)] = std::sqrt(re[k] * re[k] + im[k] * im[k]);
    for (int32_t k = first_; k <= last_; ++k) {
        const float m = magnitude_[size_t(k)];
        if (m < magnitude_[size_t(k - 1)] || m < magnitude_[size_t(k + 1)] || m < minPeakMagnitude)
            continue;
        peaks.push_back(KeyPeak { k, double(m) * double(m) });
    }
}

void KeyChroma::setTuning(float tuning)
{
    if (!hasBand())
        return;
    const double noteOffset = 69.0 - double(tuning);
    // Pitch class of each bin in the band; fixed for the clip once the tuning is known.
    pitchClass_.assign(static_cast<size_t>(last_ + 1), 0);
    for (int32_t k = first_; k <= last_; ++k) {
        const double note = binSemitones(k, sampleRate_) + noteOffset;
        int64_t pc = roundHalfAway(note) % 12;
        if (pc < 0)
            pc += 12;
        pitchClass_[size_t(k)] = int32_t(pc);
    }
}

void KeyChroma::addFrame(const std::vector<KeyPeak>& peaks)
{
    double frameChroma[12] = {};
    double framePower = 0.0;
    for (const KeyPeak& peak : peaks) {
        frameChroma[pitchClass_[size_t(peak.bin)]] += peak.power;
        framePower += peak.power;
    }
    if (framePower > minFramePower) {
        for (int j = 0; j < 12; ++j)
            chroma_[j] += frameChroma[j] / framePower;
        ++counted_;
    }
}

void KeyChroma::result(int32_t& root, int32_t& mode, float& confidence) const
{
    root = 0;
    mode = 0;
    confidence = 0.0f;
    if (counted_ < 1)
        return;
    double meanChroma[12];
    for (int j = 0; j < 12; ++j)
        meanChroma[j] = chroma_[j] / double(counted_);
    matchKeyProfiles(meanChroma, root, mode, confidence);
}

} // namespace tandro
