// Window sizes and the places of everything on the 560 x 376 drawing canvas, in canvas units.
#pragma once

#include "plugin/window_size.hpp"

namespace tandro::ui {

struct CanvasRect {
    float x;
    float y;
    float w;
    float h;
};

// Whether the point lies on the rectangle, its edges included: what is painted there is what
// the pointer hits.
constexpr bool rectContains(const CanvasRect& r, float x, float y)
{
    return x >= r.x && x <= r.x + r.w && y >= r.y && y <= r.y + r.h;
}

constexpr float canvasWidth = 560.0f;
constexpr float canvasHeight = 376.0f;
constexpr float defaultUnitPixels = 1.35f;

// Window, in pixels at scale factor 1: built at the default size (plugin/window_size.hpp), then
// opened at the whole canvas at defaultUnitPixels.
constexpr float openWindowWidth = canvasWidth * defaultUnitPixels;
constexpr float openWindowHeight = canvasHeight * defaultUnitPixels;
static_assert(openWindowWidth == 756.0f && openWindowHeight == 507.6f, "the window's open size, exactly");
static_assert(openWindowWidth == static_cast<float>(defaultWindowWidth), "hosts are told the open width");
constexpr unsigned minWindowWidth = 642;
constexpr unsigned minWindowHeight = 431;

constexpr float contentLeft = 16.0f;
constexpr float contentRight = 544.0f;

constexpr float logoX = 16.0f;
constexpr float logoY = 9.0f;
constexpr float logoHeight = 50.0f;
constexpr float logoWidth = logoHeight * 368.0f / 296.0f; // the logo image is 368 x 296
constexpr float headerTextWithoutLogo = 28.0f;
constexpr float headerTextWithLogo = headerTextWithoutLogo + logoWidth; // moved right past the logo
static_assert(logoWidth == 62.162163f && headerTextWithLogo == 90.16216f, "the header as it has always been drawn");
constexpr float titleRowY = 28.0f;
constexpr float taglineY = 46.0f;
constexpr float headerRuleY = 64.0f;
// The listen toggle: right-aligned under the version text, centred on the tagline's row.
constexpr CanvasRect listenToggleRect{468.0f, 38.0f, 76.0f, 17.0f};

constexpr CanvasRect panelRects[2] = {{16.0f, 80.0f, 256.0f, 136.0f}, {280.0f, 80.0f, 256.0f, 136.0f}};
constexpr CanvasRect syncButtonRect{16.0f, 232.0f, 528.0f, 80.0f};
constexpr float syncButtonRadius = 5.0f;

constexpr float summaryLabelY = 332.0f;
constexpr float summaryValueY = 348.0f;
constexpr float summaryTempoX = 16.0f;
constexpr float summaryClipAX = 200.0f;
constexpr float summaryClipBX = 376.0f;

constexpr float statusLineX = 280.0f;
constexpr float statusLineY = 364.0f;

// Inside an analysed clip panel, from its top left corner: the tempo controls' row under the
// tempo, and the waveform strip along the bottom, as wide as the texts above it.
constexpr float panelControlsTop = 81.0f;
constexpr float panelControlHeight = 14.0f;
constexpr float panelControlGap = 4.0f;
constexpr float panelShiftY = 88.0f; // the semitone shift, right-aligned on the controls' row
constexpr float panelStripLeft = 16.0f;
constexpr float panelStripTop = 100.0f;
constexpr float panelStripHeight = 26.0f;

// The waveform strip of a panel at `panel`.
constexpr CanvasRect panelStripRect(const CanvasRect& panel)
{
    return CanvasRect{panel.x + panelStripLeft, panel.y + panelStripTop, panel.w - 2.0f * panelStripLeft,
                      panelStripHeight};
}

} // namespace tandro::ui
