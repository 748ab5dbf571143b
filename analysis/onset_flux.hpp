// The per-frame work of the onset envelope: windowed 1024-point spectra of the 11025 Hz mono
// signal, log-compressed magnitudes, and the flux from one frame to the next. Kept apart from
// how the signal is produced, so that a whole clip or a stream of blocks gives the same values.
#pragma once

#include "analysis/fft_plan.hpp"
#include "analysis/vector_path.hpp"

#include <cstdint>

namespace tandro {

constexpr int32_t onsetFrameBits = 10;
constexpr int32_t onsetFrameLength = 1024;  // samples of the 11025 Hz signal per frame
constexpr int32_t onsetHop = 128;           // samples between frame starts
constexpr int32_t onsetFirstBin = 1;        // the DC bin stays out of the flux
constexpr int32_t onsetLastBin = 511;       // bins 1..511 enter the flux
constexpr float onsetCompression = 12.0f;   // magnitudes enter the flux as log(12 * m + 1)

// Tables made once per analysis: the FFT plan, the Hann window and the instruction set the
// frames run on (chosenVectorPath(); a test or benchmark may set another available one).
struct OnsetTables {
    FftPlan plan;
    float window[onsetFrameLength];
    VectorPath path = VectorPath::Baseline;
};

void makeOnsetTables(OnsetTables& tables);

// Spectral flux of `count` consecutive frames: frame i reads signal[i * onsetHop] up to
// signal[i * onsetHop + onsetFrameLength - 1] and its flux goes to flux[i]. `previous`
// (onsetLastBin + 1 floats) holds the compressed magnitudes of the frame before the first,
// all zero before a clip's first frame, and receives those of the last frame. Splitting a
// run of frames into several calls gives the same values bit for bit, on every path; runs of
// a multiple of 16 frames keep every lane of the widest path busy.
void computeOnsetFlux(const OnsetTables& tables, const float* signal, int64_t count,
                      float* previous, float* flux);

} // namespace tandro
