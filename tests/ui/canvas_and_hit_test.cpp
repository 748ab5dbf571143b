// Canvas mapping (window pixels <-> canvas units) and the hit areas on the canvas.
#include "ui/canvas_mapping.hpp"
#include "ui/pointer.hpp"
#include "ui/ui_layout.hpp"

#include <gtest/gtest.h>

namespace {

using namespace tandro::ui;

TEST(CanvasMapping, PlacesTheCanvasCentredAtTheScaleOfTheShorterSide)
{
    struct Case {
        const char* what;
        float w, h;
        float originX, originY, unit;
    };
    const Case cases[] = {
        // 507 rows of 507.6: the height sets the scale, half a pixel of band each side.
        {"default window", 756.0f, 507.0f, 0.447f, 0.0f, 1.348404f},
        // 2:1 window: the height sets the scale, bands of backdrop left and right.
        {"twice as wide as high", 1600.0f, 800.0f, 204.255f, 0.0f, 2.127659f},
        {"tall window", 756.0f, 1000.0f, 0.0f, 246.2f, 1.35f},
        {"zero size falls back to the default content", 0.0f, 0.0f, -378.0f, -253.8f, 1.35f},
    };
    for (const Case& c : cases) {
        const CanvasMapping m = canvasMappingFor(c.w, c.h);
        EXPECT_NEAR(m.unitPixels, c.unit, 1e-4f) << c.what;
        EXPECT_NEAR(m.originX, c.originX, 2e-2f) << c.what;
        EXPECT_NEAR(m.originY, c.originY, 2e-2f) << c.what;
    }
}

TEST(CanvasMapping, PointerPixelsMapBackToCanvasUnits)
{
    const CanvasMapping m = canvasMappingFor(1600.0f, 800.0f);
    // The canvas centre is the window centre, and the canvas corners land inside the bands.
    const CanvasPoint centre = windowToCanvas(m, 800.0f, 400.0f);
    EXPECT_NEAR(centre.x, 280.0f, 1e-3f);
    EXPECT_NEAR(centre.y, 188.0f, 1e-3f);
    const CanvasPoint left = windowToCanvas(m, 0.0f, 0.0f);
    EXPECT_LT(left.x, 0.0f);
    EXPECT_NEAR(left.y, 0.0f, 1e-3f);
    const float points[][2] = {{0, 0}, {16, 80}, {276, 150}, {540, 270}, {560, 376}};
    for (const auto& p : points) {
        const CanvasPoint px = canvasToWindow(m, p[0], p[1]);
        const CanvasPoint back = windowToCanvas(m, px.x, px.y);
        EXPECT_NEAR(back.x, p[0], 1e-3f);
        EXPECT_NEAR(back.y, p[1], 1e-3f);
    }
}

TEST(HitAreas, PanelsFirstThenTheButtonOnlyWhenBothClipsAreReady)
{
    struct Case {
        float x, y;
        int32_t whenBothReady;
        int32_t otherwise;
    };
    const Case cases[] = {
        {15.9f, 150.0f, targetNone, targetNone},       // left of the content
        {16.0f, 80.0f, targetPanelA, targetPanelA},    // panel A's corner, bounds inclusive
        {272.0f, 216.0f, targetPanelA, targetPanelA},  // its opposite corner
        {276.0f, 150.0f, targetNone, targetNone},      // the gap between the panels
        {280.0f, 80.0f, targetPanelB, targetPanelB},
        {536.0f, 216.0f, targetPanelB, targetPanelB},
        {540.0f, 150.0f, targetNone, targetNone},      // right of panel B, above the button
        {540.0f, 270.0f, targetSyncButton, targetNone}, // the button reaches past panel B
        {276.0f, 270.0f, targetSyncButton, targetNone}, // under the gap
        {16.0f, 232.0f, targetSyncButton, targetNone},
        {544.0f, 312.0f, targetSyncButton, targetNone},
        {544.1f, 270.0f, targetNone, targetNone},
        {100.0f, 224.0f, targetNone, targetNone},      // between panels and button
        {100.0f, 312.1f, targetNone, targetNone},
        {400.0f, 79.9f, targetNone, targetNone},       // header above panel B
        {100.0f, 40.0f, targetNone, targetNone},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(hoverTargetAt(c.x, c.y, true, true), c.whenBothReady) << c.x << "," << c.y;
        EXPECT_EQ(hoverTargetAt(c.x, c.y, false, false), c.otherwise) << c.x << "," << c.y;
    }
}

TEST(HitAreas, EachTargetIsThePaintedRectangleEdgesIncluded)
{
    struct Case {
        const char* what;
        CanvasRect r;
        int32_t target;
        bool needsBothReady;
    };
    const Case cases[] = {
        {"panel A", panelRects[0], targetPanelA, false},
        {"panel B", panelRects[1], targetPanelB, false},
        {"the sync button", syncButtonRect, targetSyncButton, true},
        {"the listen toggle", listenToggleRect, targetListenToggle, false},
    };
    constexpr float off = 0.25f;
    for (const Case& c : cases) {
        const CanvasRect& r = c.r;
        const float midX = r.x + r.w / 2.0f;
        const float midY = r.y + r.h / 2.0f;
        const float on[][2] = {{r.x, r.y}, {r.x + r.w, r.y}, {r.x, r.y + r.h}, {r.x + r.w, r.y + r.h}, {midX, midY}};
        for (const auto& p : on) {
            EXPECT_EQ(hoverTargetAt(p[0], p[1], true, true), c.target) << c.what << " at " << p[0] << "," << p[1];
            EXPECT_EQ(hoverTargetAt(p[0], p[1], false, true), c.needsBothReady ? targetNone : c.target) << c.what;
        }
        // Just past each edge, along the middle lines: not this target (a neighbour's, or none).
        const float past[][2] = {
            {r.x - off, midY}, {r.x + r.w + off, midY}, {midX, r.y - off}, {midX, r.y + r.h + off}};
        for (const auto& p : past)
            EXPECT_NE(hoverTargetAt(p[0], p[1], true, true), c.target) << c.what << " at " << p[0] << "," << p[1];
    }
}

TEST(HitAreas, TheListenToggleInTheHeaderOnlyWhileItActs)
{
    const CanvasRect& t = listenToggleRect;
    struct Case {
        float x, y;
        int32_t whenEnabled;
    };
    const Case cases[] = {
        {t.x, t.y, targetListenToggle}, // corners, bounds inclusive
        {t.x + t.w, t.y + t.h, targetListenToggle},
        {t.x + t.w / 2.0f, t.y + t.h / 2.0f, targetListenToggle},
        {t.x - 0.1f, t.y + 5.0f, targetNone},
        {t.x + t.w + 0.1f, t.y + 5.0f, targetNone},
        {t.x + 5.0f, t.y - 0.1f, targetNone}, // the version text above it
        {t.x + 5.0f, t.y + t.h + 0.1f, targetNone},
    };
    for (const Case& c : cases) {
        for (const bool bothReady : {false, true}) {
            EXPECT_EQ(hoverTargetAt(c.x, c.y, bothReady, true), c.whenEnabled) << c.x << "," << c.y;
            EXPECT_EQ(hoverTargetAt(c.x, c.y, bothReady, false), targetNone) << c.x << "," << c.y;
        }
    }
    // It sits in the header, clear of the rule and of panel B below it.
    EXPECT_LT(t.y + t.h, headerRuleY);
    EXPECT_LE(t.x + t.w, contentRight);
}

} // namespace
