#include "analysis/fft_plan.hpp"

#include <cmath>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tandro {

bool makeFftPlan(int32_t bits, FftPlan& plan)
{
    plan = FftPlan();
    if (bits < 1 || bits > 20)
        return false;
    const int32_t size = int32_t(1) << bits;
    plan.size = size;
    plan.bits = bits;
    plan.bitReverse.resize(size_t(size));
    for (int32_t i = 0; i < size; ++i) {
        int32_t r = 0;
        for (int32_t b = 0; b < bits; ++b)
            if (i & (int32_t(1) << b))
                r |= int32_t(1) << (bits - 1 - b);
        plan.bitReverse[size_t(i)] = r;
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
            plan.stageCos[size_t(half - 1 + k)] = plan.cosTable[size_t(k * stride)];
            plan.stageSin[size_t(half - 1 + k)] = -plan.sinTable[size_t(k * stride)];
        }
    }
    return true;
}

namespace {

void bitReversePermute(const FftPlan& plan, float* re, float* im)
{
    const int32_t* rev = plan.bitReverse.data();
    for (int32_t i = 0; i < plan.size; ++i) {
        const int32_t j = rev[i];
        if (i < j) {
            std::swap(re[i], re[j]);
            std::swap(im[i], im[j]);
        }
    }
}

// One butterfly: p = x[hi] * w; x[hi] = x[lo] - p; x[lo] = x[lo] + p.
inline void butterfly(float* re, float* im, int32_t lo, int32_t hi, float wr, float wi)
{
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

#if defined(__SSE2__)
// Four butterflies of one block at once; each lane does exactly the scalar operations.
void vectorStage(const FftPlan& plan, float* re, float* im, int32_t len)
{
    const int32_t half = len / 2;
    const float* wrs = plan.stageCos.data() + (half - 1);
    const float* wis = plan.stageSin.data() + (half - 1);
    for (int32_t b = 0; b < plan.size; b += len) {
        float* rl = re + b;
        float* il = im + b;
        float* rh = re + b + half;
        float* ih = im + b + half;
        for (int32_t k = 0; k < half; k += 4) {
            const __m128 wr = _mm_loadu_ps(wrs + k);
            const __m128 wi = _mm_loadu_ps(wis + k);
            const __m128 xr = _mm_loadu_ps(rh + k);
            const __m128 xi = _mm_loadu_ps(ih + k);
            const __m128 pr = _mm_sub_ps(_mm_mul_ps(xr, wr), _mm_mul_ps(xi, wi));
            const __m128 pi = _mm_add_ps(_mm_mul_ps(xr, wi), _mm_mul_ps(xi, wr));
            const __m128 ur = _mm_loadu_ps(rl + k);
            const __m128 ui = _mm_loadu_ps(il + k);
            _mm_storeu_ps(rh + k, _mm_sub_ps(ur, pr));
            _mm_storeu_ps(ih + k, _mm_sub_ps(ui, pi));
            _mm_storeu_ps(rl + k, _mm_add_ps(ur, pr));
            _mm_storeu_ps(il + k, _mm_add_ps(ui, pi));
        }
    }
}
#endif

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
#if defined(__SSE2__)
    if (plan.size < 2)
        return;
    bitReversePermute(plan, re, im);
    for (int32_t len = 2; len <= plan.size; len *= 2) {
        if (len >= 8)
            vectorStage(plan, re, im, len);
        else
            scalarStage(plan, re, im, len);
    }
#else
    forwardTransformScalar(plan, re, im);
#endif
}

} // namespace tandro
