// Lane traits: the vector operations the analysis kernels are written in, one struct per
// instruction set, so that a kernel is written once as a template over the traits and compiled
// once per width (lanes_sse2.cpp, lanes_avx2.cpp, lanes_avx512.cpp).
//
// Every operation is one IEEE operation per lane, rounded as the plain float code rounds it, so
// a kernel that performs a plain loop's operations in the plain loop's order gets its bits on
// every width. Each struct's operations carry their own instruction set's target attribute and
// are always inlined; a kernel template therefore carries the attribute of the file compiling
// it, TANDRO_LANES_TARGET, which that file defines before including any kernel header. A
// narrower struct's operations inline into a wider kernel (the wider instruction sets include
// the narrower ones), which lets a kernel hand a stage too short for its own lanes to the
// narrower traits named by Narrower.
//
// Operations (F is the vector of `width` floats):
//   zero, set1(v), set2(a, b) (a, b, a, b, ...), load(p), store(p, v), loadLanes(p, n) and
//   storeLanes(p, v, n) (lanes 0 .. n - 1 only), add, sub, mul, sqrt,
//   min(a, b) = a < b ? a : b and max(a, b) = a > b ? a : b (b where either is NaN),
//   lane(a, i), shiftUp(a, first) (lane 0: first, lane f: a[f - 1]),
//   whereLess(p, a, v) (v where p < a, +0 elsewhere),
//   unzipSingles / zipSingles and unzipPairs / zipPairs (the FFT's first two stages: within each
//   group of four floats, the even and odd entries, or the first and second pairs, apart and
//   back), loadColumns (a transpose of rows `stride` apart) and log (std::log's float, in
//   double lanes).
// The SSE2 lanes have what the FFT and the overview use; the onset flux runs on the wide
// lanes only (its baseline is a plain loop), so the operations only it uses are theirs alone.
#pragma once

#include "analysis/float_log_table.hpp"

#include <cmath>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TANDRO_HAS_WIDE_LANES 1
#endif

namespace tandro {
namespace {

#if defined(__SSE2__)

#define TANDRO_LANE_OP_SSE2 __attribute__((always_inline)) static inline

// 4 lanes; SSE2 is part of every x86-64, so these need no target attribute.
struct Sse2Lanes {
    static constexpr int32_t width = 4;
    using F = __m128;
    using Narrower = Sse2Lanes; // none narrower

    TANDRO_LANE_OP_SSE2 F zero() { return _mm_setzero_ps(); }
    TANDRO_LANE_OP_SSE2 F set1(float v) { return _mm_set1_ps(v); }
    TANDRO_LANE_OP_SSE2 F set2(float a, float b) { return _mm_setr_ps(a, b, a, b); }
    TANDRO_LANE_OP_SSE2 F load(const float* p) { return _mm_loadu_ps(p); }
    TANDRO_LANE_OP_SSE2 void store(float* p, F v) { _mm_storeu_ps(p, v); }
    TANDRO_LANE_OP_SSE2 F add(F a, F b) { return _mm_add_ps(a, b); }
    TANDRO_LANE_OP_SSE2 F sub(F a, F b) { return _mm_sub_ps(a, b); }
    TANDRO_LANE_OP_SSE2 F mul(F a, F b) { return _mm_mul_ps(a, b); }
    TANDRO_LANE_OP_SSE2 F min(F a, F b) { return _mm_min_ps(a, b); }
    TANDRO_LANE_OP_SSE2 F max(F a, F b) { return _mm_max_ps(a, b); }

    TANDRO_LANE_OP_SSE2 void unzipSingles(F a, F b, F& even, F& odd)
    {
        even = _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
        odd = _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
    }
    TANDRO_LANE_OP_SSE2 void zipSingles(F even, F odd, F& a, F& b)
    {
        a = _mm_unpacklo_ps(even, odd);
        b = _mm_unpackhi_ps(even, odd);
    }
    TANDRO_LANE_OP_SSE2 void unzipPairs(F a, F b, F& first, F& second)
    {
        first = _mm_shuffle_ps(a, b, _MM_SHUFFLE(1, 0, 1, 0));
        second = _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 2, 3, 2));
    }
    TANDRO_LANE_OP_SSE2 void zipPairs(F first, F second, F& a, F& b)
    {
        a = _mm_shuffle_ps(first, second, _MM_SHUFFLE(1, 0, 1, 0));
        b = _mm_shuffle_ps(first, second, _MM_SHUFFLE(3, 2, 3, 2));
    }
};

#endif

#if defined(TANDRO_HAS_WIDE_LANES)

