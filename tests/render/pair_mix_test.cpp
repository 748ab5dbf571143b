// The mix of two synced clips: length, level, resampling and no clipping.
#include "render/pair_mix.hpp"

#include "clip_files.hpp"
#include "loading/load_clip.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using namespace tandro;
using tandro_test::TempDir;

void fill(FloatScratch& scratch, const TempDir& dir, int64_t frames, float left, float right)
{
    ASSERT_EQ(scratch.open(dir.path()), RenderError::none);
    std::vector<float> block;
    for (int64_t i = 0; i < frames; ++i) {
        block.push_back(left);
        block.push_back(right);
    }
    ASSERT_EQ(scratch.append(block.data(), frames), RenderError::none);
}

struct MixCase {
    const char* name;
    int64_t framesA;
    int32_t rateA;
    float levelA;
    int64_t framesB;
    int32_t rateB;
    float levelB;
    int64_t expectedFrames;
};

class PairMixTest : public ::testing::TestWithParam<MixCase> {};

TEST_P(PairMixTest, LengthLevelAndPeak)
{
    const MixCase& c = GetParam();
    TempDir dir;
    FloatScratch a, b;
    fill(a, dir, c.framesA, c.levelA, -c.levelA);
    fill(b, dir, c.framesB, c.levelB, -c.levelB);
    const std::string path = dir.file("mix.wav");
    const MixResult r = writeMix(a, c.rateA, b, c.rateB, path, OutputFormat::wavFloat);
    ASSERT_EQ(r.error, RenderError::none);
    EXPECT_EQ(r.frames, c.expectedFrames);

    DecodedClip mix;
    std::string message;
    ASSERT_TRUE(loadClip(path.c_str(), mix, message)) << message;
    EXPECT_EQ(mix.sampleRate, c.rateA);
    ASSERT_EQ(mix.frameCount, c.expectedFrames);
    float peak = 0.0f;
    for (float v : mix.samples)
        peak = std::max(peak, std::fabs(v));
    EXPECT_LE(peak, 1.0f);

    const double sum = mixClipGain * (double(c.levelA) + c.levelB);
    const double expectedScale = sum > 1.0 ? 1.0 / sum : 1.0;
    EXPECT_NEAR(r.scale, expectedScale, 1e-3);
    // Away from B's edges (where a resampler rings), both play, then A alone.
    const int64_t endB = std::lround(double(c.framesB) * c.rateA / c.rateB);
    const size_t middle = static_cast<size_t>(std::min(c.framesA, endB) / 2);
    EXPECT_NEAR(mix.samples[2 * middle], sum * expectedScale, 2e-3);
    EXPECT_NEAR(mix.samples[2 * middle + 1], -sum * expectedScale, 2e-3);
    if (c.framesA > endB + 200) {
        const size_t late = static_cast<size_t>(c.framesA - 10);
        EXPECT_NEAR(mix.samples[2 * late], mixClipGain * c.levelA * expectedScale, 1e-5);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PairMixTest,
    ::testing::Values(MixCase{"same_rate_quiet", 3000, 44100, 0.5f, 2000, 44100, 0.5f, 3000},
                      MixCase{"same_rate_loud_scaled", 3000, 44100, 1.0f, 2000, 44100, 0.9f, 3000},
                      MixCase{"b_longer", 1000, 44100, 0.4f, 5000, 44100, 0.4f, 5000},
                      MixCase{"b_resampled_up", 20000, 44100, 0.8f, 4000, 22050, 0.8f, 20000},
                      MixCase{"b_resampled_down_longer", 2000, 22050, 0.9f, 12000, 48000, 0.9f, 5513}),
    [](const ::testing::TestParamInfo<MixCase>& info) { return std::string(info.param.name); });

// The layout --mix-length asks for: how long, which clip loops and over how many frames.
struct LayoutCase {
    const char* name;
    int64_t frames[2];
    int32_t rates[2];
    MixLength length;
    MixLayout expected;
};

class MixLayoutTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(MixLayoutTest, LengthAndLoops)
{
    const LayoutCase& c = GetParam();
    const MixLayout got = planMix(c.frames, c.rates, c.length);
    EXPECT_EQ(got.totalFrames, c.expected.totalFrames);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(got.loopFrames[i], c.expected.loopFrames[i]) << "clip " << i;
        EXPECT_EQ(got.lengthFrames[i], c.expected.lengthFrames[i]) << "clip " << i;
    }
}

