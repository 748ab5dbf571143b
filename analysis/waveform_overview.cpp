#include "analysis/waveform_overview.hpp"

#include <algorithm>
#include <limits>

namespace tandro {

namespace {

constexpr float noLow = std::numeric_limits<float>::infinity();
constexpr float noHigh = -std::numeric_limits<float>::infinity();
// Frames per column stay below 2^40: far beyond any clip the loaders take.
constexpr int32_t maxShift = 40;

// Lowers `lo` and raises `hi` to the extremes of values [v, v + n), a NaN skipped: the
// plain loop, for a build without vector lanes.
void takeExtremes(const float* v, int64_t n, float& lo, float& hi)
{
    for (int64_t i = 0; i < n; ++i) {
        lo = v[i] < lo ? v[i] : lo;
        hi = v[i] > hi ? v[i] : hi;
    }
}

} // namespace

void WaveformOverview::begin(int32_t sampleRate, int64_t statedFrames, VectorPath path)
{
    sampleRate_ = sampleRate;
    path_ = path;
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
    const LaneKernels& kernels = laneKernels(path_);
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
        if (kernels.extremes != nullptr)
            kernels.extremes(sums + (frame - firstFrame), runEnd - frame, lowSum_[column], highSum_[column]);
        else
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
