// The lag scores the estimator and the candidate list both read.
#include "analysis/tempo_scores.hpp"

#include "analysis/tempo_estimator.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

using namespace tandro;

namespace {

constexpr double rate = 86.1328125;

} // namespace

TEST(TempoScores, HoldTheAutocorrelationOfEveryLag)
{
    // Lag ranges with lags left over after the groups of four and without, at two rates, the
    // longest lag cut by the envelope's length or not.
    const struct {
        size_t count;
        double rate;
        int64_t minLag, maxScored, maxLag;
    } cases[] = {
        {2000, rate, 25, 87, 261},
        {263, rate, 25, 87, 260},
        {200, 43.0, 12, 43, 129},
        {120, 43.0, 12, 43, 117},
        // Shorter than one second and a bit at twice the analysis's rate: lags are scored only as
        // far as they can be correlated.
        {150, 172.265625, 51, 147, 147},
    };
    std::mt19937 noise(7);
    std::uniform_real_distribution<float> value(0.0f, 1.0f);
    for (const auto& c : cases) {
        std::vector<float> e(c.count);
        for (float& v : e)
            v = value(noise);
        const int64_t n = int64_t(c.count);
        const TempoScores s = scoreTempoLags(e.data(), n, c.rate);
        ASSERT_FALSE(s.empty()) << c.count;
        EXPECT_EQ(s.minLag, c.minLag) << c.count;
        EXPECT_EQ(s.maxScored, c.maxScored) << c.count;
        EXPECT_EQ(s.maxLag, c.maxLag) << c.count;
        ASSERT_EQ(s.acf.size(), size_t(c.maxLag + 1)) << c.count;
        ASSERT_EQ(s.score.size(), size_t(c.maxScored + 1)) << c.count;
        double energy = 0.0;
        for (float v : e)
            energy += double(v) * double(v);
        EXPECT_EQ(s.meanSquare, energy / double(n)) << c.count;
        for (int64_t l = 0; l <= s.maxLag; ++l) {
            // Each lag's products added in order, so the sum is exact to the bit.
            double sum = 0.0;
            for (int64_t i = 0; l >= s.minLag && i + l < n; ++i)
                sum += double(e[size_t(i)]) * double(e[size_t(i + l)]);
            EXPECT_EQ(s.acf[size_t(l)], l >= s.minLag ? sum / double(n - l) : 0.0) << c.count << " lag " << l;
        }
        for (int64_t l = 0; l < s.minLag; ++l)
            EXPECT_EQ(s.score[size_t(l)], 0.0f) << c.count << " lag " << l;
    }
}

TEST(TempoScores, TheBeatPeriodScoresBestAndTheEstimateTakesIt)
{
    // Pulses every `period` values: their own period has the most support from two and three
    // periods; the estimate is the tempo of that lag.
    for (const int64_t period : {30, 43, 52, 70}) {
        std::vector<float> e(2000, 0.0f);
        for (int64_t i = 5; i < 2000; i += period)
            e[size_t(i)] = 1.0f;
        const TempoScores s = scoreTempoLags(e.data(), 2000, rate);
        ASSERT_FALSE(s.empty());
        const auto best = std::max_element(s.score.begin() + s.minLag, s.score.end());
        const int64_t expected = period < 35 ? 2 * period : period; // a fast beat is heard at half
        EXPECT_EQ(best - s.score.begin(), expected) << "period " << period;
        EXPECT_FLOAT_EQ(estimateTempo(s, e.data(), 2000).bpm, float(tempoOfLag(double(expected), rate)))
            << "period " << period;
    }
}

TEST(TempoScores, TempoOfLagFoldsByOctaves)
{
    const struct {
        double lag;
        double bpm;
    } cases[] = {
        {43.0, 60.0 * rate / 43.0}, {80.0, 2.0 * 60.0 * rate / 80.0}, {25.0, 0.5 * 60.0 * rate / 25.0},
        {200.0, 4.0 * 60.0 * rate / 200.0}, {60.0 * rate / 150.0, 150.0}, {60.0 * rate / 300.0, 150.0}, {60.0 * rate / 40.0, 80.0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(tempoOfLag(c.lag, rate), c.bpm) << c.lag;
}
