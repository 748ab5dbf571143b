// The onset flux on 16 frames at a time in AVX-512 registers. Only the functions marked with
// the target attribute use the wider instructions, so the rest of the program, and any
// inline function this file shares with others, stays runnable on every x86-64.
#include "analysis/onset_flux_kernels.hpp"

#if defined(__x86_64__) || defined(__i386__)

#include "analysis/float_log_table.hpp"

// GCC 12's vector headers make deliberately undefined registers that this warning mistakes
// for uninitialised values once the intrinsics are inlined.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <cmath>
#include <immintrin.h>

#define TANDRO_LANES_TARGET __attribute__((target("avx512f,avx512dq")))
#define TANDRO_LANE_OP __attribute__((target("avx512f,avx512dq"), always_inline)) static inline

namespace tandro {
namespace {

struct Avx512Lanes {
    static constexpr int32_t width = 16;
    using F = __m512;

    TANDRO_LANE_OP F zero() { return _mm512_setzero_ps(); }
    TANDRO_LANE_OP F set1(float v) { return _mm512_set1_ps(v); }
    TANDRO_LANE_OP F add(F a, F b) { return _mm512_add_ps(a, b); }
    TANDRO_LANE_OP F sub(F a, F b) { return _mm512_sub_ps(a, b); }
    TANDRO_LANE_OP F mul(F a, F b) { return _mm512_mul_ps(a, b); }
    TANDRO_LANE_OP F sqrt(F a) { return _mm512_sqrt_ps(a); }

    TANDRO_LANE_OP __mmask16 firstLanes(int32_t n) { return __mmask16((1u << n) - 1u); }

    // column[c], lane f: x[f * onsetHop + c], for c < 16; frames from n on read nothing and
    // hold zero. Sixteen row loads and a transpose, cheaper than a gather per column.
    TANDRO_LANE_OP void loadFrameColumns(const float* x, int32_t n, F* column)
    {
        F t[width];
        for (int32_t f = 0; f < width; f += 2) {
            const F r0 = f < n ? _mm512_loadu_ps(x + f * onsetHop) : zero();
            const F r1 = f + 1 < n ? _mm512_loadu_ps(x + (f + 1) * onsetHop) : zero();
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

    TANDRO_LANE_OP F loadLanes(const float* x, int32_t n) { return _mm512_maskz_loadu_ps(firstLanes(n), x); }
    TANDRO_LANE_OP void storeLanes(float* y, F v, int32_t n) { _mm512_mask_storeu_ps(y, firstLanes(n), v); }

    // Lane 0: before; lane f: a[f - 1].
    TANDRO_LANE_OP F previousFrame(F a, float before)
    {
        return _mm512_castsi512_ps(
            _mm512_alignr_epi32(_mm512_castps_si512(a), _mm512_castps_si512(set1(before)), 15));
    }

    // v where p < a, +0 elsewhere.
    TANDRO_LANE_OP F whereGrew(F p, F a, F v) { return _mm512_maskz_mov_ps(_mm512_cmp_ps_mask(p, a, _CMP_LT_OQ), v); }

    TANDRO_LANE_OP float lane(F a, int32_t i)
    {
        return _mm512_cvtss_f32(_mm512_permutexvar_ps(_mm512_set1_epi32(i), a));
    }

    // Eight lanes of the log in double: z the reduced argument, i the table index, k the
    // exponent.
    TANDRO_LANE_OP __m256 logHalf(__m256 z, __m256i i, __m256i k)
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

    TANDRO_LANE_OP F log(F x)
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

} // namespace
} // namespace tandro

#include "analysis/onset_flux_lanes.hpp"

namespace tandro {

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

void computeOnsetFluxAvx512(const OnsetTables&, const float*, int64_t, float*, float*) {}
void logFloatsAvx512(const float*, float*, int64_t) {}

} // namespace tandro

#endif