#define TANDRO_LANE_OP_AVX2 __attribute__((target("avx2"), always_inline)) static inline
#define TANDRO_LANE_OP_AVX512 __attribute__((target("avx512f,avx512dq"), always_inline)) static inline

// 8 lanes. The shuffles of the FFT's first stages work within each 128-bit half, as the
// instructions do, so the groups of four stay where SSE2 has them.
struct Avx2Lanes {
    static constexpr int32_t width = 8;
    using F = __m256;
    using Narrower = Sse2Lanes;

    TANDRO_LANE_OP_AVX2 F zero() { return _mm256_setzero_ps(); }
    TANDRO_LANE_OP_AVX2 F set1(float v) { return _mm256_set1_ps(v); }
    TANDRO_LANE_OP_AVX2 F set2(float a, float b) { return _mm256_setr_ps(a, b, a, b, a, b, a, b); }
    TANDRO_LANE_OP_AVX2 F load(const float* p) { return _mm256_loadu_ps(p); }
    TANDRO_LANE_OP_AVX2 void store(float* p, F v) { _mm256_storeu_ps(p, v); }
    TANDRO_LANE_OP_AVX2 F add(F a, F b) { return _mm256_add_ps(a, b); }
    TANDRO_LANE_OP_AVX2 F sub(F a, F b) { return _mm256_sub_ps(a, b); }
    TANDRO_LANE_OP_AVX2 F mul(F a, F b) { return _mm256_mul_ps(a, b); }
    TANDRO_LANE_OP_AVX2 F sqrt(F a) { return _mm256_sqrt_ps(a); }
    TANDRO_LANE_OP_AVX2 F min(F a, F b) { return _mm256_min_ps(a, b); }
    TANDRO_LANE_OP_AVX2 F max(F a, F b) { return _mm256_max_ps(a, b); }

