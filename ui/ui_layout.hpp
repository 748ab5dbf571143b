// Window sizes and the places of everything on the 560 x 376 drawing canvas, in canvas units.
#pragma once

namespace tandro::ui {

struct CanvasRect {
    float x;
    float y;
    float w;
    float h;
};

// Window, in pixels at scale factor 1.
constexpr unsigned baseWindowWidth = 756;
constexpr unsigned baseWindowHeight = 459; // the framework's declared default
constexpr float openWindowHeight = 507.6f; // 376 x 1.35: the canvas at 1.35 pixels a unit
constexpr unsigned minWindowWidth = 642;
constexpr unsigned minWindowHeight = 431;

constexpr float canvasWidth = 560.0f;
constexpr float canvasHeight = 376.0f;
constexpr float defaultUnitPixels = 1.35f;

constexpr float contentLeft = 16.0f;
constexpr float contentRight = 544.0f;

constexpr float logoX = 16.0f;
constexpr float logoY = 9.0f;
constexpr float logoHeight = 50.0f;
constexpr float logoWidth = 62.162163f; // 50 x 368 / 296
constexpr float headerTextWithLogo = 90.16216f;
constexpr float headerTextWithoutLogo = 28.0f;
constexpr float titleRowY = 28.0f;
constexpr float taglineY = 46.0f;
constexpr float headerRuleY = 64.0f;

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
