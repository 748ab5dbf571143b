#include "analysis/onset_envelope.hpp"
#include "analysis/tempo_estimator.hpp"
#include "reference/whole_clip_onsets.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

using namespace tandro;

namespace {

DecodedClip makeClip(int32_t frames, int32_t sampleRate, float value = 0.0f)
{
    DecodedClip c;
    c.frameCount = frames;
    c.sampleRate = sampleRate;
    c.samples.assign(size_t(frames) * 2, value);
    return c;
}

// Short decaying 1 kHz bursts, one every `periodFrames`.
DecodedClip clickTrack(int32_t frames, int32_t sampleRate, int32_t periodFrames)
{
    DecodedClip c = makeClip(frames, sampleRate);
    for (int32_t i = 0; i < frames; ++i) {
        const int32_t since = i % periodFrames;
        const double env = std::exp(-double(since) / (0.004 * sampleRate));
        const float v = float(0.8 * env * std::sin(6.283185307179586 * 1000.0 * since / sampleRate));
        c.samples[size_t(2 * i)] = v;
        c.samples[size_t(2 * i + 1)] = v;
    }
    return c;
}

} // namespace

struct LengthCase {
    int32_t frames;
    int32_t sampleRate;
    size_t values;
};

TEST(OnsetEnvelope, LengthAndRateAtTheLimits)
{
    const LengthCase cases[] = {
        {4095, 44100, 0},  // below the minimum clip
        {8191, 44100, 0},  // 2047 working samples
        {8192, 44100, 9},  // 2048 working samples: 16 hops - 7
        {4096, 11025, 25}, // no resampling: 32 hops - 7
        {44100, 0, 0},     // no sample rate
        {44100, -8000, 0},
    };
    for (const LengthCase& c : cases) {
        std::vector<float> env(3, 1.0f);
        double rate = 0.0;
        computeOnsetEnvelope(makeClip(c.frames, c.sampleRate, 0.25f), env, rate);
        EXPECT_EQ(env.size(), c.values) << c.frames << " frames at " << c.sampleRate;
        const double expectedRate = c.values == 0 ? 86.1328 : 86.1328125;
        EXPECT_EQ(rate, expectedRate) << c.frames << " frames at " << c.sampleRate;
    }
}

TEST(OnsetEnvelope, RateIsTheSameForEverySampleRate)
{
    for (int32_t sr : {8000, 22050, 44100, 48000, 96000}) {
        std::vector<float> env;
        double rate = 0.0;
        computeOnsetEnvelope(makeClip(sr, sr), env, rate);
        EXPECT_FALSE(env.empty()) << sr;
        EXPECT_NEAR(rate, 86.1328125, 1e-9) << sr;
    }
}

TEST(OnsetEnvelope, SilenceGivesZerosThatConditioningKeeps)
{
    std::vector<float> env;
    double rate = 0.0;
    computeOnsetEnvelope(makeClip(44100 * 2, 44100), env, rate);
    ASSERT_GT(env.size(), 100u);
    for (float v : env)
        ASSERT_EQ(v, 0.0f);
    conditionEnvelope(env, rate);
    for (float v : env)
        ASSERT_EQ(v, 0.0f);
}

TEST(OnsetEnvelope, ResamplesByBoxAveragingTheMonoMix)
{
    DecodedClip c = makeClip(8192, 22050);
    for (int32_t i = 0; i < c.frameCount; ++i) {
        c.samples[size_t(2 * i)] = float(i);          // left
        c.samples[size_t(2 * i + 1)] = float(i) + 2;  // right
    }
    std::vector<float> mono;
    double step = 0.0;
    resampleForOnsets(c, mono, step);
    EXPECT_EQ(step, 2.0);
    ASSERT_EQ(mono.size(), 4096u);
    // Frames 2i and 2i + 1, each (left + right) / 2 = frame + 1.
    for (size_t i : {size_t(0), size_t(1), size_t(1000), size_t(4095)})
        EXPECT_EQ(mono[i], float(2 * i) + 1.5f) << i;
}

TEST(OnsetEnvelope, FirstValueIsTheFirstFrameAgainstZero)
{
    // A steady tone: after the first frame nothing grows much, so the first value (compared
    // against all-zero history) stands far above the rest.
    DecodedClip c = makeClip(11025, 11025);
    for (int32_t i = 0; i < c.frameCount; ++i) {
        const float v = float(0.5 * std::sin(6.283185307179586 * 440.0 * i / 11025.0));
        c.samples[size_t(2 * i)] = v;
        c.samples[size_t(2 * i + 1)] = v;
    }
    std::vector<float> env;
    double rate = 0.0;
    computeOnsetEnvelope(c, env, rate);
    ASSERT_GT(env.size(), 10u);
    EXPECT_GT(env[0], 1.0f);
    for (size_t i = 1; i < env.size(); ++i)
        EXPECT_LT(env[i], 0.05f * env[0]) << i;
}

TEST(OnsetEnvelope, ClicksAt120BpmGiveThatTempo)
{
    // 20 s at 44.1 kHz, one click every 0.5 s, through the whole tempo chain.
    const DecodedClip c = clickTrack(44100 * 20, 44100, 22050);
    std::vector<float> env;
    double rate = 0.0;
    computeOnsetEnvelope(c, env, rate);
    ASSERT_GT(env.size(), 1700u);
    conditionEnvelope(env, rate);
    const TempoEstimate tempo = estimateTempo(env, rate);
    EXPECT_NEAR(tempo.bpm, 120.0f, 1.0f);
    EXPECT_GE(tempo.confidence, 0.35f);
    EXPECT_GE(tempo.beatPhaseSec, 0.0f);
    EXPECT_LT(tempo.beatPhaseSec, 0.5f);
}

TEST(ConditionEnvelope, ShortenedWindowAtTheStart)
{
    // rate 5 gives W = 2. k = 0 averages e[0..2] = 3 -> 3; k = 1 averages e[0..3] = 2.25
    // -> 0.75; the rest fall below their means and become 0. A window padded with zeros
    // would give 4.2 and 1.2 instead.
    std::vector<float> env = {6, 3, 0, 0, 0, 0, 0, 0};
    conditionEnvelope(env, 5.0);
    ASSERT_GT(env[1], 0.0f);
    EXPECT_NEAR(env[0] / env[1], 4.0f, 1e-5f);
    double meanSquare = 0.0;
    for (size_t k = 0; k < env.size(); ++k) {
        if (k >= 2) {
            EXPECT_EQ(env[k], 0.0f) << k;
        }
        meanSquare += double(env[k]) * env[k];
    }
    EXPECT_NEAR(meanSquare / env.size(), 1.0, 1e-6);
}

TEST(ConditionEnvelope, RemovesTheLocalMeanAndScalesToUnitMeanSquare)
{
    // rate 86.1328125 gives W = 30: a lone pulse on a constant floor keeps only the pulse.
    std::vector<float> env(200, 2.0f);
    env[100] = 63.0f;
    conditionEnvelope(env, 86.1328125);
    for (size_t k = 0; k < env.size(); ++k) {
        const float expected = k == 100 ? std::sqrt(200.0f) : 0.0f;
        EXPECT_NEAR(env[k], expected, 1e-4f) << k;
    }
}

TEST(ConditionEnvelope, LeavesSevenValuesAlone)
{
    std::vector<float> env = {1, 5, 2, 8, 3, 0, 4};
    const std::vector<float> before = env;
    conditionEnvelope(env, 86.1328125);
    EXPECT_EQ(env, before);
}
