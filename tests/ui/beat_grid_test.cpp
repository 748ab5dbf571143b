// Where a panel's beat grid lines fall, how they are thinned, and when there are none.
#include "ui/beat_grid.hpp"

#include <gtest/gtest.h>

namespace {

using namespace tandro;
using namespace tandro::ui;

ClipView viewOf(float durationSec, float firstBeatSec)
{
    ClipView v = emptyClipView();
    v.durationSec = durationSec;
    v.firstBeatSec = firstBeatSec;
    return v;
}

TEST(BeatGrid, ALinePerBeatFromTheFirstBeatThinnedWhenCrowded)
{
    struct Case {
        const char* what;
        float durationSec, firstBeatSec, bpm, unitPixels;
        int32_t count;
        float firstX, spacing; // strip units, the strip 224 wide
        int32_t beatsPerLine;  // 1: every beat, every 4th one strong; 4 or more: all strong
    };
    const Case cases[] = {
        {"every beat", 4.0f, 0.1f, 120.0f, 1.35f, 8, 5.6f, 28.0f, 1},
        {"a start beyond one period is taken within it", 4.0f, 0.7f, 150.0f, 1.35f, 10, 16.8f, 22.4f, 1},
        {"a corrected tempo spaces the lines anew", 4.0f, 0.1f, 60.0f, 1.35f, 4, 5.6f, 56.0f, 1},
        // 0.187 units a beat: 0.25 pixels; 4 beats: 1.01 pixels, still under 4; 16 beats: 4.03.
        {"ten minutes: every 16th beat", 600.0f, 0.0f, 120.0f, 1.35f, 75, 0.0f, 2.98667f, 16},
        // 3.5 units a beat: 7 pixels at 2 pixels a unit, 1.75 at half a pixel.
        {"a larger window keeps every beat", 60.0f, 0.0f, 64.0f, 2.0f, 64, 0.0f, 3.5f, 1},
        {"a smaller one keeps every 4th", 60.0f, 0.0f, 64.0f, 0.5f, 16, 0.0f, 14.0f, 4},
    };
    BeatLine lines[beatLinesMax];
    for (const Case& c : cases) {
        const int32_t n = beatGridLines(viewOf(c.durationSec, c.firstBeatSec), c.bpm, 224.0f, c.unitPixels, lines);
        ASSERT_EQ(n, c.count) << c.what;
        for (int32_t i = 0; i < n; ++i) {
            EXPECT_NEAR(lines[i].x, c.firstX + float(i) * c.spacing, 1e-3f) << c.what << " line " << i;
            EXPECT_EQ(lines[i].strong, c.beatsPerLine >= 4 || i % 4 == 0) << c.what << " line " << i;
        }
    }
}

TEST(BeatGrid, NoLinesWithoutAViewOrATempo)
{
    BeatLine lines[beatLinesMax];
    EXPECT_EQ(beatGridLines(emptyClipView(), 120.0f, 224.0f, 1.35f, lines), 0) << "no view";
    EXPECT_EQ(beatGridLines(viewOf(4.0f, 0.1f), 0.0f, 224.0f, 1.35f, lines), 0) << "no tempo";
    EXPECT_EQ(beatGridLines(viewOf(4.0f, 0.1f), 120.0f, 0.0f, 1.35f, lines), 0) << "no strip";
    // A length out of all reason gives no more lines than there is room for.
    EXPECT_LE(beatGridLines(viewOf(1e30f, 0.0f), 220.0f, 224.0f, 1.35f, lines), beatLinesMax);
}

} // namespace
