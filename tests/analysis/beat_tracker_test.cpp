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

TEST(BeatTracker, AGridOnTheAttacksMovesOntoTheNearestTrackedBeat)
{
    // Beats every 0.5 s (120 BPM) from 0.02 s; a quarter beat is 0.125 s.
    std::vector<float> beats;
    for (int k = 0; k < 20; ++k)
        beats.push_back(0.02f + 0.5f * float(k));
    struct Case {
        const char* what;
        float sec;
        float snapped;
    };
    const Case cases[] = {
        {"a few ms before a beat", 1.51f, 1.52f},
        {"a few ms after a beat", 2.55f, 2.52f},
        {"a tenth of a beat off", 3.47f, 3.52f},
        {"a beat just after the start is the start", 0.1f, 0.0f},
        {"past the last beat, within reach", 9.58f, 9.52f},
        {"half a beat off: the attacks and the beats disagree, the attacks stay", 1.27f, 1.27f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(snapToTrackedBeat(c.sec, beats, 120.0, 0.06), c.snapped) << c.what;
    const std::vector<float> late = {3.0f, 3.5f, 4.0f};
    EXPECT_FLOAT_EQ(snapToTrackedBeat(0.2f, late, 120.0, 0.06), 0.2f) << "no beat within reach";
    EXPECT_FLOAT_EQ(snapToTrackedBeat(2.9f, late, 120.0, 0.06), 3.0f) << "the first tracked beat";
    EXPECT_FLOAT_EQ(snapToTrackedBeat(1.3f, {}, 120.0, 0.06), 1.3f) << "nothing tracked";
    const std::vector<float> afterStart = {0.072f, 0.572f, 1.072f};
    EXPECT_FLOAT_EQ(snapToTrackedBeat(0.0f, afterStart, 120.0, 0.06), 0.0f) << "a grid from the start stays";
    EXPECT_FLOAT_EQ(snapToTrackedBeat(3.6f, late, 0.0, 0.06), 3.6f) << "no tempo";
}
