// The waveform overview: its columns against the signal they were made of, whatever the length
// the header stated, and two parts of a clip merged against one pass over it.
#include "analysis/clip_overview.hpp"
#include "analysis/waveform_overview.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

using namespace tandro;

namespace {

// Channel sums (left + right) of a clip whose mono mix is `mono`.
std::vector<float> sumsOf(const std::vector<float>& mono)
{
    std::vector<float> sums(mono.size());
    for (size_t i = 0; i < mono.size(); ++i)
        sums[i] = 2.0f * mono[i];
    return sums;
}

// Feeds clip frames [from, to) of `sums` in blocks of `block` frames, as a decoder hands them on.
void feed(WaveformOverview& overview, const std::vector<float>& sums, int64_t from, int64_t to, int64_t block)
{
    for (int64_t at = from; at < to; at += block)
        overview.addSums(sums.data() + at, std::min(block, to - at), at);
}

// A deterministic noise in -1..1, different from frame to frame.
std::vector<float> noise(int64_t frames, uint32_t seed)
{
    std::vector<float> v(static_cast<size_t>(frames));
    uint32_t x = seed;
    for (float& s : v) {
        x = x * 1664525u + 1013904223u;
        s = float(int32_t(x >> 8) - (1 << 23)) / float(1 << 23);
    }
    return v;
}

void expectSameColumns(const WaveformOverview& a, const WaveformOverview& b, const char* what)
{
    ASSERT_EQ(a.framesPerColumn(), b.framesPerColumn()) << what;
    ASSERT_EQ(a.columnCount(), b.columnCount()) << what;
    for (int32_t c = 0; c < overviewColumns; ++c) {
        ASSERT_EQ(a.hasFrames(c), b.hasFrames(c)) << what << " column " << c;
        ASSERT_EQ(a.low(c), b.low(c)) << what << " column " << c;
        ASSERT_EQ(a.high(c), b.high(c)) << what << " column " << c;
    }
}

} // namespace

TEST(WaveformOverview, SilenceToneAndBurstShowInTheirColumns)
{
    // 64 frames a column: 1024 columns for the 65536 frames stated.
    constexpr int64_t frames = 65536;
    constexpr int64_t perColumn = 64;
    enum Kind { silence, tone, burst };
    struct Stretch {
        int32_t fromColumn, toColumn;
        Kind kind;
        float amplitude;
        int8_t viewLow, viewHigh;
    };
    // A sine of period 32 frames peaks at +-amplitude exactly in every column; the burst
    // alternates +-amplitude from frame to frame, and beyond full scale the view saturates.
    const Stretch stretches[] = {
        {0, 256, silence, 0.0f, 0, 0},
        {256, 512, tone, 0.5f, -64, 64},
        {512, 768, silence, 0.0f, 0, 0},
        {768, 772, burst, 0.9f, -114, 114},
        {772, 1000, silence, 0.0f, 0, 0},
        {1000, 1024, burst, 1.5f, -127, 127},
    };
    std::vector<float> mono(size_t(frames), 0.0f);
    for (const Stretch& s : stretches)
        for (int64_t f = s.fromColumn * perColumn; f < s.toColumn * perColumn; ++f) {
            if (s.kind == tone)
                mono[size_t(f)] = s.amplitude * float(std::sin(2.0 * M_PI * double(f % 32) / 32.0));
            else if (s.kind == burst)
                mono[size_t(f)] = f % 2 == 0 ? s.amplitude : -s.amplitude;
        }

    WaveformOverview overview;
    overview.begin(8000, frames);
    feed(overview, sumsOf(mono), 0, frames, 1000); // blocks straddle the columns
    ASSERT_EQ(overview.framesPerColumn(), perColumn);
    ASSERT_EQ(overview.columnCount(), overviewColumns);
    const ClipOverview stored = clipOverviewOf(overview, frames);
    EXPECT_FLOAT_EQ(stored.durationSec, 8.192f);
    EXPECT_FLOAT_EQ(stored.secondsPerColumn, 0.008f);
    EXPECT_EQ(stored.columnCount, overviewColumns);
    for (const Stretch& s : stretches)
        for (int32_t c = s.fromColumn; c < s.toColumn; ++c) {
            EXPECT_NEAR(overview.low(c), -s.amplitude, 1e-6f) << "column " << c;
            EXPECT_NEAR(overview.high(c), s.amplitude, 1e-6f) << "column " << c;
            EXPECT_EQ(stored.low[c], s.viewLow) << "column " << c;
            EXPECT_EQ(stored.high[c], s.viewHigh) << "column " << c;
        }
}

