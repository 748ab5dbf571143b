// Beats tracked over onset envelopes of clicks: steady, drifting, with a missing hit and a
// stray one.
#include "analysis/beat_tracker.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace tandro;

namespace {

constexpr double rate = 11025.0 / 128.0;

// An envelope of `seconds` with a click at each time `beat(k)` gives, k = 0, 1, ...
template <typename Beat>
std::vector<float> clicks(double seconds, Beat beat)
{
    std::vector<float> e(size_t(seconds * rate), 0.0f);
    for (int k = 0;; ++k) {
        const size_t i = size_t(std::lround(beat(k) * rate));
        if (i >= e.size())
            break;
        e[i] = 1.0f;
        if (i + 1 < e.size())
            e[i + 1] = 0.4f;
    }
    return e;
}

} // namespace

TEST(BeatTracker, FollowsASteadyPulseThroughAGapAndAStrayHit)
{
    std::vector<float> e = clicks(20.0, [](int k) { return 0.3 + 0.5 * k; });
    e[size_t(std::lround(5.3 * rate))] = 0.0f;        // a missing beat
    e[size_t(std::lround(7.55 * rate))] = 1.0f;       // a hit between beats
    const TrackedBeats beats = trackBeats(e.data(), int64_t(e.size()), rate, 120.0);
    ASSERT_GE(beats.timesSec.size(), 38u);
    for (size_t i = 1; i < beats.timesSec.size(); ++i)
        EXPECT_NEAR(beats.timesSec[i] - beats.timesSec[i - 1], 0.5, 0.025) << i;
    // On the clicks (a click's value sits four values before the beat's attack, as estimateFirstBeat
    // places it).
    const double click = beats.timesSec[1] - 4.0 / rate - 0.0256;
    EXPECT_NEAR(std::fmod(click - 0.3 + 0.25, 0.5) - 0.25, 0.0, 0.015);
    EXPECT_NEAR(beats.slowestBpm, 120.0f, 1.2f);
    EXPECT_NEAR(beats.fastestBpm, 120.0f, 1.2f);
}

TEST(BeatTracker, ATempoThatDriftsShowsInItsRange)
{
    // From 120 to about 132 BPM over 30 s.
    std::vector<float> e = clicks(30.0, [](int k) {
        double t = 0.0;
        for (int j = 0; j < k; ++j)
            t += 60.0 / (120.0 + 0.2 * j);
        return 0.2 + t;
    });
    const TrackedBeats beats = trackBeats(e.data(), int64_t(e.size()), rate, 126.0);
    EXPECT_LT(beats.slowestBpm, 123.0f);
    EXPECT_GT(beats.fastestBpm, 129.0f);
}

TEST(BeatTracker, NothingToTrack)
{
    const std::vector<float> flat(2000, 0.5f);
    EXPECT_TRUE(trackBeats(flat.data(), 2000, rate, 120.0).timesSec.empty());
    EXPECT_TRUE(trackBeats(flat.data(), 50, rate, 120.0).timesSec.empty()) << "under two beats";
    EXPECT_TRUE(trackBeats(nullptr, 2000, rate, 120.0).timesSec.empty());
    EXPECT_EQ(trackBeats(flat.data(), 2000, rate, 120.0).fastestBpm, 0.0f);
}
