// The listen toggle's reading of the Audition parameter and when it acts, and where a playing
// clip's playhead is drawn and when it is taken from the plug-in.
#include "ui/canvas_mapping.hpp"
#include "ui/frame_content.hpp"
#include "ui/controls.hpp"
#include "ui/playhead.hpp"
#include "ui/ui_layout.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace tandro;
using namespace tandro::ui;

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

// The value has to be above one half to count as on: 0.5 itself is off, and so is NaN. The second
// check goes round once, turning the state into the value a press sends and reading that back,
// which must give the opposite state.
TEST(ListenToggle, ReadsTheParameterAsThePluginDoesAndAPressFlipsIt)
{
    struct Case {
        float value;
        bool on;
    };
    const Case cases[] = {{0.0f, false}, {0.5f, false}, {0.7f, true}, {1.0f, true}, {-1.0f, false}, {nan, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(auditionOnFromValue(c.value), c.on) << c.value;
        EXPECT_EQ(auditionOnFromValue(auditionValueAfterPress(c.on)), !c.on) << c.value;
    }
}

// `off` and `on` are the expected results with the toggle currently off and on. With no clip
// analysed it can't be switched on, but one that is already on still responds, so it can be
// switched off.
TEST(ListenToggle, ActsOnceAClipIsAnalysedAndAlwaysWhileOn)
{
    ClipAnalysis none = emptyClipAnalysis();
    ClipAnalysis ready = emptyClipAnalysis();
    ready.hasAnalysis = true;
    struct Case {
        const char* what;
        ClipAnalysis a, b;
        bool off, on;
    };
    const Case cases[] = {
        {"no clip", none, none, false, true},
        {"clip A", ready, none, true, true},
        {"clip B", none, ready, true, true},
        {"both", ready, ready, true, true},
    };
    for (const Case& c : cases) {
        const ClipAnalysis clips[2] = {c.a, c.b};
        EXPECT_EQ(listenToggleEnabled(clips, false), c.off) << c.what;
        EXPECT_EQ(listenToggleEnabled(clips, true), c.on) << c.what;
    }
}

// The column is the left edge plus the played share of the strip's 448 pixels: 2 s of 8 s is 64 +
// 112 = 176. The exact end would land on 512, one past the strip, and is held at 511, while 8.01 s
// counts as outside and gives -1.
TEST(Playhead, ColumnIsTheShareOfTheClipAcrossTheStripAndNoneOutsideIt)
{
    // Two pixels a unit from the window's corner: the strip's columns are 64 to 511.
    const CanvasMapping m{0.0f, 0.0f, 2.0f};
    const CanvasRect strip = panelStripRect(panelRects[0]);
    // The expected columns are worked out from these two numbers, so a changed layout stops the
    // test here and not in a row of puzzling mismatches.
    ASSERT_EQ(strip.x, 32.0f);
    ASSERT_EQ(strip.w, 224.0f);
    struct Case {
        const char* what;
        float playheadSec, durationSec;
        int32_t column;
    };
    const Case cases[] = {
        {"the clip's start", 0.0f, 8.0f, 64},
        {"a quarter", 2.0f, 8.0f, 64 + 112},
        {"half", 4.0f, 8.0f, 64 + 224},
        {"the clip's end, in the last column", 8.0f, 8.0f, 511},
        {"just before the end", 7.99f, 8.0f, 511},
        {"past the end", 8.01f, 8.0f, -1},
        {"not playing", -1.0f, 8.0f, -1},
        {"just before the start", -0.001f, 8.0f, -1},
        {"NaN", nan, 8.0f, -1},
        {"infinite", inf, 8.0f, -1},
        {"no duration", 1.0f, 0.0f, -1},
        {"NaN duration", 1.0f, nan, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(playheadColumn(c.playheadSec, c.durationSec, strip, m), c.column) << c.what;

    // At the window's open size, with its fraction of a pixel of band: within the strip's pixels.
    const CanvasMapping open = canvasMappingFor(756.0f, 507.0f);
    const CanvasRect stripB = panelStripRect(panelRects[1]);
    // These edges may fall inside a pixel. The first column is the pixel holding the left edge,
    // the last the one holding the right edge: edges at 64.3 and 511.6 would give 64 and 511.
    const float left = open.originX + stripB.x * open.unitPixels;
    const float right = open.originX + (stripB.x + stripB.w) * open.unitPixels;
    EXPECT_EQ(playheadColumn(0.0f, 6.0f, stripB, open), static_cast<int32_t>(std::floor(left)));
    EXPECT_EQ(playheadColumn(6.0f, 6.0f, stripB, open), static_cast<int32_t>(std::ceil(right)) - 1);
}

// While a clip plays, the shown position changes only when the animation step does. From step 10,
// a time of 10.4 steps keeps 1.0 and 11.1 steps takes 1.05. Going from stopped to playing or back
// skips that wait.
TEST(Playhead, TakenAtTheAnimationFrameRateButStartsAndStopsAtOnce)
{
    const float step = 1.0f / pulseFramesPerSec;
    struct Case {
        const char* what;
        float shown;
        float polled;
        float animTime; // shown at step 10
        float after;
    };
    const Case cases[] = {
        {"same animation frame: kept", 1.0f, 1.03f, 10.4f * step, 1.0f},
        {"next animation frame: taken", 1.0f, 1.05f, 11.1f * step, 1.05f},
        {"starts within the frame", -1.0f, 0.2f, 10.4f * step, 0.2f},
        {"stops within the frame", 1.0f, -1.0f, 10.4f * step, -1.0f},
        {"still stopped", -1.0f, -1.0f, 11.1f * step, -1.0f},
    };
    for (const Case& c : cases) {
        // The second slot is stopped throughout, to show that taking the first slot's position
        // leaves it alone.
        float shown[2] = {c.shown, -1.0f};
        int32_t shownStep = 10;
        const float polled[2] = {c.polled, -1.0f};
        takePlayheads(shown, shownStep, polled, c.animTime);
        EXPECT_EQ(shown[0], c.after) << c.what;
        EXPECT_EQ(shown[1], -1.0f) << c.what;
        EXPECT_EQ(shownStep, static_cast<int32_t>(std::floor(c.animTime * pulseFramesPerSec))) << c.what;
    }
}

} // namespace
