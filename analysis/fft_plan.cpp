#include "analysis/fft_plan.hpp"

#include <cmath>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TANDRO_WIDE_STAGES 1
// Only the functions so marked use the wider instructions; they run when the plan's path
// says the processor has them.
#define TANDRO_TARGET_AVX2 __attribute__((target("avx2")))
#define TANDRO_TARGET_AVX512 __attribute__((target("avx512f,avx512dq")))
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
    plan.path = chosenVectorPath();
    plan.bitReverse.resize(size_t(size));
    for (int32_t i = 0; i < size; ++i) {
        int32_t r = 0;
        for (int32_t b = 0; b < bits; ++b)
            if (i & (int32_t(1) << b))
                r |= int32_t(1) << (bits - 1 - b);
        plan.bitReverse[size_t(i)] = r;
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
// p = x * w; lo' = lo + p; hi' = lo - p, lane by lane, in the scalar order of operations.
inline void vectorButterfly(__m128& lo, __m128& loIm, __m128& hi, __m128& hiIm, __m128 wr, __m128 wi)
{
    const __m128 pr = _mm_sub_ps(_mm_mul_ps(hi, wr), _mm_mul_ps(hiIm, wi));
    const __m128 pi = _mm_add_ps(_mm_mul_ps(hi, wi), _mm_mul_ps(hiIm, wr));
    hi = _mm_sub_ps(lo, pr);
    hiIm = _mm_sub_ps(loIm, pi);
    lo = _mm_add_ps(lo, pr);
    loIm = _mm_add_ps(loIm, pi);
}

// Block length 2: four blocks per step. Entries 2m are the low halves, 2m + 1 the high.
void vectorStage2(const FftPlan& plan, float* re, float* im)
{
    const __m128 wr = _mm_set1_ps(plan.stageCos[0]);
    const __m128 wi = _mm_set1_ps(plan.stageSin[0]);
    for (int32_t i = 0; i < plan.size; i += 8) {
        const __m128 r0 = _mm_loadu_ps(re + i);
        const __m128 r1 = _mm_loadu_ps(re + i + 4);
        const __m128 i0 = _mm_loadu_ps(im + i);
        const __m128 i1 = _mm_loadu_ps(im + i + 4);
        __m128 lo = _mm_shuffle_ps(r0, r1, _MM_SHUFFLE(2, 0, 2, 0));
        __m128 hi = _mm_shuffle_ps(r0, r1, _MM_SHUFFLE(3, 1, 3, 1));
        __m128 loIm = _mm_shuffle_ps(i0, i1, _MM_SHUFFLE(2, 0, 2, 0));
        __m128 hiIm = _mm_shuffle_ps(i0, i1, _MM_SHUFFLE(3, 1, 3, 1));
        vectorButterfly(lo, loIm, hi, hiIm, wr, wi);
        _mm_storeu_ps(re + i, _mm_unpacklo_ps(lo, hi));
        _mm_storeu_ps(re + i + 4, _mm_unpackhi_ps(lo, hi));
        _mm_storeu_ps(im + i, _mm_unpacklo_ps(loIm, hiIm));
        _mm_storeu_ps(im + i + 4, _mm_unpackhi_ps(loIm, hiIm));
    }
}

// Block length 4: two blocks per step, entries 4m, 4m + 1 low and 4m + 2, 4m + 3 high.
void vectorStage4(const FftPlan& plan, float* re, float* im)
{
    const float* c = plan.stageCos.data() + 1;
    const float* s = plan.stageSin.data() + 1;
    const __m128 wr = _mm_setr_ps(c[0], c[1], c[0], c[1]);
    const __m128 wi = _mm_setr_ps(s[0], s[1], s[0], s[1]);
    for (int32_t i = 0; i < plan.size; i += 8) {
        const __m128 r0 = _mm_loadu_ps(re + i);
        const __m128 r1 = _mm_loadu_ps(re + i + 4);
        const __m128 i0 = _mm_loadu_ps(im + i);
        const __m128 i1 = _mm_loadu_ps(im + i + 4);
        __m128 lo = _mm_shuffle_ps(r0, r1, _MM_SHUFFLE(1, 0, 1, 0));
        __m128 hi = _mm_shuffle_ps(r0, r1, _MM_SHUFFLE(3, 2, 3, 2));
        __m128 loIm = _mm_shuffle_ps(i0, i1, _MM_SHUFFLE(1, 0, 1, 0));
        __m128 hiIm = _mm_shuffle_ps(i0, i1, _MM_SHUFFLE(3, 2, 3, 2));
        vectorButterfly(lo, loIm, hi, hiIm, wr, wi);
        _mm_storeu_ps(re + i, _mm_shuffle_ps(lo, hi, _MM_SHUFFLE(1, 0, 1, 0)));
        _mm_storeu_ps(re + i + 4, _mm_shuffle_ps(lo, hi, _MM_SHUFFLE(3, 2, 3, 2)));
        _mm_storeu_ps(im + i, _mm_shuffle_ps(loIm, hiIm, _MM_SHUFFLE(1, 0, 1, 0)));
        _mm_storeu_ps(im + i + 4, _mm_shuffle_ps(loIm, hiIm, _MM_SHUFFLE(3, 2, 3, 2)));
    }
}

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
            __m128 hi = _mm_loadu_ps(rh + k);
            __m128 hiIm = _mm_loadu_ps(ih + k);
            __m128 lo = _mm_loadu_ps(rl + k);
            __m128 loIm = _mm_loadu_ps(il + k);
            vectorButterfly(lo, loIm, hi, hiIm, _mm_loadu_ps(wrs + k), _mm_loadu_ps(wis + k));
            _mm_storeu_ps(rh + k, hi);
            _mm_storeu_ps(ih + k, hiIm);
            _mm_storeu_ps(rl + k, lo);
            _mm_storeu_ps(il + k, loIm);
        }
    }
}
#endif

