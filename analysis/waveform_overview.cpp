#include "analysis/waveform_overview.hpp"

#include <algorithm>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TANDRO_WIDE_EXTREMES 1
#endif

namespace tandro {

namespace {

constexpr float noLow = std::numeric_limits<float>::infinity();
constexpr float noHigh = -std::numeric_limits<float>::infinity();
// Frames per column stay below 2^40: far beyond any clip the loaders take.
constexpr int32_t maxShift = 40;

// Lowers `lo` and raises `hi` to the extremes of values [v, v + n); a NaN is skipped. The
// extremes are the same in whatever order the values are compared, so lanes may take them
// apart (only which of two equal zeros is kept can differ).
void takeExtremes(const float* v, int64_t n, float& lo, float& hi)
{
    int64_t i = 0;
#if defined(__SSE2__)
    if (n >= 32) {
        // minps(a, b) is a < b ? a : b, the scalar loop's own choice: a NaN in a gives b. Four
        // registers of each, so that no compare waits for the one before it.
        __m128 lo0 = _mm_set1_ps(lo);
        __m128 lo1 = lo0;
        __m128 lo2 = lo0;
        __m128 lo3 = lo0;
        __m128 hi0 = _mm_set1_ps(hi);
        __m128 hi1 = hi0;
        __m128 hi2 = hi0;
        __m128 hi3 = hi0;
        for (; i + 16 <= n; i += 16) {
            const __m128 a = _mm_loadu_ps(v + i);
            const __m128 b = _mm_loadu_ps(v + i + 4);
            const __m128 c = _mm_loadu_ps(v + i + 8);
            const __m128 d = _mm_loadu_ps(v + i + 12);
            lo0 = _mm_min_ps(a, lo0);
            lo1 = _mm_min_ps(b, lo1);
            lo2 = _mm_min_ps(c, lo2);
            lo3 = _mm_min_ps(d, lo3);
            hi0 = _mm_max_ps(a, hi0);
            hi1 = _mm_max_ps(b, hi1);
            hi2 = _mm_max_ps(c, hi2);
            hi3 = _mm_max_ps(d, hi3);
        }
        alignas(16) float lows[4];
        alignas(16) float highs[4];
        _mm_store_ps(lows, _mm_min_ps(_mm_min_ps(lo0, lo1), _mm_min_ps(lo2, lo3)));
        _mm_store_ps(highs, _mm_max_ps(_mm_max_ps(hi0, hi1), _mm_max_ps(hi2, hi3)));
        for (int32_t k = 0; k < 4; ++k) {
            lo = lows[k] < lo ? lows[k] : lo;
            hi = highs[k] > hi ? highs[k] : hi;
        }
    }
#endif
    for (; i < n; ++i) {
        lo = v[i] < lo ? v[i] : lo;
        hi = v[i] > hi ? v[i] : hi;
    }
}

#if defined(TANDRO_WIDE_EXTREMES)
// takeExtremes on 8 lanes, for processors with AVX2.
__attribute__((target("avx2"))) void takeExtremesAvx2(const float* v, int64_t n, float& lo, float& hi)
{
    int64_t i = 0;
    if (n >= 64) {
        __m256 lo0 = _mm256_set1_ps(lo);
        __m256 lo1 = lo0;
        __m256 lo2 = lo0;
        __m256 lo3 = lo0;
        __m256 hi0 = _mm256_set1_ps(hi);
        __m256 hi1 = hi0;
        __m256 hi2 = hi0;
        __m256 hi3 = hi0;
        for (; i + 32 <= n; i += 32) {
            const __m256 a = _mm256_loadu_ps(v + i);
            const __m256 b = _mm256_loadu_ps(v + i + 8);
            const __m256 c = _mm256_loadu_ps(v + i + 16);
            const __m256 d = _mm256_loadu_ps(v + i + 24);
            lo0 = _mm256_min_ps(a, lo0);
            lo1 = _mm256_min_ps(b, lo1);
            lo2 = _mm256_min_ps(c, lo2);
            lo3 = _mm256_min_ps(d, lo3);
            hi0 = _mm256_max_ps(a, hi0);
            hi1 = _mm256_max_ps(b, hi1);
            hi2 = _mm256_max_ps(c, hi2);
            hi3 = _mm256_max_ps(d, hi3);
        }
        alignas(32) float lows[8];
        alignas(32) float highs[8];
        _mm256_store_ps(lows, _mm256_min_ps(_mm256_min_ps(lo0, lo1), _mm256_min_ps(lo2, lo3)));
        _mm256_store_ps(highs, _mm256_max_ps(_mm256_max_ps(hi0, hi1), _mm256_max_ps(hi2, hi3)));
        for (int32_t k = 0; k < 8; ++k) {
            lo = lows[k] < lo ? lows[k] : lo;
            hi = highs[k] > hi ? highs[k] : hi;
        }
    }
    for (; i < n; ++i) {
        lo = v[i] < lo ? v[i] : lo;
        hi = v[i] > hi ? v[i] : hi;
    }
}
#endif

} // namespace

void WaveformOverview::begin(int32_t sampleRate, int64_t statedFrames, VectorPath path)
{
    sampleRate_ = sampleRate;
    path_ = vectorPathAvailable(path) ? path : VectorPath::Baseline;
    endFrame_ = 0;
    // The finest columns that still fit the stated length; none stated: the finest of all, and
    // the columns widen as frames come.
    shift_ = 0;
    while (shift_ < maxShift && statedFrames > (int64_t(overviewColumns) << shift_))
        ++shift_;
    std::fill(lowSum_, lowSum_ + overviewColumns, noLow);
    std::fill(highSum_, highSum_ + overviewColumns, noHigh);
}

void WaveformOverview::fold()
{
    for (int32_t i = 0; i < overviewColumns / 2; ++i) {
        lowSum_[i] = std::min(lowSum_[2 * i], lowSum_[2 * i + 1]);
        highSum_[i] = std::max(highSum_[2 * i], highSum_[2 * i + 1]);
    }
    std::fill(lowSum_ + overviewColumns / 2, lowSum_ + overviewColumns, noLow);
    std::fill(highSum_ + overviewColumns / 2, highSum_ + overviewColumns, noHigh);
    ++shift_;
}

void WaveformOverview::addSums(const float* sums, int64_t count, int64_t firstFrame)
{
    if (firstFrame < 0) { // no clip frame lies before 0
        const int64_t skip = std::min(count, -firstFrame);
        sums += skip;
        count -= skip;
        firstFrame += skip;
    }
    int64_t frame = firstFrame;
    const int64_t end = firstFrame + count;
    while (frame < end) {
        int64_t column = frame >> shift_;
        while (column >= overviewColumns && shift_ < maxShift) {
            fold();
            column = frame >> shift_;
        }
        if (column >= overviewColumns)
            return;
        const int64_t runEnd = std::min(end, (column + 1) << shift_);
#if defined(TANDRO_WIDE_EXTREMES)
        if (path_ != VectorPath::Baseline) // AVX-512 processors have AVX2
            takeExtremesAvx2(sums + (frame - firstFrame), runEnd - frame, lowSum_[column], highSum_[column]);
        else
#endif
            takeExtremes(sums + (frame - firstFrame), runEnd - frame, lowSum_[column], highSum_[column]);
        frame = runEnd;
    }
    endFrame_ = std::max(endFrame_, end);
}

void WaveformOverview::merge(const WaveformOverview& other)
{
    while (shift_ < other.shift_)
        fold();
    const int32_t coarser = shift_ - other.shift_;
    for (int32_t i = 0; i < overviewColumns; ++i) {
        const int32_t into = i >> coarser;
        lowSum_[into] = std::min(lowSum_[into], other.lowSum_[i]);
        highSum_[into] = std::max(highSum_[into], other.highSum_[i]);
    }
    endFrame_ = std::max(endFrame_, other.endFrame_);
}

int32_t WaveformOverview::columnCount() const
{
    if (endFrame_ <= 0)
        return 0;
    return int32_t(std::min<int64_t>(overviewColumns, ((endFrame_ - 1) >> shift_) + 1));
}

bool WaveformOverview::hasFrames(int32_t column) const
{
    return column >= 0 && column < overviewColumns && lowSum_[column] <= highSum_[column];
}

float WaveformOverview::low(int32_t column) const
{
    return hasFrames(column) ? 0.5f * lowSum_[column] : 0.0f;
}

float WaveformOverview::high(int32_t column) const
{
    return hasFrames(column) ? 0.5f * highSum_[column] : 0.0f;
}

} // namespace tandro
