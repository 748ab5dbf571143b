// A compact picture of a clip's waveform for the window: the lowest and the highest value of the
// clip's mono mix, (left + right) / 2, in each of at most overviewColumns columns of equal length.
// Built while the clip is analysed, from the channel sums the analysis forms anyway.
//
// Single-threaded; a clip analysed in two parts on two threads gives each thread an overview of
// its own, and merge joins them. A column's lowest and highest values do not depend on the order
// the frames came in or on frames seen twice, so the parts join exactly, whatever their overlap.
#pragma once

#include "analysis/vector_path.hpp"

#include <cstdint>

namespace tandro {

// Columns of an overview: about one per pixel of the widest panel the window draws.
constexpr int32_t overviewColumns = 1024;

class WaveformOverview {
public:
    WaveformOverview() { begin(0, 0, VectorPath::Baseline); }

    // Starts over for a clip of `statedFrames` frames (its header's figure; 0 or less when it
    // states none) at `sampleRate` Hz. `path` only sets the speed: every path finds the same
    // extremes.
    void begin(int32_t sampleRate, int64_t statedFrames, VectorPath path = chosenVectorPath());

    // Takes the channel sums (left + right) of clip frames [firstFrame, firstFrame + count).
    // Frames past the stated length are taken too: the columns widen as needed.
    void addSums(const float* sums, int64_t count, int64_t firstFrame);

    // Takes in what `other` saw of the same clip (begun with the same rate and stated length).
    void merge(const WaveformOverview& other);

    int32_t sampleRate() const { return sampleRate_; }
    // Clip frames one column covers: a power of two, at least 1.
    int64_t framesPerColumn() const { return int64_t(1) << shift_; }
    // Columns up to the one holding the latest clip frame taken; 0 before any.
    int32_t columnCount() const;
    // Whether any frame of column `column` was taken.
    bool hasFrames(int32_t column) const;
    // The column's lowest and highest value of the mono mix; 0 for a column without frames.
    float low(int32_t column) const;
    float high(int32_t column) const;

private:
    // Halves the resolution: column i then covers what columns 2i and 2i + 1 covered.
    void fold();

    int32_t sampleRate_ = 0;
    VectorPath path_ = VectorPath::Baseline;
    int32_t shift_ = 0;       // log2 of the frames per column
    int64_t endFrame_ = 0;    // one past the latest clip frame taken
    // Per column, the extremes of the channel sums; +inf / -inf while it has no frames.
    float lowSum_[overviewColumns];
    float highSum_[overviewColumns];
};

} // namespace tandro
