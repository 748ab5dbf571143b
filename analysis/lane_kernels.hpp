// Each vector path's own entry points to the kernels written over the lane traits
// (simd_lanes.hpp), one file compiling them per instruction set. The analysis reaches them
// through laneKernels (vector_path.hpp); a test calls one directly to compare it with the
// plain code, and only when vectorPathAvailable says its instruction set is there.
#pragma once

#include "analysis/fft_plan.hpp"
#include "analysis/onset_flux.hpp"

#include <cstdint>

namespace tandro {

// Every stage of a transform of at least 8 points whose input is in bit-reversed order, on
// 4 (SSE2), 8 (AVX2) or 16 (AVX-512) lanes where the stage is long enough for them.
void fftStagesSse2(const FftPlan& plan, float* re, float* im);
void fftStagesAvx2(const FftPlan& plan, float* re, float* im);
void fftStagesAvx512(const FftPlan& plan, float* re, float* im);

// Lowers `lo` and raises `hi` to the extremes of values [v, v + n); NaNs are skipped.
void extremesSse2(const float* v, int64_t n, float& lo, float& hi);
void extremesAvx2(const float* v, int64_t n, float& lo, float& hi);
void extremesAvx512(const float* v, int64_t n, float& lo, float& hi);

// computeOnsetFlux with 8 (AVX2) or 16 (AVX-512) frames at a time.
void computeOnsetFluxAvx2(const OnsetTables& tables, const float* signal, int64_t count,
                          float* previous, float* flux);
void computeOnsetFluxAvx512(const OnsetTables& tables, const float* signal, int64_t count,
                            float* previous, float* flux);

// y[i] = log(x[i]) as the flux kernels compute it: the float std::log gives, for any input.
void logFloatsAvx2(const float* x, float* y, int64_t count);
void logFloatsAvx512(const float* x, float* y, int64_t count);

} // namespace tandro