#if defined(TANDRO_WIDE_STAGES)
// Eight butterflies of one block at once (blocks of 16 points and more), in the scalar order
// of operations lane by lane.
TANDRO_TARGET_AVX2 void vectorStageAvx2(const FftPlan& plan, float* re, float* im, int32_t len)
{
    const int32_t half = len / 2;
    const float* wrs = plan.stageCos.data() + (half - 1);
    const float* wis = plan.stageSin.data() + (half - 1);
    for (int32_t b = 0; b < plan.size; b += len) {
        float* rl = re + b;
        float* il = im + b;
        float* rh = re + b + half;
        float* ih = im + b + half;
        for (int32_t k = 0; k < half; k += 8) {
            const __m256 wr = _mm256_loadu_ps(wrs + k);
            const __m256 wi = _mm256_loadu_ps(wis + k);
            const __m256 hi = _mm256_loadu_ps(rh + k);
            const __m256 hiIm = _mm256_loadu_ps(ih + k);
            const __m256 pr = _mm256_sub_ps(_mm256_mul_ps(hi, wr), _mm256_mul_ps(hiIm, wi));
            const __m256 pi = _mm256_add_ps(_mm256_mul_ps(hi, wi), _mm256_mul_ps(hiIm, wr));
            const __m256 lo = _mm256_loadu_ps(rl + k);
            const __m256 loIm = _mm256_loadu_ps(il + k);
            _mm256_storeu_ps(rh + k, _mm256_sub_ps(lo, pr));
            _mm256_storeu_ps(ih + k, _mm256_sub_ps(loIm, pi));
            _mm256_storeu_ps(rl + k, _mm256_add_ps(lo, pr));
            _mm256_storeu_ps(il + k, _mm256_add_ps(loIm, pi));
        }
    }
}

// Sixteen butterflies of one block at once (blocks of 32 points and more).
TANDRO_TARGET_AVX512 void vectorStageAvx512(const FftPlan& plan, float* re, float* im, int32_t len)
{
    const int32_t half = len / 2;
    const float* wrs = plan.stageCos.data() + (half - 1);
    const float* wis = plan.stageSin.data() + (half - 1);
    for (int32_t b = 0; b < plan.size; b += len) {
        float* rl = re + b;
        float* il = im + b;
        float* rh = re + b + half;
        float* ih = im + b + half;
        for (int32_t k = 0; k < half; k += 16) {
            const __m512 wr = _mm512_loadu_ps(wrs + k);
            const __m512 wi = _mm512_loadu_ps(wis + k);
            const __m512 hi = _mm512_loadu_ps(rh + k);
            const __m512 hiIm = _mm512_loadu_ps(ih + k);
            const __m512 pr = _mm512_sub_ps(_mm512_mul_ps(hi, wr), _mm512_mul_ps(hiIm, wi));
            const __m512 pi = _mm512_add_ps(_mm512_mul_ps(hi, wi), _mm512_mul_ps(hiIm, wr));
            const __m512 lo = _mm512_loadu_ps(rl + k);
            const __m512 loIm = _mm512_loadu_ps(il + k);
            _mm512_storeu_ps(rh + k, _mm512_sub_ps(lo, pr));
            _mm512_storeu_ps(ih + k, _mm512_sub_ps(loIm, pi));
            _mm512_storeu_ps(rl + k, _mm512_add_ps(lo, pr));
            _mm512_storeu_ps(il + k, _mm512_add_ps(loIm, pi));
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
    if (plan.size < 2)
        return;
    bitReversePermute(plan, re, im);
    forwardTransformPermuted(plan, re, im);
}

void forwardTransformPermuted(const FftPlan& plan, float* re, float* im)
{
#if defined(__SSE2__)
    if (plan.size >= 8) {
        vectorStage2(plan, re, im);
        vectorStage4(plan, re, im);
#if defined(TANDRO_WIDE_STAGES)
        const bool avx512 = plan.path == VectorPath::Avx512 && vectorPathAvailable(VectorPath::Avx512);
        const bool avx2 = plan.path != VectorPath::Baseline && vectorPathAvailable(VectorPath::Avx2);
        for (int32_t len = 8; len <= plan.size; len *= 2) {
            if (avx512 && len >= 32)
                vectorStageAvx512(plan, re, im, len);
            else if (avx2 && len >= 16)
                vectorStageAvx2(plan, re, im, len);
            else
                vectorStage(plan, re, im, len);
        }
#else
        for (int32_t len = 8; len <= plan.size; len *= 2)
            vectorStage(plan, re, im, len);
#endif
        return;
    }
#endif
    for (int32_t len = 2; len <= plan.size; len *= 2)
        scalarStage(plan, re, im, len);
}

} // namespace tandro
