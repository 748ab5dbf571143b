// The onset flux with one frame per vector lane, written once over the lane traits of
// simd_lanes.hpp (the operations the flux needs: sqrt, log, loadColumns, loadLanes, shiftUp,
// whereLess, lane, storeLanes besides the arithmetic). Included only by the files compiling
// kernels, after they define TANDRO_LANES_TARGET and include simd_lanes.hpp.
// Each lane performs exactly the operations of the plain loop in onset_flux.cpp, in the same
// order, so every frame gets the same bits whatever the width and wherever a run is split.
#pragma once

#include "analysis/fft_plan_lanes.hpp"
#include "analysis/onset_flux.hpp"

#include <cstdint>

namespace tandro {
namespace {

// Points whose butterflies run together while they sit in the first-level cache: 32 points
// of 16 lanes are 4 KB of real and imaginary parts.
constexpr int32_t lanesBlockBits = 5;
constexpr int32_t lanesBlock = 1 << lanesBlockBits;
constexpr int32_t lanesBlocks = onsetFrameLength / lanesBlock;
// Point p lives in slot p + p / 32: one spare slot after every block, so that the 32 points
// of a column (32 apart) fall in different cache sets instead of fighting over two.
constexpr int32_t lanesRowStride = lanesBlock + 1;
constexpr int32_t lanesSlots = lanesBlocks * lanesRowStride;

// Loads the frames' windowed samples in bit-reversed order into re and zeros into im, and
// runs the 1024-point transform on every lane. The butterflies, twiddles and operations are
// those of forwardTransformScalar; only the order among butterflies changes, and every
// butterfly still reads what the previous stage wrote into its two points and nothing else,
// so each value is the same. Stages 2..32 only combine points of one block of 32
// consecutive points, and the later stages only points 32 apart (a column), so they run
// block by block, then column by column: the lanes pass through the cache twice, not ten
// times.
template <class L>
TANDRO_LANES_TARGET void spectraLanes(const OnsetTables& tables, const float* x, int32_t n,
                                      typename L::F* re, typename L::F* im)
{
    using F = typename L::F;
    const FftPlan& plan = tables.plan;
    const int32_t* reversed = plan.bitReverse.data();
    const float* cosines = plan.stageCos.data();
    const float* sines = plan.stageSin.data();
    // Windowed samples, stored straight into bit-reversed order.
    for (int32_t j0 = 0; j0 < onsetFrameLength; j0 += L::width) {
        F column[L::width];
        L::loadColumns(x + j0, onsetHop, n, column);
        for (int32_t c = 0; c < L::width; ++c) {
            const int32_t j = j0 + c;
            const int32_t p = reversed[j];
            const int32_t slot = p + (p >> lanesBlockBits);
            re[slot] = L::mul(column[c], L::set1(tables.window[j]));
            im[slot] = L::zero();
        }
    }
    for (int32_t block = 0; block < lanesBlocks; ++block) {
        F* r = re + block * lanesRowStride;
        F* i = im + block * lanesRowStride;
        for (int32_t len = 2; len <= lanesBlock; len *= 2) {
            const int32_t half = len / 2;
            for (int32_t k = 0; k < half; ++k) {
                const F wr = L::set1(cosines[half - 1 + k]);
                const F wi = L::set1(sines[half - 1 + k]);
                for (int32_t lo = k; lo < lanesBlock; lo += len)
                    butterflyLanes<L>(r[lo], i[lo], r[lo + half], i[lo + half], wr, wi);
            }
        }
    }
    for (int32_t column = 0; column < lanesBlock; ++column) {
        // Point column + 32 m sits at r[m * lanesRowStride].
        F* r = re + column;
        F* i = im + column;
        for (int32_t len = 2 * lanesBlock; len <= onsetFrameLength; len *= 2) {
            const int32_t half = len / 2;
            const int32_t rowsHalf = half / lanesBlock;
            const int32_t rowsLen = len / lanesBlock;
            for (int32_t row = 0; row < rowsHalf; ++row) {
                const int32_t k = column + row * lanesBlock;
                const F wr = L::set1(cosines[half - 1 + k]);
                const F wi = L::set1(sines[half - 1 + k]);
                for (int32_t lo = row; lo < lanesBlocks; lo += rowsLen) {
                    const int32_t a = lo * lanesRowStride;
                    const int32_t b = (lo + rowsHalf) * lanesRowStride;
                    butterflyLanes<L>(r[a], i[a], r[b], i[b], wr, wi);
                }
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
    F re[lanesSlots];
    F im[lanesSlots];
    for (int64_t t0 = 0; t0 < count; t0 += width) {
        const int32_t n = count - t0 < width ? int32_t(count - t0) : width;
        spectraLanes<L>(tables, signal + t0 * onsetHop, n, re, im);
        F sum = L::zero();
        for (int32_t k = onsetFirstBin; k <= onsetLastBin; ++k) {
            const int32_t s = k + (k >> lanesBlockBits);
            const F m = L::sqrt(L::add(L::mul(re[s], re[s]), L::mul(im[s], im[s])));
            const F a = L::log(L::add(L::mul(L::set1(onsetCompression), m), L::set1(1.0f)));
            // Lane f compares with lane f - 1; lane 0 with the frame before the run.
            const F p = L::shiftUp(a, previous[k]);
            sum = L::sub(L::add(sum, L::whereLess(p, a, a)), L::whereLess(p, a, p));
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
