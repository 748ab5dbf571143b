// The 8192-point analysis frame shared by the tuning estimator and the key detector:
// the Hann-windowed mono mix of a stretch of the clip, and the pitch of each FFT bin.
#pragma once

#include "loading/decoded_clip.hpp"

#include <cstdint>
#include <vector>

namespace tandro {

constexpr int32_t pitchFrameBits = 13;
constexpr int32_t pitchFrameLength = 8192;
// Band edges as bin index times sample rate (8192 * Hz): 65 Hz, 2000 Hz and 2093 Hz.
constexpr int64_t pitchBandLow = int64_t(pitchFrameLength) * 65;
constexpr int64_t tuningBandHigh = int64_t(pitchFrameLength) * 2000;
constexpr int64_t keyBandHigh = int64_t(pitchFrameLength) * 2093;

// Window factors 1 - cos(k * step) for k = 0..8191 in single precision, step the float
// with bit pattern 3A491623 (2*pi/8191): a Hann window of period 8191, without its 0.5.
void makePitchWindow(std::vector<float>& factors);

// The same frame from the channel sums (left + right) of its 8192 clip frames.
void loadPitchFrameFromSums(const float* sums, const std::vector<float>& factors,
                            const std::vector<int32_t>& bitReverse, float* re, float* im);

// Pitch of bin k relative to A4 = 440 Hz, semitones: 12 * log2(k * sampleRate / (8192 * 440)).
double binSemitones(int32_t bin, int32_t sampleRate);

// First and last bin in [firstAllowed, lastAllowed] whose k * sampleRate lies within
// [pitchBandLow, bandHigh]. Returns false when no bin qualifies.
bool pitchBandBins(int32_t sampleRate, int32_t firstAllowed, int32_t lastAllowed,
                   int64_t bandHigh, int32_t& first, int32_t& last);

} // namespace tandro
