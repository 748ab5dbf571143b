// The lane kernels on 4 lanes in SSE2 registers, which every x86-64 has: the baseline path.
#include "analysis/lane_kernels.hpp"

#if defined(__SSE2__)

#define TANDRO_LANES_TARGET

#include "analysis/simd_lanes.hpp"

#include "analysis/fft_plan_lanes.hpp"
#include "analysis/waveform_overview_lanes.hpp"

namespace tandro {

void fftStagesSse2(const FftPlan& plan, float* re, float* im)
{
    fftStagesLanes<Sse2Lanes>(plan, re, im);
}

void extremesSse2(const float* v, int64_t n, float& lo, float& hi)
{
    extremesLanes<Sse2Lanes>(v, n, lo, hi);
}

} // namespace tandro

#endif
