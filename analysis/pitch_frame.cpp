/*
 * Prepares windowed input for the FFT and relates its bins to pitch. The window factors, filled in
 * beforehand, are applied while the samples are scattered to bit-reversed positions, so the
 * transform needs no reordering pass. Band limits are found by exact integer comparison.
 */
#include "analysis/pitch_frame.hpp"

#include <cmath>
#include <cstring>

namespace tandro {

void makePitchWindow(std::vector<float>& factors)
{
    uint32_t bits = 0x3A491623u;
    float step;
    std::memcpy(&step, &bits, sizeof step);
    factors.assign(size_t(pitchFrameLength), 0.0f);
    for (int32_t k = 1; k < pitchFrameLength; ++k)
        factors[size_t(k)] = 1.0f - std::cos(float(k) * step);
}

void loadPitchFrameFromSums(const float* sums, const std::vector<float>& factors,
                            const std::vector<int32_t>& bitReverse, float* re, float* im)
{
    const int32_t* rev = bitReverse.data();
    re[rev[0]] = 0.0f;
    // The 0.25 is two halves: one averages left and right, the other is the Hann factor left out
    // of the window.
    for (int32_t k = 1; k < pitchFrameLength; ++k)
        re[rev[k]] = (sums[k] * factors[size_t(k)]) * 0.25f;
    std::memset(im, 0, sizeof(float) * size_t(pitchFrameLength));
}

double binSemitones(int32_t bin, int32_t sampleRate)
{
    // 1 / (8192 * 440) and 12 / ln 2.
    return std::log(double(bin) * double(sampleRate) * 2.774325284090909e-7) * 17.31234049066756;
}

bool pitchBandBins(int32_t sampleRate, int32_t firstAllowed, int32_t lastAllowed,
                   int64_t bandHigh, int32_t& first, int32_t& last)
{
    first = 0;
    last = -1;
    // At 44100 Hz with keyBandHigh, bins 13 to 388 qualify: 12 * 44100 = 529200 is still below
    // pitchBandLow, 532480.
    for (int32_t k = firstAllowed; k <= lastAllowed; ++k) {
        const int64_t scaled = int64_t(k) * int64_t(sampleRate);
        if (scaled < pitchBandLow || scaled > bandHigh)
            continue;
        if (last < first)
            first = k;
        last = k;
    }
    return last >= first;
}

} // namespace tandro
