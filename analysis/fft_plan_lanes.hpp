// The FFT's stages on vector lanes, written once over the lane traits of simd_lanes.hpp.
// Included only by the files compiling kernels, after they define TANDRO_LANES_TARGET and
// include simd_lanes.hpp. Every butterfly performs the operations of forwardTransformScalar in
// its order, so every path gives the same bits.
#pragma once

#include "analysis/fft_plan.hpp"

#include <cstdint>
#include <type_traits>

namespace tandro {
namespace {

// One radix-2 butterfly per lane, in the operations of the plain loop in fft_plan.cpp:
// p = x[hi] * w; x[hi] = x[lo] - p; x[lo] = x[lo] + p.
template <class L>
TANDRO_LANES_TARGET inline void butterflyLanes(typename L::F& lo, typename L::F& loIm, typename L::F& hi,
                                               typename L::F& hiIm, typename L::F wr, typename L::F wi)
{
    using F = typename L::F;
    const F pr = L::sub(L::mul(hi, wr), L::mul(hiIm, wi));
    const F pi = L::add(L::mul(hi, wi), L::mul(hiIm, wr));
    hi = L::sub(lo, pr);
    hiIm = L::sub(loIm, pi);
    lo = L::add(lo, pr);
    loIm = L::add(loIm, pi);
}

// Block length 2 (entries 2m low, 2m + 1 high) or 4 (entries 4m, 4m + 1 low, 4m + 2, 4m + 3
// high): each group of four floats holds whole blocks, and every block has the same twiddles,
// so a step takes 2 * width floats apart, runs the butterflies and puts them back.
template <class L, int32_t len>
TANDRO_LANES_TARGET void fftFirstStageLanes(const FftPlan& plan, float* re, float* im)
{
    using F = typename L::F;
    constexpr int32_t w = L::width;
    const float* c = plan.stageCos.data() + (len / 2 - 1);
    const float* s = plan.stageSin.data() + (len / 2 - 1);
    const F wr = len == 2 ? L::set1(c[0]) : L::set2(c[0], c[1]);
    const F wi = len == 2 ? L::set1(s[0]) : L::set2(s[0], s[1]);
    for (int32_t i = 0; i < plan.size; i += 2 * w) {
        F lo, hi, loIm, hiIm;
        if constexpr (len == 2) {
            L::unzipSingles(L::load(re + i), L::load(re + i + w), lo, hi);
            L::unzipSingles(L::load(im + i), L::load(im + i + w), loIm, hiIm);
        } else {
            L::unzipPairs(L::load(re + i), L::load(re + i + w), lo, hi);
            L::unzipPairs(L::load(im + i), L::load(im + i + w), loIm, hiIm);
        }
        butterflyLanes<L>(lo, loIm, hi, hiIm, wr, wi);
        F r0, r1, i0, i1;
        if constexpr (len == 2) {
            L::zipSingles(lo, hi, r0, r1);
            L::zipSingles(loIm, hiIm, i0, i1);
        } else {
            L::zipPairs(lo, hi, r0, r1);
            L::zipPairs(loIm, hiIm, i0, i1);
        }
        L::store(re + i, r0);
        L::store(re + i + w, r1);
        L::store(im + i, i0);
        L::store(im + i + w, i1);
    }
}

// Blocks of `len` points, len / 2 >= width: `width` butterflies of one block at once. A
// shorter block goes to the narrower traits. Kept out of line: inlined into the whole
// transform, its loop bound no longer fits the registers and costs a load per step.
template <class L>
TANDRO_LANES_TARGET __attribute__((noinline)) void fftStageLanes(const FftPlan& plan, float* re, float* im, int32_t len)
{
    using F = typename L::F;
    const int32_t half = len / 2;
    if constexpr (!std::is_same_v<typename L::Narrower, L>) {
        if (half < L::width) {
            fftStageLanes<typename L::Narrower>(plan, re, im, len);
            return;
        }
    }
    const float* wrs = plan.stageCos.data() + (half - 1);
    const float* wis = plan.stageSin.data() + (half - 1);
    for (int32_t b = 0; b < plan.size; b += len) {
        float* rl = re + b;
        float* il = im + b;
        float* rh = re + b + half;
        float* ih = im + b + half;
        for (int32_t k = 0; k < half; k += L::width) {
            F hi = L::load(rh + k);
            F hiIm = L::load(ih + k);
            F lo = L::load(rl + k);
            F loIm = L::load(il + k);
            butterflyLanes<L>(lo, loIm, hi, hiIm, L::load(wrs + k), L::load(wis + k));
            L::store(rh + k, hi);
            L::store(ih + k, hiIm);
            L::store(rl + k, lo);
            L::store(il + k, loIm);
        }
    }
}

// Every stage of a transform of at least 8 points whose input is in bit-reversed order; a
// transform too short for two vectors of L goes to the narrower traits.
template <class L>
TANDRO_LANES_TARGET void fftStagesLanes(const FftPlan& plan, float* re, float* im)
{
    if constexpr (!std::is_same_v<typename L::Narrower, L>) {
        if (plan.size < 2 * L::width) {
            fftStagesLanes<typename L::Narrower>(plan, re, im);
            return;
        }
    }
    fftFirstStageLanes<L, 2>(plan, re, im);
    fftFirstStageLanes<L, 4>(plan, re, im);
    for (int32_t len = 8; len <= plan.size; len *= 2)
        fftStageLanes<L>(plan, re, im, len);
}

} // namespace
} // namespace tandro