    TANDRO_LANE_OP_AVX2 void unzipSingles(F a, F b, F& even, F& odd)
    {
        even = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
        odd = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
    }
    TANDRO_LANE_OP_AVX2 void zipSingles(F even, F odd, F& a, F& b)
    {
        a = _mm256_unpacklo_ps(even, odd);
        b = _mm256_unpackhi_ps(even, odd);
    }
    TANDRO_LANE_OP_AVX2 void unzipPairs(F a, F b, F& first, F& second)
    {
        first = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(1, 0, 1, 0));
        second = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(3, 2, 3, 2));
    }
    TANDRO_LANE_OP_AVX2 void zipPairs(F first, F second, F& a, F& b)
    {
        a = _mm256_shuffle_ps(first, second, _MM_SHUFFLE(1, 0, 1, 0));
        b = _mm256_shuffle_ps(first, second, _MM_SHUFFLE(3, 2, 3, 2));
    }

    // All bits set in lanes 0 .. n - 1.
    TANDRO_LANE_OP_AVX2 __m256i firstLanes(int32_t n)
    {
        return _mm256_cmpgt_epi32(_mm256_set1_epi32(n), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    }

    // column[c], lane f: x[f * stride + c], for c < 8; lanes from n on read nothing and hold
    // zero. Eight row loads and a transpose, cheaper than a gather per column.
    TANDRO_LANE_OP_AVX2 void loadColumns(const float* x, int32_t stride, int32_t n, F* column)
    {
        F t[width];
        for (int32_t f = 0; f < width; f += 2) {
            const F r0 = f < n ? _mm256_loadu_ps(x + f * stride) : zero();
            const F r1 = f + 1 < n ? _mm256_loadu_ps(x + (f + 1) * stride) : zero();
            t[f] = _mm256_unpacklo_ps(r0, r1);
            t[f + 1] = _mm256_unpackhi_ps(r0, r1);
        }
        // u[4g + i], 128-bit half k: rows 4g .. 4g + 3 of column 4k + i.
        F u[width];
        for (int32_t g = 0; g < width; g += 4) {
            u[g] = _mm256_shuffle_ps(t[g], t[g + 2], 0x44);
            u[g + 1] = _mm256_shuffle_ps(t[g], t[g + 2], 0xEE);
            u[g + 2] = _mm256_shuffle_ps(t[g + 1], t[g + 3], 0x44);
            u[g + 3] = _mm256_shuffle_ps(t[g + 1], t[g + 3], 0xEE);
        }
        for (int32_t i = 0; i < 4; ++i) {
            column[i] = _mm256_permute2f128_ps(u[i], u[4 + i], 0x20);
            column[4 + i] = _mm256_permute2f128_ps(u[i], u[4 + i], 0x31);
        }
    }

    TANDRO_LANE_OP_AVX2 F loadLanes(const float* x, int32_t n) { return _mm256_maskload_ps(x, firstLanes(n)); }
    TANDRO_LANE_OP_AVX2 void storeLanes(float* y, F v, int32_t n) { _mm256_maskstore_ps(y, firstLanes(n), v); }

    TANDRO_LANE_OP_AVX2 F shiftUp(F a, float first)
    {
        const F shifted = _mm256_permutevar8x32_ps(a, _mm256_setr_epi32(0, 0, 1, 2, 3, 4, 5, 6));
        return _mm256_blend_ps(shifted, set1(first), 1);
    }

    TANDRO_LANE_OP_AVX2 F whereLess(F p, F a, F v) { return _mm256_and_ps(_mm256_cmp_ps(p, a, _CMP_LT_OQ), v); }

    TANDRO_LANE_OP_AVX2 float lane(F a, int32_t i)
    {
        return _mm256_cvtss_f32(_mm256_permutevar8x32_ps(a, _mm256_set1_epi32(i)));
    }

    // Four lanes of the log in double: z the reduced argument, i the table index, k the
    // exponent.
    TANDRO_LANE_OP_AVX2 __m128 logQuarter(__m128 z, __m128i i, __m128i k)
    {
        const __m256d invc = _mm256_i32gather_pd(floatLogInverseCentre, i, 8);
        const __m256d logc = _mm256_i32gather_pd(floatLogCentre, i, 8);
        const __m256d r = _mm256_sub_pd(_mm256_mul_pd(_mm256_cvtps_pd(z), invc), _mm256_set1_pd(1.0));
        const __m256d y0 =
            _mm256_add_pd(logc, _mm256_mul_pd(_mm256_cvtepi32_pd(k), _mm256_set1_pd(floatLogLn2)));
        const __m256d r2 = _mm256_mul_pd(r, r);
        __m256d y = _mm256_add_pd(_mm256_mul_pd(_mm256_set1_pd(floatLogA3), r), _mm256_set1_pd(floatLogA2));
        y = _mm256_add_pd(_mm256_mul_pd(_mm256_set1_pd(floatLogA4), r2), y);
        y = _mm256_add_pd(_mm256_mul_pd(y, r2), _mm256_add_pd(y0, r));
        return _mm256_cvtpd_ps(y);
    }

    TANDRO_LANE_OP_AVX2 F log(F x)
    {
        const __m256i ix = _mm256_castps_si256(x);
        const __m256i tmp = _mm256_sub_epi32(ix, _mm256_set1_epi32(int32_t(floatLogOffset)));
        const __m256i i = _mm256_and_si256(_mm256_srli_epi32(tmp, 23 - floatLogTableBits),
                                           _mm256_set1_epi32(floatLogTableSize - 1));
        const __m256i k = _mm256_srai_epi32(tmp, 23);
        const __m256i iz = _mm256_sub_epi32(ix, _mm256_and_si256(tmp, _mm256_set1_epi32(int32_t(0xff800000u))));
        const __m128 low = logQuarter(_mm256_castps256_ps128(_mm256_castsi256_ps(iz)),
                                      _mm256_castsi256_si128(i), _mm256_castsi256_si128(k));
        const __m128 high = logQuarter(_mm_castsi128_ps(_mm256_extracti128_si256(iz, 1)),
                                       _mm256_extracti128_si256(i, 1), _mm256_extracti128_si256(k, 1));
        F y = _mm256_insertf128_ps(_mm256_castps128_ps256(low), high, 1);
        // Positive normal floats as signed integers: 0x00800000 .. 0x7f7fffff. The others
        // (zero, negative, subnormal, infinite, NaN) never reach the flux, whose inputs are
        // at least 1, but get the library's answer all the same.
        const __m256i normal = _mm256_and_si256(_mm256_cmpgt_epi32(ix, _mm256_set1_epi32(0x007fffff)),
                                                _mm256_cmpgt_epi32(_mm256_set1_epi32(0x7f800000), ix));
        const int special = ~_mm256_movemask_ps(_mm256_castsi256_ps(normal)) & 0xff;
        if (special != 0) {
            alignas(32) float in[width];
            alignas(32) float out[width];
            _mm256_store_ps(in, x);
            _mm256_store_ps(out, y);
            for (int32_t l = 0; l < width; ++l)
                if (special & (1 << l))
                    out[l] = std::log(in[l]);
            y = _mm256_load_ps(out);
        }
        return y;
    }
};

// 16 lanes (AVX-512 F and DQ).
struct Avx512Lanes {
    static constexpr int32_t width = 16;
    using F = __m512;
    using Narrower = Avx2Lanes;

