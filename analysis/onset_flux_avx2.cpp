// The onset flux on 8 frames at a time in AVX2 registers. Only the functions marked with the
// target attribute use the wider instructions, so the rest of the program, and any inline
// function this file shares with others, stays runnable on every x86-64. No fused
// multiply-add is enabled: every product is rounded before it is added.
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

#define TANDRO_LANES_TARGET __attribute__((target("avx2")))
#define TANDRO_LANE_OP __attribute__((target("avx2"), always_inline)) static inline

namespace tandro {
namespace {

struct Avx2Lanes {
    static constexpr int32_t width = 8;
    using F = __m256;

    TANDRO_LANE_OP F zero() { return _mm256_setzero_ps(); }
    TANDRO_LANE_OP F set1(float v) { return _mm256_set1_ps(v); }
    TANDRO_LANE_OP F add(F a, F b) { return _mm256_add_ps(a, b); }
    TANDRO_LANE_OP F sub(F a, F b) { return _mm256_sub_ps(a, b); }
    TANDRO_LANE_OP F mul(F a, F b) { return _mm256_mul_ps(a, b); }
    TANDRO_LANE_OP F sqrt(F a) { return _mm256_sqrt_ps(a); }

    // All bits set in lanes 0 .. n - 1.
    TANDRO_LANE_OP __m256i firstLanes(int32_t n)
    {
        return _mm256_cmpgt_epi32(_mm256_set1_epi32(n), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    }

    // column[c], lane f: x[f * onsetHop + c], for c < 8; frames from n on read nothing and
    // hold zero. Eight row loads and a transpose, cheaper than a gather per column.
    TANDRO_LANE_OP void loadFrameColumns(const float* x, int32_t n, F* column)
    {
        F t[width];
        for (int32_t f = 0; f < width; f += 2) {
            const F r0 = f < n ? _mm256_loadu_ps(x + f * onsetHop) : zero();
            const F r1 = f + 1 < n ? _mm256_loadu_ps(x + (f + 1) * onsetHop) : zero();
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

    TANDRO_LANE_OP F loadLanes(const float* x, int32_t n) { return _mm256_maskload_ps(x, firstLanes(n)); }
    TANDRO_LANE_OP void storeLanes(float* y, F v, int32_t n) { _mm256_maskstore_ps(y, firstLanes(n), v); }

    // Lane 0: before; lane f: a[f - 1].
    TANDRO_LANE_OP F previousFrame(F a, float before)
    {
        const F shifted = _mm256_permutevar8x32_ps(a, _mm256_setr_epi32(0, 0, 1, 2, 3, 4, 5, 6));
        return _mm256_blend_ps(shifted, set1(before), 1);
    }

    // v where p < a, +0 elsewhere.
    TANDRO_LANE_OP F whereGrew(F p, F a, F v) { return _mm256_and_ps(_mm256_cmp_ps(p, a, _CMP_LT_OQ), v); }

    TANDRO_LANE_OP float lane(F a, int32_t i)
    {
        return _mm256_cvtss_f32(_mm256_permutevar8x32_ps(a, _mm256_set1_epi32(i)));
    }

    // Four lanes of the log in double: z the reduced argument, i the table index, k the
    // exponent.
    TANDRO_LANE_OP __m128 logQuarter(__m128 z, __m128i i, __m128i k)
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

    TANDRO_LANE_OP F log(F x)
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

} // namespace
} // namespace tandro

#include "analysis/onset_flux_lanes.hpp"

namespace tandro {

TANDRO_LANES_TARGET void computeOnsetFluxAvx2(const OnsetTables& tables, const float* signal,
                                              int64_t count, float* previous, float* flux)
{
    onsetFluxLanes<Avx2Lanes>(tables, signal, count, previous, flux);
}

TANDRO_LANES_TARGET void logFloatsAvx2(const float* x, float* y, int64_t count)
{
    logLanes<Avx2Lanes>(x, y, count);
}

} // namespace tandro

#else

namespace tandro {

void computeOnsetFluxAvx2(const OnsetTables&, const float*, int64_t, float*, float*) {}
void logFloatsAvx2(const float*, float*, int64_t) {}

} // namespace tandro

#endif
