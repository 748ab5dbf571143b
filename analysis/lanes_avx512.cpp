// The lane kernels on 16 lanes in AVX-512 registers. Only the functions marked with the target
// attribute use the wider instructions, so the rest of the program, and any inline function
// this file shares with others, stays runnable on every x86-64. No fused multiply-add is
// enabled: every product is rounded before it is added.
#include "analysis/lane_kernels.hpp"

#if defined(__x86_64__) || defined(__i386__)

// GCC 12's vector headers make deliberately undefined registers that this warning mistakes
// for uninitialised values once the intrinsics are inlined.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#define TANDRO_LANES_TARGET __attribute__((target("avx512f,avx512dq")))

#include "analysis/simd_lanes.hpp"

#include "analysis/fft_plan_lanes.hpp"
#include "analysis/onset_flux_lanes.hpp"
#include "analysis/waveform_overview_lanes.hpp"

namespace tandro {

TANDRO_LANES_TARGET void fftStagesAvx512(const FftPlan& plan, float* re, float* im)
{
    fftStagesLanes<Avx512Lanes>(plan, re, im);
}

TANDRO_LANES_TARGET void extremesAvx512(const float* v, int64_t n, float& lo, float& hi)
{
    extremesLanes<Avx512Lanes>(v, n, lo, hi);
}

TANDRO_LANES_TARGET void computeOnsetFluxAvx512(const OnsetTables& tables, const float* signal,
                                              int64_t count, float* previous, float* flux)
{
    onsetFluxLanes<Avx512Lanes>(tables, signal, count, previous, flux);
}

TANDRO_LANES_TARGET void logFloatsAvx512(const float* x, float* y, int64_t count)
{
    logLanes<Avx512Lanes>(x, y, count);
}

} // namespace tandro

#else

namespace tandro {

void fftStagesAvx512(const FftPlan&, float*, float*) {}
void extremesAvx512(const float*, int64_t, float&, float&) {}
void computeOnsetFluxAvx512(const OnsetTables&, const float*, int64_t, float*, float*) {}
void logFloatsAvx512(const float*, float*, int64_t) {}

} // namespace tandro

#endif