TEST(WaveformOverview, ColumnsHoldTheirFramesWhateverLengthWasStatedOnEveryPath)
{
    constexpr int64_t frames = 100003; // not a multiple of any column width
    const std::vector<float> mono = noise(frames, 7);
    const std::vector<float> sums = sumsOf(mono);
    struct Case {
        const char* what;
        int64_t stated;
        int64_t framesPerColumn;
    };
    const Case cases[] = {
        {"the true length", frames, 128},
        {"a third of it: the columns widen", frames / 3, 128},
        {"none stated", -1, 128},
        {"four times too long: fewer columns", 4 * frames, 512},
        {"a single frame", 1, 128},
    };
    for (const VectorPath path : allVectorPaths) {
        if (!vectorPathAvailable(path))
            continue;
        SCOPED_TRACE(vectorPathName(path));
        for (const Case& c : cases) {
            WaveformOverview overview;
            overview.begin(44100, c.stated, path);
            feed(overview, sums, 0, frames, 4096);
            ASSERT_EQ(overview.framesPerColumn(), c.framesPerColumn) << c.what;
            const int64_t width = overview.framesPerColumn();
            const int32_t columns = overview.columnCount();
            EXPECT_EQ(columns, int32_t((frames + width - 1) / width)) << c.what;
            for (int32_t col = 0; col < overviewColumns; ++col) {
                if (col >= columns) {
                    EXPECT_FALSE(overview.hasFrames(col)) << c.what << " column " << col;
                    continue;
                }
                const auto from = mono.begin() + col * width;
                const auto to = mono.begin() + std::min<int64_t>(frames, (col + 1) * width);
                ASSERT_EQ(overview.low(col), *std::min_element(from, to)) << c.what << " column " << col;
                ASSERT_EQ(overview.high(col), *std::max_element(from, to)) << c.what << " column " << col;
            }
        }
    }
}

// A damaged float file can hand over NaNs: each is skipped and takes no other frame's value
// with it, wherever it falls in the lanes and whatever the block sizes.
TEST(WaveformOverview, NaNsAreSkippedOnEveryPath)
{
    constexpr int64_t frames = 70001;
    std::vector<float> mono = noise(frames, 5);
    for (int64_t i = 0; i < frames; i += 37)
        mono[size_t(i)] = std::nanf("");
    std::fill(mono.begin() + 20000, mono.begin() + 20100, std::nanf("")); // across a column edge
    const std::vector<float> sums = sumsOf(mono);
    for (const VectorPath path : allVectorPaths) {
        if (!vectorPathAvailable(path))
            continue;
        SCOPED_TRACE(vectorPathName(path));
        for (const int64_t block : {int64_t(65536), int64_t(1000), int64_t(7)}) {
            WaveformOverview overview;
            overview.begin(44100, frames, path);
            feed(overview, sums, 0, frames, block);
            const int64_t width = overview.framesPerColumn();
            ASSERT_EQ(overview.columnCount(), int32_t((frames + width - 1) / width)) << block;
            for (int32_t col = 0; col < overview.columnCount(); ++col) {
                float lo = INFINITY;
                float hi = -INFINITY;
                for (int64_t i = col * width; i < std::min<int64_t>(frames, (col + 1) * width); ++i)
                    if (!std::isnan(mono[size_t(i)])) {
                        lo = std::min(lo, mono[size_t(i)]);
                        hi = std::max(hi, mono[size_t(i)]);
                    }
                ASSERT_EQ(overview.low(col), lo) << "blocks of " << block << ", column " << col;
                ASSERT_EQ(overview.high(col), hi) << "blocks of " << block << ", column " << col;
            }
        }
    }
}

TEST(WaveformOverview, TwoPartsMergedEqualOnePass)
{
    constexpr int64_t frames = 300001;
    const std::vector<float> sums = sumsOf(noise(frames, 11));
    struct Case {
        const char* what;
        int64_t stated;
        int64_t secondFrom; // the second part's first frame
        int64_t firstTo;    // the first part's end: past secondFrom, the parts overlap
        bool intoSecond;    // the first part merged into the second rather than the other way
    };
    const Case cases[] = {
        {"cut on a column edge", frames, 150016, 150016, false},
        {"cut inside a column", frames, 150001, 150001, false},
        {"overlapping parts", frames, 140000, 151234, false},
        {"merged the other way", frames, 140000, 151234, true},
        {"a short stated length: each part widens on its own", 100000, 150001, 150001, false},
        {"a short stated length, merged the other way", 100000, 150001, 150001, true},
        {"an empty second part", frames, frames, frames, false},
    };
    WaveformOverview whole;
    for (const Case& c : cases) {
        whole.begin(48000, c.stated);
        feed(whole, sums, 0, frames, 16384);
        WaveformOverview first;
        WaveformOverview second;
        first.begin(48000, c.stated);
        second.begin(48000, c.stated);
        feed(first, sums, 0, c.firstTo, 16384);
        feed(second, sums, c.secondFrom, frames, 16384);
        if (c.intoSecond) {
            second.merge(first);
            expectSameColumns(second, whole, c.what);
        } else {
            first.merge(second);
            expectSameColumns(first, whole, c.what);
        }
    }
}

TEST(ClipOverview, NoneWithoutFramesOrRate)
{
    WaveformOverview overview;
    overview.begin(0, 1000);
    EXPECT_EQ(clipOverviewOf(overview, 1000).durationSec, 0.0f) << "no rate";
    overview.begin(44100, 1000);
    EXPECT_EQ(clipOverviewOf(overview, 0).durationSec, 0.0f) << "no frames";
    const ClipOverview empty = emptyClipOverview();
    EXPECT_EQ(empty.columnCount, 0);
    EXPECT_EQ(empty.high[0], 0);
}
