/*
 * Builds the tables of a radix-2 FFT and runs the transform in place on separate real and
 * imaginary arrays. A plan must be filled by makeFftPlan first; the transforms only read it, so
 * one plan serves many calls. Input is put into bit-reversed order by swaps, then stages of block
 * length 2, 4, 8 up to the full size each work on the previous stage's output. The stages run in
 * the plan's vector kernel where it has one, otherwise in the scalar loop.
 */
#include "analysis/fft_plan.hpp"

#include <cmath>
#include <utility>

namespace tandro {

bool makeFftPlan(int32_t bits, FftPlan& plan)
{
    // Resetting first empties swapPairs, which is only appended to below, so a plan can be
    // refilled.
    plan = FftPlan();
    if (bits < 1 || bits > 20)
        return false;
    const int32_t size = int32_t(1) << bits;
    plan.size = size;
    plan.bits = bits;
    plan.path = chosenVectorPath();
    plan.bitReverse.resize(size_t(size));
    for (int32_t i = 0; i < size; ++i) {
        int32_t r = 0;
        for (int32_t b = 0; b < bits; ++b)
            if (i & (int32_t(1) << b))
                r |= int32_t(1) << (bits - 1 - b);
        plan.bitReverse[size_t(i)] = r;
        // Taking each pair once matters, as a second swap would undo the first. For 8 points the
        // pairs are (1, 4) and (3, 6); 0, 2, 5 and 7 stay put.
        if (i < r) {
            plan.swapPairs.push_back(i);
            plan.swapPairs.push_back(r);
        }
    }
    const double twoPi = 6.283185307179586;
    plan.cosTable.resize(size_t(size / 2));
    plan.sinTable.resize(size_t(size / 2));
    for (int32_t j = 0; j < size / 2; ++j) {
        const double angle = twoPi * double(j) / double(size);
        plan.cosTable[size_t(j)] = float(std::cos(angle));
        plan.sinTable[size_t(j)] = float(std::sin(angle));
    }
    // Stage tables: half = L / 2 entries per stage, stages laid end to end; offsets
    // 0, 1, 3, 7, ... (half - 1), size - 1 entries in all.
    plan.stageCos.resize(size_t(size - 1));
    plan.stageSin.resize(size_t(size - 1));
    for (int32_t len = 2; len <= size; len *= 2) {
        const int32_t half = len / 2;
        const int32_t stride = size / len;
        for (int32_t k = 0; k < half; ++k) {
            // For 8 points and len 4, half is 2 and stride 2, so slots 1 and 2 take cosTable[0]
            // and cosTable[2].
            plan.stageCos[size_t(half - 1 + k)] = plan.cosTable[size_t(k * stride)];
            plan.stageSin[size_t(half - 1 + k)] = -plan.sinTable[size_t(k * stride)];
        }
    }
    return true;
}

namespace {

void bitReversePermute(const FftPlan& plan, float* re, float* im)
{
    const int32_t* pairs = plan.swapPairs.data();
    const size_t count = plan.swapPairs.size();
    for (size_t p = 0; p < count; p += 2) {
        const int32_t i = pairs[p];
        const int32_t j = pairs[p + 1];
        std::swap(re[i], re[j]);
        std::swap(im[i], im[j]);
    }
}

// One butterfly: p = x[hi] * w; x[hi] = x[lo] - p; x[lo] = x[lo] + p.
inline void butterfly(float* re, float* im, int32_t lo, int32_t hi, float wr, float wi)
{
    // Both inputs are read before any store, because the outputs overwrite the same slots.
    const float xr = re[hi];
    const float xi = im[hi];
    const float pr = xr * wr - xi * wi;
    const float pi = xr * wi + xi * wr;
    const float ur = re[lo];
    const float ui = im[lo];
    re[hi] = ur - pr;
    im[hi] = ui - pi;
    re[lo] = ur + pr;
    im[lo] = ui + pi;
}

void scalarStage(const FftPlan& plan, float* re, float* im, int32_t len)
{
    const int32_t half = len / 2;
    const float* wrs = plan.stageCos.data() + (half - 1);
    const float* wis = plan.stageSin.data() + (half - 1);
    for (int32_t b = 0; b < plan.size; b += len)
        for (int32_t k = 0; k < half; ++k)
            butterfly(re, im, b + k, b + k + half, wrs[k], wis[k]);
}

} // namespace

void forwardTransformScalar(const FftPlan& plan, float* re, float* im)
{
    if (plan.size < 2)
        return;
    bitReversePermute(plan, re, im);
    for (int32_t len = 2; len <= plan.size; len *= 2)
        scalarStage(plan, re, im, len);
}

void forwardTransform(const FftPlan& plan, float* re, float* im)
{
    if (plan.size < 2)
        return;
    bitReversePermute(plan, re, im);
    forwardTransformPermuted(plan, re, im);
}

void forwardTransformPermuted(const FftPlan& plan, float* re, float* im)
{
    const LaneKernels& kernels = laneKernels(plan.path);
    // Even four-float lanes take eight values per step in the first stages, so shorter transforms
    // stay scalar.
    if (plan.size >= 8 && kernels.fftStages != nullptr) {
        kernels.fftStages(plan, re, im);
        return;
    }
    for (int32_t len = 2; len <= plan.size; len *= 2)
        scalarStage(plan, re, im, len);
}

} // namespace tandro
