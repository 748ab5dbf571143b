#include "analysis/tempo_range_fold.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace tandro;

TEST(TempoRangeFold, MovesByOctavesIntoTheRange)
{
    struct Case {
        float bpm;
        float low;
        float high;
        float folded;
    };
    const Case cases[] = {
        {120.0f, 95.0f, 190.0f, 120.0f},  // inside: as it is
        {95.0f, 95.0f, 190.0f, 95.0f},    // on the low bound
        {190.0f, 95.0f, 190.0f, 190.0f},  // on the high bound
        {90.0f, 95.0f, 190.0f, 180.0f},   // below: doubled once
        {47.5f, 95.0f, 190.0f, 95.0f},    // two doublings land on the low bound
        {23.0f, 95.0f, 190.0f, 184.0f},   // three doublings
        {190.5f, 95.0f, 190.0f, 95.25f},  // just above: halved once
        {380.0f, 95.0f, 190.0f, 190.0f},  // one halving lands on the high bound
        {760.0f, 95.0f, 190.0f, 190.0f},  // two halvings
        {94.99f, 95.0f, 190.0f, 189.98f}, // just below: doubled to just below the high bound
        {87.0f, 110.0f, 220.0f, 174.0f},  // a fast range
        {175.0f, 50.0f, 110.0f, 87.5f},   // a slow range
        {66.0f, 50.0f, 100.0f, 66.0f},    // a range exactly one octave wide
        {100.0f, 50.0f, 100.0f, 100.0f},
        {101.0f, 50.0f, 100.0f, 50.5f},
        {49.0f, 50.0f, 100.0f, 98.0f},
    };
    for (const Case& c : cases)
        EXPECT_EQ(foldTempoIntoRange(c.bpm, TempoRange{c.low, c.high}), c.folded)
            << c.bpm << " into " << c.low << "-" << c.high;
}

TEST(TempoRangeFold, LeavesTheTempoWhenNoFoldIsDefined)
{
    const float inf = std::numeric_limits<float>::infinity();
    const TempoRange usable{95.0f, 190.0f};
    struct Case {
        float bpm;
        TempoRange range;
    };
    const Case cases[] = {
        {100.0f, TempoRange{100.0f, 150.0f}}, // narrower than an octave
        {90.0f, TempoRange{100.0f, 199.9f}},
        {90.0f, TempoRange{0.0f, 190.0f}},
        {90.0f, TempoRange{-10.0f, 190.0f}},
        {90.0f, TempoRange{95.0f, inf}},
        {90.0f, TempoRange{}},
        {0.0f, usable},
        {-90.0f, usable},
        {inf, usable},
    };
    for (const Case& c : cases)
        EXPECT_EQ(foldTempoIntoRange(c.bpm, c.range), c.bpm)
            << c.bpm << " into " << c.range.lowBpm << "-" << c.range.highBpm;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(std::isnan(foldTempoIntoRange(nan, usable)));
}

TEST(TempoRangeFold, HoldsEveryOctaveFromTwiceTheLowBound)
{
    struct Case {
        float low;
        float high;
        bool holds;
    };
    const Case cases[] = {
        {95.0f, 190.0f, true}, {110.0f, 220.0f, true}, {50.0f, 220.0f, true},
        {100.0f, 150.0f, false}, {120.0f, 190.0f, false}, {95.0f, 189.99f, false},
        {0.0f, 100.0f, false}, {100.0f, 100.0f, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(holdsEveryOctave(TempoRange{c.low, c.high}), c.holds) << c.low << "-" << c.high;
}
