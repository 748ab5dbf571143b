#include "analysis/tempo_estimator.hpp"

#include "reference/whole_clip_onsets.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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

// Stereo clicks (a decaying 1800 Hz burst) every beat from `firstSec` on, over a quiet A minor
// triad, `seconds` long at `sampleRate` Hz.
DecodedClip clickTrack(double bpm, double firstSec, double seconds, int32_t sampleRate)
{
    DecodedClip clip;
    clip.sampleRate = sampleRate;
    clip.frameCount = int32_t(seconds * sampleRate);
    clip.samples.resize(size_t(clip.frameCount) * 2);
    const double beat = 60.0 / bpm;
    for (int32_t i = 0; i < clip.frameCount; ++i) {
        const double t = double(i) / sampleRate;
        double v = 0.0;
        for (double hz : {220.0, 261.63, 329.63})
            v += 0.1 * std::sin(2.0 * M_PI * hz * t);
        if (t >= firstSec) {
            const double sinceBeat = std::fmod(t - firstSec, beat);
            v += 0.6 * std::exp(-sinceBeat * 60.0) * std::sin(2.0 * M_PI * 1800.0 * sinceBeat);
        }
        clip.samples[size_t(2 * i)] = float(v);
        clip.samples[size_t(2 * i + 1)] = float(v);
    }
    return clip;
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
        const TempoEstimate tempo = estimateTempo(pulses(2000, c.first, c.period), rate);
        EXPECT_NEAR(tempo.bpm, c.bpm, 1e-3) << "period " << c.period;
        EXPECT_FLOAT_EQ(tempo.confidence, c.confidence) << "period " << c.period;
        EXPECT_NEAR(tempo.beatPhaseSec, c.phaseSec, 1e-6) << "period " << c.period;
    }
    EXPECT_NEAR(estimateTempo(pulses(2000, 10, 43), rate).bpm, 120.185f, 1e-3f);
    EXPECT_NEAR(estimateTempo(pulses(2000, 10, 35), rate).bpm, 147.66f, 1e-2f);
    EXPECT_NEAR(estimateTempo(pulses(2000, 10, 80), rate).bpm, 129.2f, 1e-2f);
    EXPECT_NEAR(estimateTempo(pulses(2000, 10, 30), rate).bpm, 86.13f, 1e-2f);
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
        EXPECT_TRUE(scoreTempoLags(c.envelope.data(), int64_t(c.envelope.size()), c.rate).empty()) << c.what;
        const TempoEstimate tempo = estimateTempo(c.envelope, c.rate);
        EXPECT_EQ(tempo.bpm, 120.0f) << c.what;
        EXPECT_EQ(tempo.confidence, 0.0f) << c.what;
        EXPECT_EQ(tempo.beatPhaseSec, 0.0f) << c.what;
        EXPECT_EQ(tempo.firstBeatSec, 0.0f) << c.what;
    }
    const TempoEstimate none = estimateTempo(nullptr, 0, rate);
    EXPECT_EQ(none.bpm, 120.0f);
    EXPECT_EQ(none.confidence, 0.0f);
    std::vector<float> empty;
    EXPECT_EQ(tempoOfEnvelope(empty, rate).bpm, 120.0f);
}

TEST(TempoEstimator, NinetySixValuesAreEnough)
{
    const TempoEstimate tempo = estimateTempo(pulses(96, 10, 43), rate);
    EXPECT_NEAR(tempo.bpm, 60.0 * rate / 43, 1e-3);
    EXPECT_EQ(tempo.confidence, 1.0f);
}