// Bars of 0.5 s: 22050 frames at 44100 Hz, 11025 at 22050 Hz.
constexpr double halfSecond = 0.5;
INSTANTIATE_TEST_SUITE_P(
    Cases, MixLayoutTest,
    ::testing::Values(
        // The 2.3-bar clip B loops its 2 whole bars to A's end.
        LayoutCase{"longest_loops_b", {441000, 50715}, {44100, 44100}, {MixLengthRule::longest, 0, halfSecond},
                   {441000, {0, 44100}, {441000, 441000}}},
        LayoutCase{"longest_loops_a", {30000, 100000}, {44100, 44100}, {MixLengthRule::longest, 0, halfSecond},
                   {100000, {22050, 0}, {100000, 100000}}},
        // Shorter than a bar: one bar, the clip then silence.
        LayoutCase{"under_a_bar", {100000, 5000}, {44100, 44100}, {MixLengthRule::longest, 0, halfSecond},
                   {100000, {0, 22050}, {100000, 100000}}},
        LayoutCase{"shortest_cuts", {100000, 50715}, {44100, 44100}, {MixLengthRule::shortest, 0, halfSecond},
                   {50715, {0, 0}, {50715, 50715}}},
        LayoutCase{"bars_loop_both", {30000, 50715}, {44100, 44100}, {MixLengthRule::bars, 8, halfSecond},
                   {176400, {22050, 44100}, {176400, 176400}}},
        LayoutCase{"bars_cut_longer", {441000, 50715}, {44100, 44100}, {MixLengthRule::bars, 4, halfSecond},
                   {88200, {0, 44100}, {88200, 88200}}},
        // Clip B at half the rate: its loop is counted in its own frames.
        LayoutCase{"b_at_22050", {441000, 25000}, {44100, 22050}, {MixLengthRule::longest, 0, halfSecond},
                   {441000, {0, 22050}, {441000, 220500}}},
        // No bar known: nothing loops, as before --mix-length.
        LayoutCase{"no_bar", {441000, 50715}, {44100, 44100}, {MixLengthRule::longest, 0, 0.0},
                   {441000, {0, 0}, {441000, 50715}}}),
    [](const ::testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

// In the written mix the looped clip repeats exactly: with A steady, every frame equals the one a
// loop earlier; a clip shorter than a bar rests until the bar ends.
TEST(PairMixLoop, TheShorterClipRepeatsInWholeBars)
{
    struct Case {
        int64_t framesB;
        int64_t expectedLoop;
    };
    const int32_t rate = 44100;
    const double barSec = 1000.0 / rate; // 1000 frames
    for (const Case c : {Case{3400, 3000}, Case{600, 1000}}) {
        TempDir dir;
        FloatScratch a, b;
        fill(a, dir, 10000, 0.25f, 0.25f);
        ASSERT_EQ(b.open(dir.path()), RenderError::none);
        std::vector<float> ramp;
        for (int64_t i = 0; i < c.framesB; ++i) {
            ramp.push_back(float(i + 1) / float(c.framesB));
            ramp.push_back(-float(i + 1) / float(c.framesB));
        }
        ASSERT_EQ(b.append(ramp.data(), c.framesB), RenderError::none);
        const std::string path = dir.file("mix.wav");
        const MixResult r = writeMix(a, rate, b, rate, path, OutputFormat::wavFloat,
                                     MixLength{MixLengthRule::longest, 0, barSec});
        ASSERT_EQ(r.error, RenderError::none);
        EXPECT_EQ(r.frames, 10000);
        DecodedClip mix;
        std::string message;
        ASSERT_TRUE(loadClip(path.c_str(), mix, message)) << message;
        ASSERT_EQ(mix.frameCount, 10000);
        int mismatches = 0;
        for (int64_t f = c.expectedLoop; f < 10000; ++f)
            mismatches += mix.samples[size_t(2 * f)] != mix.samples[size_t(2 * (f % c.expectedLoop))];
        EXPECT_EQ(mismatches, 0) << "B of " << c.framesB << " frames";
        // B sounds at the start of every loop and, past its own end, A plays alone.
        const float aAlone = mixClipGain * 0.25f * r.scale;
        EXPECT_NE(mix.samples[size_t(2 * (c.expectedLoop + 10))], aAlone);
        if (c.framesB < c.expectedLoop) {
            EXPECT_NEAR(mix.samples[size_t(2 * (c.expectedLoop + c.framesB + 10))], aAlone, 1e-6);
        }
    }
}

} // namespace
