// The estimator's scored tempos as a list: its own choice first, the runners-up after it.
#include "analysis/tempo_candidates.hpp"

#include "analysis/tempo_estimator.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

using namespace tandro;

namespace {

// Checks the tempo candidate list against the estimator it is drawn from, on synthetic onset
// envelopes. Each envelope is scored once into lag scores, and the list is built from those scores
// alone; the first test also hands the same scores to the estimator, so both judge identical data.
// The other tests look for two readings of one pattern, and for an empty list on unusable input.
constexpr double rate = 86.1328125;

// Beats every `period` values from `first`, and weaker ones every `offPeriod` values when given.
std::vector<float> beats(size_t count, size_t first, double period, double offPeriod = 0.0, float offLevel = 0.0f)
{
    std::vector<float> e(count, 0.0f);
    // The position is summed unrounded and rounded only for the index, so a fractional period
    // doesn't drift: 41.3 from 3 gives 3, 44, 86, 127.
    for (double t = double(first); t < double(count); t += period)
        e[size_t(t + 0.5)] = 1.0f;
    // Adding rather than assigning lets an off-beat fall on a beat: period 28.7 with offPeriod
    // 57.4 raises every second beat to 1.5.
    if (offPeriod > 0.0)
        for (double t = double(first) + offPeriod / 2; t < double(count); t += offPeriod)
            e[size_t(t + 0.5)] += offLevel;
    return e;
}

} // namespace

TEST(TempoCandidates, TheStrongestIsTheEstimate)
{
    // A fixed seed repeats the run, but the cases share one noise sequence, so reordering them
    // changes their envelopes.
    std::mt19937 noise(23);
    std::uniform_real_distribution<float> small(0.0f, 0.2f);
    struct Case {
        size_t count;
        double period;
        double offPeriod;
    };
    const Case cases[] = {
        {2000, 43.0, 0.0}, {2000, 35.0, 0.0}, {160, 41.3, 0.0}, {300, 28.7, 57.4}, {700, 52.0, 26.0}, {200, 33.3, 0.0},
    };
    for (const Case& c : cases) {
        std::vector<float> e = beats(c.count, 3, c.period, c.offPeriod, 0.5f);
        for (float& v : e)
            v += small(noise);
        const TempoScores scores = scoreTempoLags(e.data(), int64_t(e.size()), rate);
        const float estimate = estimateTempo(scores, e.data(), int64_t(e.size())).bpm;
        const std::vector<TempoCandidate> found = tempoCandidatesOf(scores);
        // Must stop the test here, since front() on an empty vector is undefined.
        ASSERT_FALSE(found.empty()) << "period " << c.period;
        EXPECT_EQ(found.front().score, 1.0f);
        // The same lag; the refinement runs in double precision here.
        EXPECT_NEAR(found.front().bpm, estimate, 0.01f * estimate) << "period " << c.period;
        for (size_t i = 1; i < found.size(); ++i) {
            EXPECT_LE(found[i].score, found[i - 1].score) << "strongest first";
            EXPECT_GE(found[i].score, 0.0f);
            // Compares with all stronger entries, not just the neighbour, as close tempos need not
            // be adjacent by score.
            for (size_t j = 0; j < i; ++j)
                EXPECT_GT(std::fabs(found[i].bpm / found[j].bpm - 1.0f), 0.0099f) << "one tempo listed once";
        }
        EXPECT_LE(found.size(), size_t(maxTempoCandidates));
        for (const TempoCandidate& t : found) {
            EXPECT_GE(t.bpm, 65.0f);
            EXPECT_LE(t.bpm, 190.0f);
        }
    }
}

TEST(TempoCandidates, TheRunnersUpHoldTheOtherReadingOfASparsePattern)
{
    // Strong beats every 63 values (82 BPM) with off-beats halfway: 164 BPM is a reading too.
    const std::vector<float> e = beats(400, 5, 63.0, 63.0, 0.8f);
    const std::vector<TempoCandidate> found = tempoCandidatesOf(scoreTempoLags(e.data(), int64_t(e.size()), rate));
    // 60 * 86.1328125 / 63 is about 82.03 BPM, its double 164.06; either may stand anywhere in the
    // list.
    const double slow = 60.0 * rate / 63.0;
    bool slowFound = false;
    bool fastFound = false;
    for (const TempoCandidate& c : found) {
        slowFound = slowFound || std::fabs(c.bpm / slow - 1.0) < 0.01;
        fastFound = fastFound || std::fabs(c.bpm / (2.0 * slow) - 1.0) < 0.01;
    }
    EXPECT_TRUE(slowFound);
    EXPECT_TRUE(fastFound);
}

TEST(TempoCandidates, NoneWhereTheEstimatorMakesNoEstimate)
{
    const std::vector<float> silent(2000, 0.0f);
    // Five beats fit in these values, so it is the length that rules them out: 96 is enough for an
    // estimate.
    const std::vector<float> tooShort = beats(95, 3, 20.0);
    EXPECT_TRUE(tempoCandidatesOf(scoreTempoLags(silent.data(), 2000, rate)).empty());
    EXPECT_TRUE(tempoCandidatesOf(scoreTempoLags(tooShort.data(), 95, rate)).empty());
    EXPECT_TRUE(tempoCandidatesOf(scoreTempoLags(nullptr, 0, rate)).empty());
    // A pulse train with a clear beat, leaving the zero rate as the only reason for an empty list.
    const std::vector<float> e = beats(2000, 3, 43.0);
    EXPECT_TRUE(tempoCandidatesOf(scoreTempoLags(e.data(), 2000, 0.0)).empty());
}
