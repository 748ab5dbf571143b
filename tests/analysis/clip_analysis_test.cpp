/*
 * An empty analysis record must read as unanalysed: both flags false, both tempos exactly zero.
 */
#include "analysis/clip_analysis.hpp"

#include <gtest/gtest.h>

using namespace tandro;

TEST(ClipAnalysis, EmptyRecordHoldsNoAnalysis)
{
    ClipAnalysis r = emptyClipAnalysis();
    EXPECT_FALSE(r.hasAnalysis);
    EXPECT_FALSE(r.tempoReliable);
    EXPECT_EQ(r.bpm, 0.0f);
    EXPECT_EQ(r.detectedBpm, 0.0f);
}