TEST(TempoEstimator, EqualScoresKeepTheShortestLag)
{
    // One lone pulse: every lag scores 0, so the shortest lag (25, 206.7 BPM) wins and is
    // halved into range. Picking the longest (87) would give 118.8 BPM instead.
    std::vector<float> e(2000, 0.0f);
    e[1010] = 1.0f;
    const TempoEstimate tempo = estimateTempo(e, rate);
    EXPECT_FLOAT_EQ(tempo.bpm, float(60.0 * rate / 25 / 2));
    EXPECT_EQ(tempo.confidence, 0.0f);
    // Period 50: the pulse sits at offset 10, plus the 4-value peak offset.
    EXPECT_NEAR(tempo.beatPhaseSec, 14 / rate, 1e-6);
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
    const TempoEstimate tempo = estimateTempo(e, rate);
    ASSERT_NEAR(tempo.bpm, 60.0 * rate / 43, 1e-3);
    EXPECT_NEAR(tempo.beatPhaseSec, 14 / rate, 1e-6);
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

TEST(TempoEstimator, FirstBeatStaysWithinOnePeriodWhereThePhaseFolds)
{
    // Pulses of period `period` from value `first`: the comb lands on them and the first beat is
    // their position (plus the 4-value peak offset) moved onto the attack, within one period,
    // where the phase is brought below 0.5 s.
    constexpr double attackLead = 0.0256;
    const struct {
        size_t period;
        size_t first;
    } cases[] = {{43, 10}, {80, 50}, {60, 0}, {35, 30}};
    for (const auto& c : cases) {
        const std::vector<float> e = pulses(2000, c.first, c.period);
        const double tempo = 60.0 * rate / double(c.period);
        const double periodSec = double(c.period) / rate;
        const double position = double(c.first + 4) / rate;
        const double expected = std::fmod(position + attackLead, periodSec);
        const float first = estimateFirstBeat(e.data(), int64_t(e.size()), rate, tempo);
        EXPECT_NEAR(first, expected, 1e-5) << "period " << c.period << ", first " << c.first;
        EXPECT_LT(first, periodSec);
        EXPECT_NEAR(estimateBeatPhase(e.data(), int64_t(e.size()), rate, tempo), std::fmod(position, 0.5), 1e-5);
    }
    const std::vector<float> e = pulses(2000, 10, 43);
    EXPECT_EQ(estimateFirstBeat(e.data(), int64_t(e.size()), rate, 60.0 * rate / 1.5), 0.0f);
}

struct ClickCase {
    double bpm;
    double firstSec; // the first click's attack
};

TEST(TempoEstimator, FirstBeatLandsOnTheFirstClicksAttack)
{
    // Clicks over a chord, their first attack in every part of the beat period, beyond 0.5 s too.
    const ClickCase cases[] = {
        {70, 0.1 * 60 / 70},  {70, 0.4 * 60 / 70},  {70, 0.45 * 60 / 70},  {70, 0.75},
        {90, 0.1 * 60 / 90},  {90, 0.4 * 60 / 90},  {90, 0.45 * 60 / 90},  {90, 0.61},
        {100, 0.1 * 60 / 100}, {100, 0.4 * 60 / 100}, {100, 0.45 * 60 / 100}, {100, 0.55},
        {120, 0.1 * 60 / 120}, {120, 0.4 * 60 / 120}, {120, 0.45 * 60 / 120}, {120, 0.8 * 60 / 120},
        {150, 0.1 * 60 / 150}, {150, 0.4 * 60 / 150}, {150, 0.45 * 60 / 150}, {150, 0.8 * 60 / 150},
    };
    constexpr int32_t sampleRate = 22050;
    for (const ClickCase& c : cases) {
        const DecodedClip clip = clickTrack(c.bpm, c.firstSec, 8.0, sampleRate);
        std::vector<float> envelope;
        double envelopeRate = 0.0;
        computeOnsetEnvelope(clip, envelope, envelopeRate);
        const TempoEstimate estimate = tempoOfEnvelope(envelope, envelopeRate);
        const float tempo = estimate.bpm;
        const float first = estimate.firstBeatSec;
        const double clickPeriod = 60.0 / c.bpm;
        EXPECT_GE(first, 0.0f) << c.bpm << " BPM, first click at " << c.firstSec;
        EXPECT_LT(first, 60.0 / tempo) << c.bpm << " BPM, first click at " << c.firstSec;
        if (std::fabs(tempo - c.bpm) < 0.01 * c.bpm) {
            EXPECT_NEAR(first, c.firstSec, 0.005) << c.bpm << " BPM, first click at " << c.firstSec;
        } else {
            // Heard at half the tempo, the grid holds every other click: it may start on the second.
            ASSERT_NEAR(tempo, c.bpm / 2, 0.01 * c.bpm) << "the fixture itself";
            const double fromClick = std::min(std::fabs(first - c.firstSec), std::fabs(first - c.firstSec - clickPeriod));
            EXPECT_LE(fromClick, 0.005) << c.bpm << " BPM, first click at " << c.firstSec;
        }
    }
}
