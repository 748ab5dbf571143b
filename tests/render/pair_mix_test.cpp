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

} // namespace
