// One clip panel: the card with its state (empty, loading, analysed, missing), file name, tempo
// (marked when corrected, and with where it came from when not the analysis), key, semitone shift, tempo controls, waveform strip and load
// progress. Reads only the window's copies.
#include "TandroLiteUI.hpp"

#include "ui/controls.hpp"
#include "ui/display_text.hpp"
#include "ui/palette.hpp"

#include <algorithm>
#include <cmath>

START_NAMESPACE_DISTRHO

using namespace tandro::ui;

namespace {

// How much of an earlier clip shows through while the panel says its latest load failed.
constexpr float unchangedPanelAlpha = 0.4f;

} // namespace

void TandroLiteUI::paintClipPanel(int slot, const CanvasRect& r)
{
    const float g = state.panelGlow[slot];
    const tandro::SlotSnapshot& copy = state.slotCopy[slot];
    const tandro::ClipAnalysis& clip = copy.analysis;
    const bool ready = copy.holdsAnalysis();
    const int32_t failure = copy.failure;
    const float x = r.x;
    const float y = r.y;
    const float w = r.w;
    const float h = r.h;

    beginPath();
    roundedRect(x, y, w, h, 5.0f);
    const Color top(surfaceTop.r + 0.03f * g, surfaceTop.g + 0.03f * g, surfaceTop.b, 1.0f);
    fillPaint(linearGradient(x, y, x, y + h, top, paletteColour(panelBottom, 1.0f)));
    fill();

    if (ready) {
        beginPath();
        roundedRect(x, y, w, h, 5.0f);
        strokeColor(paletteColour(inkWhite, 0.154f));
        strokeWidth(2.0f);
        stroke();
    }

    beginPath();
    roundedRect(x + 0.5f, y + 0.5f, w - 1.0f, h - 1.0f, 5.0f);
    strokeWidth(1.0f);
    if (ready)
        strokeColor(paletteColour(panelEdge, 1.0f));
    else
        strokeColor(Color(emptyPanelBorder.r + 0.12f * g, emptyPanelBorder.g + 0.14f * g,
                          emptyPanelBorder.b + 0.12f * g, 1.0f));
    stroke();

    beginPath();
    rect(x + 1.0f, y + 8.0f, 2.0f, h - 16.0f);
    if (copy.state == tandro::SlotState::missing || failure != tandro::SlotSnapshot::noFailure)
        fillColor(paletteColour(warningAmber, 0.6f));
    else
        fillColor(paletteColour(inkWhite, ready ? 0.85f : 0.3f));
    fill();

    selectFont(displayFont);
    fontSize(7.5f);
    textLetterSpacing(1.8f);
    textAlign(ALIGN_LEFT | ALIGN_MIDDLE);
    fillColor(paletteColour(softWhite, 0.9f));
    text(x + 16.0f, y + 16.0f, slot == 0 ? "PISTA A" : "PISTA B", nullptr);
    textLetterSpacing(0.0f);

    if (!ready) {
        IdlePanelTexts texts;
        formatIdlePanel(texts, copy);
        // Three lines sit where the empty panel's two do, one step higher.
        const float firstY = y + (texts.hint != nullptr ? 64.0f : 72.0f);
        textAlign(ALIGN_CENTER | ALIGN_MIDDLE);
        fontSize(9.0f);
        textLetterSpacing(1.4f);
        fillColor(texts.warning ? paletteColour(warningAmber, 0.95f) : paletteColour(softWhite, 0.75f));
        text(x + w / 2.0f, firstY, texts.headline, nullptr);
        if (texts.missing) {
            // A file name, not a label: no letter spacing, brighter than the formats line.
            fontSize(8.0f);
            textLetterSpacing(0.6f);
            fillColor(paletteColour(softWhite, 0.75f));
        } else {
            fontSize(7.0f);
            textLetterSpacing(1.2f);
            fillColor(paletteColour(softWhite, 0.5f));
        }
        text(x + w / 2.0f, firstY + 16.0f, texts.detail, nullptr);
        if (texts.hint != nullptr) {
            fontSize(7.0f);
            textLetterSpacing(1.2f);
            fillColor(paletteColour(softWhite, 0.5f));
            text(x + w / 2.0f, firstY + 32.0f, texts.hint, nullptr);
        }
        textLetterSpacing(0.0f);
    } else {
        // A load that failed left the earlier clip in the slot: shown dimmed, under a badge.
        const bool unchanged = failure != tandro::SlotSnapshot::noFailure;
        if (unchanged)
            globalAlpha(unchangedPanelAlpha);
        char name[40];
        formatFileName(name, sizeof name, copy.fileName);
        if (name[0] != '\0') {
            textAlign(ALIGN_RIGHT | ALIGN_MIDDLE);
            fontSize(7.5f);
            textLetterSpacing(0.6f);
            fillColor(paletteColour(softWhite, 0.6f));
            text(x + w - 16.0f, y + 16.0f, name, nullptr);
            textLetterSpacing(0.0f);
        }

        const tandro::TempoSource source = copy.view.tempoSource;
        char tempo[32];
        formatClipTempo(tempo, sizeof tempo, clip, source);
        textAlign(ALIGN_LEFT | ALIGN_MIDDLE);
        fontSize(30.0f);
        fillColor(paletteColour(inkWhite, 1.0f));
        const float tempoEnd = text(x + 16.0f, y + 64.0f, tempo, nullptr);
        float footEnd = tempoEnd;
        if (const char* label = tempoSourceLabel(source)) {
            // Where a tempo not the analysis's came from, small at the figure's foot: the
            // controls' row leaves no room below it.
            textAlign(ALIGN_LEFT | ALIGN_BASELINE);
            fontSize(7.0f);
            textLetterSpacing(1.2f);
            fillColor(paletteColour(softWhite, 0.85f));
            footEnd = text(tempoEnd + 6.0f, y + 74.0f, label, nullptr);
            textLetterSpacing(0.0f);
        }
        char range[32];
        formatTempoRange(range, sizeof range, copy.view.slowestBpm, copy.view.fastestBpm);
        if (range[0] != '\0') {
            // A tempo that drifts or changes: the range its beats keep, beside the source word.
            textAlign(ALIGN_LEFT | ALIGN_BASELINE);
            fontSize(7.0f);
            textLetterSpacing(1.2f);
            fillColor(paletteColour(softWhite, 0.85f));
            text(footEnd + 6.0f, y + 74.0f, range, nullptr);
            textLetterSpacing(0.0f);
        }
        if (tempoCorrected(clip, source)) {
            // The user's tempo, not the analysis's: a lime dot at the figure's top right.
            beginPath();
            circle(tempoEnd + 4.5f, y + 53.0f, 2.5f);
            fillColor(paletteColour(accentLime, 0.95f));
            fill();
        }

        const tandro::KeyInUse keyInUse = copy.view.keyInUse;
        char key[24];
        formatKeyInUse(key, sizeof key, clip, keyInUse);
        textAlign(ALIGN_RIGHT | ALIGN_MIDDLE);
        fontSize(17.0f);
        fillColor(paletteColour(accentLime, 1.0f));
        text(x + w - 16.0f, y + 64.0f, key, nullptr);
        if (const char* label = keySourceLabel(keyInUse.source)) {
            // Where a key the file states came from, small at the key's foot, left of it.
            Rectangle<float> bounds;
            const float keyWidth = textBounds(0.0f, 0.0f, key, nullptr, bounds);
            textAlign(ALIGN_RIGHT | ALIGN_BASELINE);
            fontSize(7.0f);
            textLetterSpacing(1.2f);
            fillColor(paletteColour(softWhite, 0.85f));
            text(x + w - 16.0f - keyWidth - 6.0f, y + 74.0f, label, nullptr);
            textLetterSpacing(0.0f);
        }

        const float shift = slot == 0 ? state.planCopy.shiftA : state.planCopy.shiftB;
        if (std::fabs(shift) > 0.01f) {
            char shiftText[24];
            formatShift(shiftText, sizeof shiftText, shift);
            textAlign(ALIGN_RIGHT | ALIGN_MIDDLE);
            fontSize(10.0f);
            textLetterSpacing(0.8f);
            fillColor(paletteColour(accentLime, 0.9f));
            text(x + w - 16.0f, y + panelShiftY, shiftText, nullptr);
            textLetterSpacing(0.0f);
        }
        paintPanelControls(slot);
        paintClipStrip(slot, r);
        if (unchanged) {
            globalAlpha(1.0f);
            paintUnchangedBadge(r);
        }
    }

    if (copy.state == tandro::SlotState::loading) {
        const float p = std::clamp(static_cast<float>(copy.progressPercent), 0.0f, 100.0f);
        beginPath();
        rect(x + 16.0f, y + h - 16.0f, w - 32.0f, 2.0f);
        fillColor(paletteColour(ruleGrey, 0.7f));
        fill();
        beginPath();
        rect(x + 16.0f, y + h - 16.0f, p * (w - 32.0f) * 0.01f, 2.0f);
        fillColor(paletteColour(accentLime, 0.95f));
        fill();
    }
}

void TandroLiteUI::paintUnchangedBadge(const CanvasRect& r)
{
    // Centred on the waveform strip, which is dimmed under it.
    const CanvasRect strip = panelStripRect(r);
    const float cx = strip.x + strip.w / 2.0f;
    const float cy = strip.y + strip.h / 2.0f;
    selectFont(displayFont);
    fontSize(8.0f);
    textLetterSpacing(1.4f);
    Rectangle<float> bounds;
    const float advance = textBounds(0.0f, 0.0f, unchangedPanelText, nullptr, bounds);
    const float bw = advance + 16.0f;
    const float bh = 15.0f;
    beginPath();
    roundedRect(cx - bw / 2.0f, cy - bh / 2.0f, bw, bh, 3.0f);
    fillColor(paletteColour(panelBottom, 0.92f));
    fill();
    strokeColor(paletteColour(warningAmber, 0.9f));
    strokeWidth(1.0f);
    stroke();
    textAlign(ALIGN_CENTER | ALIGN_MIDDLE);
    fillColor(paletteColour(warningAmber, 1.0f));
    text(cx, cy + 0.5f, unchangedPanelText, nullptr);
    textLetterSpacing(0.0f);
}

END_NAMESPACE_DISTRHO