    TANDRO_LANE_OP_AVX512 F zero() { return _mm512_setzero_ps(); }
    TANDRO_LANE_OP_AVX512 F set1(float v) { return _mm512_set1_ps(v); }
    TANDRO_LANE_OP_AVX512 F set2(float a, float b) { return _mm512_setr4_ps(a, b, a, b); }
    TANDRO_LANE_OP_AVX512 F load(const float* p) { return _mm512_loadu_ps(p); }
    TANDRO_LANE_OP_AVX512 void store(float* p, F v) { _mm512_storeu_ps(p, v); }
    TANDRO_LANE_OP_AVX512 F add(F a, F b) { return _mm512_add_ps(a, b); }
    TANDRO_LANE_OP_AVX512 F sub(F a, F b) { return _mm512_sub_ps(a, b); }
    TANDRO_LANE_OP_AVX512 F mul(F a, F b) { return _mm512_mul_ps(a, b); }
    TANDRO_LANE_OP_AVX512 F sqrt(F a) { return _mm512_sqrt_ps(a); }
    TANDRO_LANE_OP_AVX512 F min(F a, F b) { return _mm512_min_ps(a, b); }
    TANDRO_LANE_OP_AVX512 F max(F a, F b) { return _mm512_max_ps(a, b); }

    TANDRO_LANE_OP_AVX512 void unzipSingles(F a, F b, F& even, F& odd)
    {
        even = _mm512_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
        odd = _mm512_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
    }
    TANDRO_LANE_OP_AVX512 void zipSingles(F even, F odd, F& a, F& b)
    {
        a = _mm512_unpacklo_ps(even, odd);
        b = _mm512_unpackhi_ps(even, odd);
    }
    TANDRO_LANE_OP_AVX512 void unzipPairs(F a, F b, F& first, F& second)
    {
        first = _mm512_shuffle_ps(a, b, _MM_SHUFFLE(1, 0, 1, 0));
        second = _mm512_shuffle_ps(a, b, _MM_SHUFFLE(3, 2, 3, 2));
    }
    TANDRO_LANE_OP_AVX512 void zipPairs(F first, F second, F& a, F& b)
    {
        a = _mm512_shuffle_ps(first, second, _MM_SHUFFLE(1, 0, 1, 0));
        b = _mm512_shuffle_ps(first, second, _MM_SHUFFLE(3, 2, 3, 2));
    }

    TANDRO_LANE_OP_AVX512 __mmask16 firstLanes(int32_t n) { return __mmask16((1u << n) - 1u); }

    // column[c], lane f: x[f * stride + c], for c < 16; lanes from n on read nothing and hold
    // zero. Sixteen row loads and a transpose, cheaper than a gather per column.
    TANDRO_LANE_OP_AVX512 void loadColumns(const float* x, int32_t stride, int32_t n, F* column)
    {
        F t[width];
        for (int32_t f = 0; f < width; f += 2) {
            const F r0 = f < n ? _mm512_loadu_ps(x + f * stride) : zero();
            const F r1 = f + 1 < n ? _mm512_loadu_ps(x + (f + 1) * stride) : zero();
            t[f] = _mm512_unpacklo_ps(r0, r1);
            t[f + 1] = _mm512_unpackhi_ps(r0, r1);
        }
        // u[4g + i], 128-bit block k: rows 4g .. 4g + 3 of column 4k + i.
        F u[width];
        for (int32_t g = 0; g < width; g += 4) {
            u[g] = _mm512_shuffle_ps(t[g], t[g + 2], 0x44);
            u[g + 1] = _mm512_shuffle_ps(t[g], t[g + 2], 0xEE);
            u[g + 2] = _mm512_shuffle_ps(t[g + 1], t[g + 3], 0x44);
            u[g + 3] = _mm512_shuffle_ps(t[g + 1], t[g + 3], 0xEE);
        }
        for (int32_t i = 0; i < 4; ++i) {
            const F even0 = _mm512_shuffle_f32x4(u[i], u[4 + i], 0x88);
            const F odd0 = _mm512_shuffle_f32x4(u[i], u[4 + i], 0xDD);
            const F even1 = _mm512_shuffle_f32x4(u[8 + i], u[12 + i], 0x88);
            const F odd1 = _mm512_shuffle_f32x4(u[8 + i], u[12 + i], 0xDD);
            column[i] = _mm512_shuffle_f32x4(even0, even1, 0x88);
            column[4 + i] = _mm512_shuffle_f32x4(odd0, odd1, 0x88);
            column[8 + i] = _mm512_shuffle_f32x4(even0, even1, 0xDD);
            column[12 + i] = _mm512_shuffle_f32x4(odd0, odd1, 0xDD);
        }
    }

