#include "analysis/tempo_estimator.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace tandro;

namespace {

constexpr double rate = 86.1328125;

std::vector<float> pulses(size_t count, size_t first, size_t period)
{
    std::vector<float> e(count, 0.0f);
    for (size_t i = first; i < count; i += period)
        e[i] = 1.0f;
    return e;
}

} // namespace

struct PulseCase {
    size_t period;
    size_t first;
    double bpm;
    float confidence;
    float phaseSec;
};

TEST(TempoEstimator, PulseTrains)
{
    const PulseCase cases[] = {
        {43, 10, 60.0 * rate / 43, 1.0f, float(14 / rate)},
        {35, 10, 60.0 * rate / 35, 1.0f, float(14 / rate)},
        // 64.6 BPM folds up to 129.2.
        {80, 10, 2 * 60.0 * rate / 80, 1.0f, float(14 / rate)},
        // 172.3 BPM: lag 60 has the same harmonic support and a higher prior -> 86.13.
        {30, 10, 60.0 * rate / 60, 1.0f, float(14 / rate)},
        // Offset 40 puts the beat at (40 + 4) / rate = 0.5108 s, reported as 0.0108 s.
        {43, 40, 60.0 * rate / 43, 1.0f, float(44 / rate) - 0.5f},
    };
    for (const PulseCase& c : cases) {
        float confidence = -1.0f;
        float phase = -1.0f;
        const float bpm = estimateTempo(pulses(2000, c.first, c.period), rate, confidence, phase);
        EXPECT_NEAR(bpm, c.bpm, 1e-3) << "period " << c.period;
        EXPECT_FLOAT_EQ(confidence, c.confidence) << "period " << c.period;
        EXPECT_NEAR(phase, c.phaseSec, 1e-6) << "period " << c.period;
    }
    float confidence = 0.0f;
    float phase = 0.0f;
    EXPECT_NEAR(estimateTempo(pulses(2000, 10, 43), rate, confidence, phase), 120.185f, 1e-3f);
    EXPECT_NEAR(estimateTempo(pulses(2000, 10, 35), rate, confidence, phase), 147.66f, 1e-2f);
    EXPECT_NEAR(estimateTempo(pulses(2000, 10, 80), rate, confidence, phase), 129.2f, 1e-2f);
    EXPECT_NEAR(estimateTempo(pulses(2000, 10, 30), rate, confidence, phase), 86.13f, 1e-2f);
}

struct NoEstimateCase {
    const char* what;
    std::vector<float> envelope;
    double rate;
};

TEST(TempoEstimator, NoEstimateGives120AndZeros)
{
    const NoEstimateCase cases[] = {
        {"95 values", pulses(95, 10, 43), rate},
        {"all zero", std::vector<float>(2000, 0.0f), rate},
        {"tiny energy", std::vector<float>(2000, 2e-5f), rate},
        {"zero rate", pulses(2000, 10, 43), 0.0},
        {"negative rate", pulses(2000, 10, 43), -86.0},
        // minLag 2, maxLag 6 at rate 2: too narrow a lag range.
        {"narrow lag range", pulses(2000, 10, 3), 2.0},
    };
    for (const NoEstimateCase& c : cases) {
        float confidence = -1.0f;
        float phase = -1.0f;
        EXPECT_EQ(estimateTempo(c.envelope, c.rate, confidence, phase), 120.0f) << c.what;
        EXPECT_EQ(confidence, 0.0f) << c.what;
        EXPECT_EQ(phase, 0.0f) << c.what;
    }
    float confidence = -1.0f;
    float phase = -1.0f;
    EXPECT_EQ(estimateTempo(nullptr, 0, rate, confidence, phase), 120.0f);
    EXPECT_EQ(confidence, 0.0f);
}

TEST(TempoEstimator, NinetySixValuesAreEnough)
{
    float confidence = 0.0f;
    float phase = 0.0f;
    EXPECT_NEAR(estimateTempo(pulses(96, 10, 43), rate, confidence, phase), 60.0 * rate / 43, 1e-3);
    EXPECT_EQ(confidence, 1.0f);
}

TEST(TempoEstimator, EqualScoresKeepTheShortestLag)
{
    // One lone pulse: every lag scores 0, so the shortest lag (25, 206.7 BPM) wins and is
    // halved into range. Picking the longest (87) would give 118.8 BPM instead.
    std::vector<float> e(2000, 0.0f);
    e[1010] = 1.0f;
    float confidence = -1.0f;
    float phase = -1.0f;
    const float bpm = estimateTempo(e, rate, confidence, phase);
    EXPECT_FLOAT_EQ(bpm, float(60.0 * rate / 25 / 2));
    EXPECT_EQ(confidence, 0.0f);
    // Period 50: the pulse sits at offset 10, plus the 4-value peak offset.
    EXPECT_NEAR(phase, 14 / rate, 1e-6);
}

TEST(TempoEstimator, EqualPhaseSumsKeepTheSmallestOffset)
{
    // Two pulse trains of period 43 at offsets 10 and 30, 46 pulses each: both combs sum to
    // 46 and offset 10 must win.
    std::vector<float> e(1980, 0.0f);
    for (size_t i = 10; i < e.size(); i += 43)
        e[i] = 1.0f;
    for (size_t i = 30; i < e.size(); i += 43)
        e[i] = 1.0f;
    float confidence = 0.0f;
    float phase = -1.0f;
    const float bpm = estimateTempo(e, rate, confidence, phase);
    ASSERT_NEAR(bpm, 60.0 * rate / 43, 1e-3);
    EXPECT_NEAR(phase, 14 / rate, 1e-6);
}

TEST(TempoEstimator, PhaseIsReducedInHalfSecondSteps)
{
    const struct {
        float position;
        float phase;
    } cases[] = {{0.74f, 0.24f}, {1.1f, 0.1f}, {0.5f, 0.0f}, {0.49f, 0.49f}, {0.0f, 0.0f}, {2.3f, 0.3f}};
    for (const auto& c : cases)
        EXPECT_NEAR(reduceBeatPhase(c.position), c.phase, 1e-6f) << c.position;
}

TEST(TempoEstimator, BeatPhaseRefinesToTheLocalPeak)
{
    // The comb of period 43 collects most at offset 10 (46 unit pulses), but a larger lone
    // value two places later is the peak the phase must point at.
    std::vector<float> e(2000, 0.0f);
    for (size_t i = 10; i < e.size(); i += 43)
        e[i] = 1.0f;
    e[12] = 3.0f;
    const double tempo = 60.0 * rate / 43;
    const int64_t n = int64_t(e.size());
    EXPECT_NEAR(estimateBeatPhase(e.data(), n, rate, tempo), 16 / rate, 1e-6);
    // Uneven neighbours move the position by the parabola through them.
    e[11] = 1.2f;
    e[13] = 0.6f;
    const double delta = (1.2 - 0.6) * 0.5 / (1.2 + 0.6 - 2.0 * 3.0);
    EXPECT_NEAR(estimateBeatPhase(e.data(), n, rate, tempo), (16 + delta) / rate, 1e-6);
    // A period below two values has no phase.
    EXPECT_EQ(estimateBeatPhase(e.data(), n, rate, 60.0 * rate / 1.5), 0.0f);
}
