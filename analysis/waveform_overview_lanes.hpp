// The overview's column extremes on vector lanes, written once over the lane traits of
// simd_lanes.hpp. Included only by the files compiling kernels, after they define
// TANDRO_LANES_TARGET and include simd_lanes.hpp.
#pragma once

#include <cstdint>

namespace tandro {
namespace {

// Lowers `lo` and raises `hi` to the extremes of values [v, v + n); a NaN is skipped. The
// extremes are the same in whatever order the values are compared, so lanes may take them
// apart (only which of two equal zeros is kept can differ). min(value, extreme) is
// value < extreme ? value : extreme, the plain loop's own choice: a NaN value gives the
// extreme. Four vectors of each, so that no compare waits for the one before it.
template <class L>
TANDRO_LANES_TARGET void extremesLanes(const float* v, int64_t n, float& lo, float& hi)
{
    using F = typename L::F;
    constexpr int32_t w = L::width;
    int64_t i = 0;
    if (n >= 8 * w) {
        F lo0 = L::set1(lo);
        F lo1 = lo0;
        F lo2 = lo0;
        F lo3 = lo0;
        F hi0 = L::set1(hi);
        F hi1 = hi0;
        F hi2 = hi0;
        F hi3 = hi0;
        for (; i + 4 * w <= n; i += 4 * w) {
            const F a = L::load(v + i);
            const F b = L::load(v + i + w);
            const F c = L::load(v + i + 2 * w);
            const F d = L::load(v + i + 3 * w);
            lo0 = L::min(a, lo0);
            lo1 = L::min(b, lo1);
            lo2 = L::min(c, lo2);
            lo3 = L::min(d, lo3);
            hi0 = L::max(a, hi0);
            hi1 = L::max(b, hi1);
            hi2 = L::max(c, hi2);
            hi3 = L::max(d, hi3);
        }
        float lows[w];
        float highs[w];
        L::store(lows, L::min(L::min(lo0, lo1), L::min(lo2, lo3)));
        L::store(highs, L::max(L::max(hi0, hi1), L::max(hi2, hi3)));
        for (int32_t k = 0; k < w; ++k) {
            lo = lows[k] < lo ? lows[k] : lo;
            hi = highs[k] > hi ? highs[k] : hi;
        }
    }
    for (; i < n; ++i) {
        lo = v[i] < lo ? v[i] : lo;
        hi = v[i] > hi ? v[i] : hi;
    }
}

} // namespace
} // namespace tandro
