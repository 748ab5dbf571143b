// The onset flux with one frame per vector lane, written once for every lane width. Included
// only by the kernel files, each of which defines, before including it:
//   TANDRO_LANES_TARGET  the function attribute naming its instruction set;
//   a struct with the lane operations (width, F, zero, set1, add, sub, mul, sqrt, log,
//   loadFrames, previousFrame, whereGrew, lane, storeLanes), passed as L.
// Each lane performs exactly the operations of the plain loop in onset_flux.cpp, in the same
// order, so every frame gets the same bits whatever the width and wherever a run is split.
#pragma once

#include "analysis/fft_plan.hpp"
#include "analysis/onset_flux.hpp"

#include <cstdint>

namespace tandro {
namespace {

// Radix-2 butterflies on frames side by side: re[j] holds point j of every frame. The same
// butterflies, twiddles and operations as forwardTransformScalar, taken in another order;
// each butterfly reads only values that its stage's earlier butterflies leave untouched,
// so the order among them changes nothing.
template <class L>
TANDRO_LANES_TARGET void transformLanes(const FftPlan& plan, typename L::F* re, typename L::F* im)
{
    using F = typename L::F;
    for (int32_t len = 2; len <= plan.size; len *= 2) {
        const int32_t half = len / 2;
        const float* wrs = plan.stageCos.data() + (half - 1);
        const float* wis = plan.stageSin.data() + (half - 1);
        for (int32_t k = 0; k < half; ++k) {
            const F wr = L::set1(wrs[k]);
            const F wi = L::set1(wis[k]);
            for (int32_t lo = k; lo < plan.size; lo += len) {
                const int32_t hi = lo + half;
                const F xr = re[hi];
                const F xi = im[hi];
                const F pr = L::sub(L::mul(xr, wr), L::mul(xi, wi));
                const F pi = L::add(L::mul(xr, wi), L::mul(xi, wr));
                const F ur = re[lo];
                const F ui = im[lo];
                re[hi] = L::sub(ur, pr);
                im[hi] = L::sub(ui, pi);
                re[lo] = L::add(ur, pr);
                im[lo] = L::add(ui, pi);
            }
        }
    }
}

template <class L>
TANDRO_LANES_TARGET void onsetFluxLanes(const OnsetTables& tables, const float* signal,
                                        int64_t count, float* previous, float* flux)
{
    using F = typename L::F;
    constexpr int32_t width = L::width;
    const float* window = tables.window;
    const int32_t* reversed = tables.plan.bitReverse.data();
    F re[onsetFrameLength];
    F im[onsetFrameLength];
    for (int64_t t0 = 0; t0 < count; t0 += width) {
        const int32_t n = count - t0 < width ? int32_t(count - t0) : width;
        const float* x = signal + t0 * onsetHop;
        for (int32_t j = 0; j < onsetFrameLength; ++j) {
            re[reversed[j]] = L::mul(L::loadFrames(x + j, n), L::set1(window[j]));
            im[j] = L::zero();
        }
        transformLanes<L>(tables.plan, re, im);
        F sum = L::zero();
        for (int32_t k = onsetFirstBin; k <= onsetLastBin; ++k) {
            const F m = L::sqrt(L::add(L::mul(re[k], re[k]), L::mul(im[k], im[k])));
            const F a = L::log(L::add(L::mul(L::set1(onsetCompression), m), L::set1(1.0f)));
            // Lane f compares with lane f - 1; lane 0 with the frame before the run.
            const F p = L::previousFrame(a, previous[k]);
            sum = L::sub(L::add(sum, L::whereGrew(p, a, a)), L::whereGrew(p, a, p));
            previous[k] = L::lane(a, n - 1);
        }
        L::storeLanes(flux + t0, sum, n);
    }
}

// The log lanes alone, for comparing them with std::log.
template <class L>
TANDRO_LANES_TARGET void logLanes(const float* x, float* y, int64_t count)
{
    constexpr int32_t width = L::width;
    int64_t i = 0;
    for (; i + width <= count; i += width)
        L::storeLanes(y + i, L::log(L::loadLanes(x + i, width)), width);
    if (i < count)
        L::storeLanes(y + i, L::log(L::loadLanes(x + i, int32_t(count - i))), int32_t(count - i));
}

} // namespace
} // namespace tandro
