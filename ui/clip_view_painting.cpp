// What an analysed clip panel draws besides its texts: the tempo controls and the waveform strip
// with its beat grid. Reads only the window's copies; painted into the content layer, so none of
// it costs anything while nothing changes.
#include "TandroLiteUI.hpp"

#include "sync/sync_plan.hpp"
#include "ui/beat_grid.hpp"
#include "ui/controls.hpp"
#include "ui/palette.hpp"

#include <algorithm>
#include <cmath>

START_NAMESPACE_DISTRHO

using namespace tandro::ui;

namespace {

// Pixel columns a strip draws at most (a strip 224 units wide at 18 pixels a unit).
constexpr int32_t stripPixelsMax = 4096;

// The extremes, in -1..1, of the view's columns that pixel column `j` of `n` spans.
void pixelExtremes(const tandro::ClipView& view, int32_t j, int32_t n, float& low, float& high)
{
    low = 0.0f;
    high = 0.0f;
    if (!(view.secondsPerColumn > 0.0f) || view.columnCount <= 0)
        return;
    const double perPixel = double(view.durationSec) / double(n);
    const double spc = double(view.secondsPerColumn);
    const int32_t last = std::min(view.columnCount, tandro::overviewColumns) - 1;
    const int32_t from = int32_t(std::floor(double(j) * perPixel / spc));
    if (from > last)
        return;
    const int32_t to = std::clamp(int32_t(std::ceil(double(j + 1) * perPixel / spc)) - 1, from, last);
    int32_t lo = view.low[from];
    int32_t hi = view.high[from];
    for (int32_t c = from + 1; c <= to; ++c) {
        lo = std::min<int32_t>(lo, view.low[c]);
        hi = std::max<int32_t>(hi, view.high[c]);
    }
    low = float(lo) / float(tandro::viewLevels);
    high = float(hi) / float(tandro::viewLevels);
}

} // namespace

void TandroLiteUI::paintPanelControls(int slot)
{
    const tandro::ClipAnalysis& clip = state.slotCopy[slot].analysis;
    selectFont(displayFont);
    textAlign(ALIGN_CENTER | ALIGN_MIDDLE);
    for (int32_t i = 0; i < panelControlCount; ++i) {
        const PanelControl control = static_cast<PanelControl>(i);
        const bool word = control == PanelControl::tapTempo;
        fontSize(word ? 8.0f : 9.0f);
        textLetterSpacing(word ? 0.8f : 0.0f);
        const bool enabled = panelControlEnabled(clip, control);
        const CanvasRect r = panelControlRect(slot, control);
        beginPath();
        roundedRect(r.x + 0.5f, r.y + 0.5f, r.w - 1.0f, r.h - 1.0f, 2.5f);
        fillColor(paletteColour(inkWhite, enabled ? 0.06f : 0.02f));
        fill();
        strokeColor(paletteColour(softWhite, enabled ? 0.38f : 0.12f));
        strokeWidth(1.0f);
        stroke();
        const Color ink = paletteColour(softWhite, enabled ? 0.9f : 0.25f);
        fillColor(ink);
        const float cy = r.y + r.h / 2.0f + 0.5f;
        if (word) {
            text(r.x + r.w / 2.0f, cy, panelControlLabel(control), nullptr);
            continue;
        }
        // The face's multiplication and division signs are small dots at this size, and a
        // division sign then reads as a plus: both are drawn, the figure set beside them.
        const float sx = r.x + r.w / 2.0f - 3.0f;
        strokeColor(ink);
        strokeWidth(1.1f);
        beginPath();
        if (control == PanelControl::doubleTempo) {
            moveTo(sx - 2.0f, cy - 2.0f);
            lineTo(sx + 2.0f, cy + 2.0f);
            moveTo(sx - 2.0f, cy + 2.0f);
            lineTo(sx + 2.0f, cy - 2.0f);
            stroke();
        } else {
            moveTo(sx - 2.6f, cy);
            lineTo(sx + 2.6f, cy);
            stroke();
            beginPath();
            circle(sx, cy - 2.5f, 0.8f);
            circle(sx, cy + 2.5f, 0.8f);
            fill();
        }
        text(r.x + r.w / 2.0f + 3.0f, cy, "2", nullptr);
    }
    textLetterSpacing(0.0f);
}

void TandroLiteUI::paintClipStrip(int slot, const CanvasRect& panel)
{
    const tandro::ClipView& view = state.slotCopy[slot].view;
    const CanvasRect s = panelStripRect(panel);
    beginPath();
    rect(s.x, s.y, s.w, s.h);
    fillColor(Color(0.0f, 0.0f, 0.0f, 0.22f));
    fill();
    if (!(view.durationSec > 0.0f))
        return;

    const CanvasMapping m = canvasMapping();
    const float pixel = 1.0f / m.unitPixels; // one window pixel in canvas units
    const int32_t n = std::clamp(int32_t(std::ceil(s.w * m.unitPixels)), 1, stripPixelsMax);
    const float centre = s.y + s.h / 2.0f;
    const float half = s.h / 2.0f - 1.0f;
    // The outline of the waveform, left to right along the highs and back along the lows; a
    // column of silence keeps one pixel, a line along the middle.
    const auto edges = [&](int32_t j, float& top, float& bottom) {
        float low = 0.0f;
        float high = 0.0f;
        pixelExtremes(view, j, n, low, high);
        top = centre - high * half;
        bottom = centre - low * half;
        if (bottom - top < pixel) {
            const float mid = (top + bottom) / 2.0f;
            top = mid - pixel / 2.0f;
            bottom = mid + pixel / 2.0f;
        }
    };
    const auto xOf = [&](int32_t j) { return s.x + (float(j) + 0.5f) * s.w / float(n); };
    float top = 0.0f;
    float bottom = 0.0f;
    beginPath();
    for (int32_t j = 0; j < n; ++j) {
        edges(j, top, bottom);
        if (j == 0)
            moveTo(xOf(j), top);
        else
            lineTo(xOf(j), top);
    }
    for (int32_t j = n - 1; j >= 0; --j) {
        edges(j, top, bottom);
        lineTo(xOf(j), bottom);
    }
    closePath();
    fillColor(paletteColour(softWhite, 0.32f));
    fill();

    // The grid over it, each line on one pixel column of the window.
    BeatLine lines[beatLinesMax];
    const int32_t count =
        beatGridLines(view, tandro::workingTempo(state.slotCopy[slot].analysis), s.w, m.unitPixels, lines);
    for (const bool strong : {false, true}) {
        beginPath();
        for (int32_t i = 0; i < count; ++i) {
            if (lines[i].strong != strong)
                continue;
            const float windowX = std::floor(m.originX + (s.x + lines[i].x) * m.unitPixels) + 0.5f;
            const float x = (windowX - m.originX) / m.unitPixels;
            moveTo(x, s.y);
            lineTo(x, s.y + s.h);
        }
        strokeColor(paletteColour(accentLime, strong ? 0.75f : 0.3f));
        strokeWidth(pixel);
        stroke();
    }
}

END_NAMESPACE_DISTRHO
