// Semitone rounding and the tempo text that the window and the command line share.
#include "labels/number_labels.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace tandro;

TEST(NumberLabels, SemitonesRoundHalfAwayFromZero)
{
    // Halves move away from zero on both sides: 2.5 gives +3 and -0.5 gives -1. A result of zero
    // is written "+0" even from -0.49, never "-0".
    const std::pair<float, const char*> cases[] = {{-0.5f, "-1"}, {0.49f, "+0"}, {2.5f, "+3"}, {-0.6f, "-1"},
                                                   {5.5f, "+6"}, {0.0f, "+0"}, {-3.0f, "-3"}, {-0.49f, "+0"}};
    char out[24];
    for (const auto& c : cases) {
        formatSemitones(out, sizeof out, c.first);
        EXPECT_STREQ(out, c.second) << c.first;
    }
}

TEST(NumberLabels, ShiftsNoPluginCanMakeRoundToZero)
{
    // NaN, the infinities and huge values give 0. The limit lies above 999999, which still passes
    // unchanged, and no higher than 1.0e6, which does not.
    const float cases[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                           -std::numeric_limits<float>::infinity(), 1.0e6f, -3.0e9f};
    for (float c : cases)
        EXPECT_EQ(roundSemitones(c), 0) << c;
    EXPECT_EQ(roundSemitones(999999.0f), 999999);
}

TEST(NumberLabels, TempoNeedsMoreThanOneBpm)
{
    // A tempo of exactly 1.0 still shows dashes, while 1.5 is printed. One decimal is kept, so
    // 127.96 rounds up to 128.0.
    const std::pair<float, const char*> cases[] = {{128.04f, "128.0"}, {127.96f, "128.0"}, {1.0f, "--.-"},
                                                   {0.0f, "--.-"}, {1.5f, "1.5"}, {-120.0f, "--.-"}};
    char out[32];
    for (const auto& c : cases) {
        formatTempo(out, sizeof out, c.first);
        EXPECT_STREQ(out, c.second) << c.first;
    }
}

} // namespace
