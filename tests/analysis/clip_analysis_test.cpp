#include "analysis/clip_analysis.hpp"

#include <gtest/gtest.h>

using namespace tandro;

TEST(ClipAnalysis, EmptyRecordIsZeroWithStatusNone)
{
    ClipAnalysis r = emptyClipAnalysis();
    EXPECT_EQ(r.status, statusNone);
    EXPECT_EQ(r.hasAnalysis, 0);
    EXPECT_EQ(r.bpm, 0.0f);
    EXPECT_EQ(r.fileName[0], '\0');
}
