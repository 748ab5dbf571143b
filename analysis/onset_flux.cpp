#include "analysis/onset_flux.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tandro {

namespace {

float floatFromBits(uint32_t bits)
{
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

} // namespace

// Hann window of period 1023; the angle step is the float with bit pattern 3BC9422C.
void makeOnsetTables(OnsetTables& tables)
{
    makeFftPlan(onsetFrameBits, tables.plan);
    const float angleStep = floatFromBits(0x3BC9422Cu);
    tables.window[0] = 0.0f;
    for (int32_t j = 1; j < onsetFrameLength; ++j)
        tables.window[j] = 0.5f * (1.0f - std::cos(float(j) * angleStep));
    tables.path = chosenVectorPath();
}

namespace {

void computeOnsetFluxBaseline(const OnsetTables& tables, const float* signal, int64_t count,
                              float* previous, float* flux)
{
    const float* window = tables.window;
    const int32_t* reversed = tables.plan.bitReverse.data();
    float re[onsetFrameLength];
    float im[onsetFrameLength];
    // Compressed magnitudes of a batch of frames. Each frame's flux is a chain of dependent
    // additions in bin order; running the chains of several frames side by side keeps that
    // order within each frame while the processor works on them together.
    constexpr int32_t batch = 4;
    float compressed[batch][onsetLastBin + 1];

    for (int64_t t0 = 0; t0 < count; t0 += batch) {
        const int32_t n = int32_t(std::min<int64_t>(batch, count - t0));
        for (int32_t f = 0; f < n; ++f) {
            const float* x = signal + (t0 + f) * onsetHop;
            // Stored straight into bit-reversed order, which saves the exchanges.
            for (int32_t j = 0; j < onsetFrameLength; ++j)
                re[reversed[j]] = x[j] * window[j];
            std::memset(im, 0, sizeof im);
            forwardTransformPermuted(tables.plan, re, im);
            float* a = compressed[f];
            for (int32_t k = onsetFirstBin; k <= onsetLastBin; ++k)
                a[k] = std::sqrt(re[k] * re[k] + im[k] * im[k]);
            for (int32_t k = onsetFirstBin; k <= onsetLastBin; ++k)
                a[k] = std::log(onsetCompression * a[k] + 1.0f);
        }
        float* out = flux + t0;
        if (n == batch) {
            // Branch-free: a bin that does not grow adds and subtracts +0, which leaves the
            // (never negative) flux unchanged, so every frame gets the same bits as the
            // plain "if it grew" loop below.
            float f0 = 0.0f, f1 = 0.0f, f2 = 0.0f, f3 = 0.0f;
            for (int32_t k = onsetFirstBin; k <= onsetLastBin; ++k) {
                const float p = previous[k];
                const float a0 = compressed[0][k];
                const float a1 = compressed[1][k];
                const float a2 = compressed[2][k];
                const float a3 = compressed[3][k];
                f0 = (f0 + (p < a0 ? a0 : 0.0f)) - (p < a0 ? p : 0.0f);
                f1 = (f1 + (a0 < a1 ? a1 : 0.0f)) - (a0 < a1 ? a0 : 0.0f);
                f2 = (f2 + (a1 < a2 ? a2 : 0.0f)) - (a1 < a2 ? a1 : 0.0f);
                f3 = (f3 + (a2 < a3 ? a3 : 0.0f)) - (a2 < a3 ? a2 : 0.0f);
                previous[k] = a3;
            }
            out[0] = f0;
            out[1] = f1;
            out[2] = f2;
            out[3] = f3;
        } else {
            for (int32_t f = 0; f < n; ++f)
                out[f] = 0.0f;
            for (int32_t k = onsetFirstBin; k <= onsetLastBin; ++k) {
                float before = previous[k];
                for (int32_t f = 0; f < n; ++f) {
                    const float a = compressed[f][k];
                    if (before < a)
                        out[f] = (out[f] + a) - before;
                    before = a;
                }
                previous[k] = before;
            }
        }
    }
}

} // namespace

void computeOnsetFlux(const OnsetTables& tables, const float* signal, int64_t count,
                      float* previous, float* flux)
{
    const LaneKernels& kernels = laneKernels(tables.path);
    const int64_t width = kernels.onsetFlux == nullptr ? 1 : kernels.fluxFrames;
    // A wide batch costs about as much whether its lanes are full or not: a tail of fewer
    // than four frames (a short run from a stream, say) is cheaper on the baseline, with
    // the same bits.
    constexpr int64_t fewestFramesForLanes = 4;
    const int64_t tail = count % width;
    const int64_t onLanes = kernels.onsetFlux == nullptr ? 0 : tail < fewestFramesForLanes ? count - tail : count;
    if (onLanes > 0)
        kernels.onsetFlux(tables, signal, onLanes, previous, flux);
    if (onLanes < count)
        computeOnsetFluxBaseline(tables, signal + onLanes * onsetHop, count - onLanes, previous,
                                 flux + onLanes);
}

} // namespace tandro