    TANDRO_LANE_OP_AVX512 F loadLanes(const float* x, int32_t n) { return _mm512_maskz_loadu_ps(firstLanes(n), x); }
    TANDRO_LANE_OP_AVX512 void storeLanes(float* y, F v, int32_t n) { _mm512_mask_storeu_ps(y, firstLanes(n), v); }

    TANDRO_LANE_OP_AVX512 F shiftUp(F a, float first)
    {
        return _mm512_castsi512_ps(
            _mm512_alignr_epi32(_mm512_castps_si512(a), _mm512_castps_si512(set1(first)), 15));
    }

    TANDRO_LANE_OP_AVX512 F whereLess(F p, F a, F v) { return _mm512_maskz_mov_ps(_mm512_cmp_ps_mask(p, a, _CMP_LT_OQ), v); }

    TANDRO_LANE_OP_AVX512 float lane(F a, int32_t i)
    {
        return _mm512_cvtss_f32(_mm512_permutexvar_ps(_mm512_set1_epi32(i), a));
    }

    // Eight lanes of the log in double: z the reduced argument, i the table index, k the
    // exponent.
    TANDRO_LANE_OP_AVX512 __m256 logHalf(__m256 z, __m256i i, __m256i k)
    {
        const __m512i index = _mm512_cvtepi32_epi64(i);
        const __m512d invc = _mm512_permutex2var_pd(_mm512_load_pd(floatLogInverseCentre), index,
                                                    _mm512_load_pd(floatLogInverseCentre + 8));
        const __m512d logc = _mm512_permutex2var_pd(_mm512_load_pd(floatLogCentre), index,
                                                    _mm512_load_pd(floatLogCentre + 8));
        const __m512d r = _mm512_sub_pd(_mm512_mul_pd(_mm512_cvtps_pd(z), invc), _mm512_set1_pd(1.0));
        const __m512d y0 =
            _mm512_add_pd(logc, _mm512_mul_pd(_mm512_cvtepi32_pd(k), _mm512_set1_pd(floatLogLn2)));
        const __m512d r2 = _mm512_mul_pd(r, r);
        __m512d y = _mm512_add_pd(_mm512_mul_pd(_mm512_set1_pd(floatLogA3), r), _mm512_set1_pd(floatLogA2));
        y = _mm512_add_pd(_mm512_mul_pd(_mm512_set1_pd(floatLogA4), r2), y);
        y = _mm512_add_pd(_mm512_mul_pd(y, r2), _mm512_add_pd(y0, r));
        return _mm512_cvtpd_ps(y);
    }

    TANDRO_LANE_OP_AVX512 F log(F x)
    {
        const __m512i ix = _mm512_castps_si512(x);
        const __m512i tmp = _mm512_sub_epi32(ix, _mm512_set1_epi32(int32_t(floatLogOffset)));
        const __m512i i = _mm512_and_si512(_mm512_srli_epi32(tmp, 23 - floatLogTableBits),
                                           _mm512_set1_epi32(floatLogTableSize - 1));
        const __m512i k = _mm512_srai_epi32(tmp, 23);
        const __m512i iz = _mm512_sub_epi32(ix, _mm512_and_si512(tmp, _mm512_set1_epi32(int32_t(0xff800000u))));
        const __m256 low = logHalf(_mm512_castps512_ps256(_mm512_castsi512_ps(iz)),
                                   _mm512_castsi512_si256(i), _mm512_castsi512_si256(k));
        const __m256 high = logHalf(_mm256_castsi256_ps(_mm512_extracti64x4_epi64(iz, 1)),
                                    _mm512_extracti64x4_epi64(i, 1), _mm512_extracti64x4_epi64(k, 1));
        F y = _mm512_insertf32x8(_mm512_castps256_ps512(low), high, 1);
        // Zero, negative, subnormal, infinite and NaN lanes: never in the flux, whose inputs
        // are at least 1, but given the library's answer all the same.
        const __mmask16 special = _mm512_cmpge_epu32_mask(_mm512_sub_epi32(ix, _mm512_set1_epi32(0x00800000)),
                                                          _mm512_set1_epi32(0x7f000000));
        if (special != 0) {
            alignas(64) float in[width];
            alignas(64) float out[width];
            _mm512_store_ps(in, x);
            _mm512_store_ps(out, y);
            for (int32_t l = 0; l < width; ++l)
                if (special & (1u << l))
                    out[l] = std::log(in[l]);
            y = _mm512_load_ps(out);
        }
        return y;
    }
};

#endif

} // namespace
} // namespace tandro
