// The whole frame: backdrop, header, both clip panels, the sync button, the summary row, the
// version text, the listen toggle, the status line and the playheads. Reads only the window's state value; what does not change
// from frame to frame is kept in off-screen layers.
#include "TandroLiteUI.hpp"

#include "ui/animation_clock.hpp"
#include "ui/display_text.hpp"
#include "ui/palette.hpp"
#include "ui/playhead.hpp"
#include "ui/status_line.hpp"

#include <cmath>

START_NAMESPACE_DISTRHO

using namespace tandro::ui;

void TandroLiteUI::onNanoDisplay()
{
    prepareAssets();
    const double now = monotonicSeconds();
    const uint32_t w = getWidth();
    const uint32_t h = getHeight();
    const FrameContent content = frameContentOf(state, w, h, now);
    if (staticLayer.fit(w, h) && contentLayer.fit(w, h))
        paintThroughLayers(content, now);
    else
        paintWhole(now);
    rememberPaintedFrame(content);
}

void TandroLiteUI::paintWhole(double nowSec)
{
    paintBackdrop();
    beginCanvas();
    paintHeader();
    paintClipPanel(0, panelRects[0]);
    paintClipPanel(1, panelRects[1]);
    paintPulseRing();
    paintSyncButton();
    paintSummaryLabels();
    paintSummaryValues();
    paintVersion();
    paintListenToggle();
    paintStatusLine(nowSec);
    paintPlayheads();
    restore();
}

// The static layer (backdrop, header, summary labels, version) is painted again only for a new
// size or newly loaded fonts or logo; the content layer (the static layer, panels, button,
// summary values, listen toggle, status line) only when what it shows changed. A frame that
// changes only the pulse or the playheads copies the content layer and strokes the ring and the
// playheads over it. Nothing else overlaps the ring or
// the button and each layer keeps paintWhole's order, so the frame is paintWhole's to within one
// level of a channel at a few anti-aliased edges, among them the pixels where the ring's and the
// button's edges meet, which now get the ring over the button rather than under it.
void TandroLiteUI::paintThroughLayers(const FrameContent& content, double nowSec)
{
    const uint32_t w = content.width;
    const uint32_t h = content.height;
    const DrawTarget window = OffscreenLayer::currentTarget();
    const StaticLayerKey key{w, h, displayFont, monoFont, logo.isValid()};
    const bool staticStale = !(staticLayerKey == key);
    if (staticStale || !contentLayerPainted || !sameApartFromOverlays(contentLayerShows, content)) {
        // The framework began this frame and nothing is drawn yet: end it and paint the layers
        // in frames of their own.
        NanoVG::endFrame();
        if (staticStale) {
            staticLayer.drawInto();
            NanoVG::beginFrame(w, h);
            paintBackdrop();
            beginCanvas();
            paintHeader();
            paintSummaryLabels();
            paintVersion();
            restore();
            NanoVG::endFrame();
            staticLayerKey = key;
        }
        staticLayer.copyTo(contentLayer);
        contentLayer.drawInto();
        NanoVG::beginFrame(w, h);
        beginCanvas();
        paintClipPanel(0, panelRects[0]);
        paintClipPanel(1, panelRects[1]);
        paintSyncButton();
        paintSummaryValues();
        paintListenToggle();
        paintStatusLine(nowSec);
        restore();
        NanoVG::endFrame();
        contentLayerShows = content;
        contentLayerPainted = true;
        OffscreenLayer::restoreTarget(window);
        NanoVG::beginFrame(w, h);
    }
    contentLayer.copyTo(window);
    beginCanvas();
    paintPulseRing();
    paintPlayheads();
    restore();
}

void TandroLiteUI::paintBackdrop()
{
    const float w = static_cast<float>(getWidth());
    const float h = static_cast<float>(getHeight());
    beginPath();
    rect(0.0f, 0.0f, w, h);
    fillPaint(linearGradient(0.0f, 0.0f, 0.0f, h, paletteColour(backdropTop, 1.0f), paletteColour(backdropBottom, 1.0f)));
    fill();
}

void TandroLiteUI::beginCanvas()
{
    save();
    const CanvasMapping mapping = canvasMapping();
    translate(mapping.originX, mapping.originY);
    scale(mapping.unitPixels, mapping.unitPixels);
}

void TandroLiteUI::rememberPaintedFrame(const FrameContent& content)
{
    // Some drivers (Mesa's software rasteriser among them) size the drawable's buffer to the
    // window only after the first frame at a new size, so such a frame is not taken as shown and
    // the next tick paints it again.
    const bool sizeSettled = content.width == lastPaintWidth && content.height == lastPaintHeight;
    painted = sizeSettled ? content : FrameContent{};
    lastPaintWidth = content.width;
    lastPaintHeight = content.height;
}

void TandroLiteUI::paintHeader()
{
    float x0 = headerTextWithoutLogo;
    if (logo.isValid()) {
        beginPath();
        fillPaint(imagePattern(logoX, logoY, logoWidth, logoHeight, 0.0f, logo, 1.0f));
        rect(logoX, logoY, logoWidth, logoHeight);
        fill();
        x0 = headerTextWithLogo;
    }

    selectFont(displayFont);
    fontSize(21.0f);
    textLetterSpacing(0.9f);
    textAlign(ALIGN_LEFT | ALIGN_MIDDLE);
    Rectangle<float> bounds;
    fillColor(paletteColour(inkWhite, 1.0f));
    text(x0, titleRowY, "TANDRO", nullptr);
    textBounds(x0, titleRowY, "TANDRO", nullptr, bounds);
    const float x1 = bounds.getX() + bounds.getWidth() + 1.0f;
    fillColor(paletteColour(accentLime, 1.0f));
    text(x1, titleRowY, "LAB", nullptr);
    textBounds(x1, titleRowY, "LAB", nullptr, bounds);
    const float x2 = bounds.getX() + bounds.getWidth();

    beginPath();
    roundedRect(x2 + 10.0f, 16.0f, 40.0f, 24.0f, 3.0f);
    strokeColor(paletteColour(accentLime, 0.75f));
    strokeWidth(1.0f);
    stroke();
    fontSize(8.0f);
    textLetterSpacing(1.6f);
    textAlign(ALIGN_CENTER | ALIGN_MIDDLE);
    fillColor(paletteColour(accentLime, 0.95f));
    text(x2 + 30.0f, titleRowY, "LITE", nullptr);

    fontSize(7.5f);
    textLetterSpacing(1.6f);
    textAlign(ALIGN_LEFT | ALIGN_MIDDLE);
    fillColor(paletteColour(softWhite, 0.82f));
    text(x0, taglineY, "DOS AUDIOS, UN BOTON", nullptr);
    textLetterSpacing(0.0f);

    beginPath();
    moveTo(contentLeft, headerRuleY);
    lineTo(contentRight, headerRuleY);
    strokeColor(paletteColour(ruleGrey, 0.9f));
    strokeWidth(1.0f);
    stroke();
}

void TandroLiteUI::paintPulseRing()
{
    if (!bothReady())
        return;
    // A 1.1 Hz pulse of the ring around the active button invites the press.
    const float p = std::sin(6.9115043f * state.animTime);
    beginPath();
    roundedRect(14.5f, 230.5f, 531.0f, 83.0f, 7.0f);
    strokeColor(paletteColour(accentLime, (p + 1.0f) * 0.09f + 0.1f));
    strokeWidth(2.0f);
    stroke();
}

void TandroLiteUI::paintPlayheads()
{
    const CanvasMapping m = canvasMapping();
    beginPath();
    bool any = false;
    for (int slot = 0; slot < 2; ++slot) {
        const CanvasRect s = panelStripRect(panelRects[slot]);
        const int32_t column = playheadColumn(state.playheadSec[slot], state.slotCopy[slot].view.durationSec, s, m);
        if (column < 0)
            continue;
        // On the middle of its pixel column, as the beat grid's lines are.
        const float x = (static_cast<float>(column) + 0.5f - m.originX) / m.unitPixels;
        moveTo(x, s.y);
        lineTo(x, s.y + s.h);
        any = true;
    }
    if (!any)
        return;
    strokeColor(paletteColour(inkWhite, 0.95f));
    strokeWidth(1.0f / m.unitPixels);
    stroke();
}

void TandroLiteUI::paintListenToggle()
{
    const bool on = state.auditionOn != 0;
    const bool enabled = listenEnabled(state);
    const float g = state.listenGlow;
    const CanvasRect& r = listenToggleRect;
    beginPath();
    roundedRect(r.x + 0.5f, r.y + 0.5f, r.w - 1.0f, r.h - 1.0f, 3.0f);
    if (on)
        fillColor(paletteColour(accentLime, 0.88f + 0.12f * g));
    else
        fillColor(paletteColour(inkWhite, enabled ? 0.04f + 0.06f * g : 0.02f));
    fill();
    strokeColor(on ? paletteColour(accentLime, 1.0f) : paletteColour(softWhite, enabled ? 0.38f + 0.3f * g : 0.12f));
    strokeWidth(1.0f);
    stroke();

    // A play triangle, then the word; dark on the lime fill, light on the dark face.
    const Color ink = on ? Color(0.05f, 0.06f, 0.05f, 1.0f) : paletteColour(softWhite, enabled ? 0.9f : 0.3f);
    const float cy = r.y + r.h / 2.0f;
    beginPath();
    moveTo(r.x + 9.0f, cy - 3.5f);
    lineTo(r.x + 15.0f, cy);
    lineTo(r.x + 9.0f, cy + 3.5f);
    closePath();
    fillColor(ink);
    fill();
    selectFont(displayFont);
    fontSize(8.0f);
    textLetterSpacing(1.6f);
    textAlign(ALIGN_CENTER | ALIGN_MIDDLE);
    text(r.x + (r.w + 14.0f) / 2.0f, cy + 0.5f, "ESCUCHAR", nullptr);
    textLetterSpacing(0.0f);
}

void TandroLiteUI::paintSyncButton()
{
    const float g = state.buttonGlow;
    const bool active = bothReady();
    const CanvasRect& b = syncButtonRect;
    const Color top(surfaceTop.r + 0.05f * g, surfaceTop.g + 0.06f * g, surfaceTop.b, 1.0f);

    beginPath();
    roundedRect(b.x, b.y, b.w, b.h, syncButtonRadius);
    fillPaint(linearGradient(b.x, b.y, b.x, b.y + b.h, top, paletteColour(buttonBottom, 1.0f)));
    fill();

    if (active) {
        beginPath();
        roundedRect(b.x, b.y, b.w, b.h, syncButtonRadius);
        fillColor(paletteColour(inkWhite, 0.08f + 0.06f * g));
        fill();
    }

    beginPath();
    roundedRect(16.5f, 232.5f, 527.0f, 79.0f, syncButtonRadius);
    strokeColor(paletteColour(accentLime, active ? 0.55f : 0.25f));
    strokeWidth(1.0f);
    stroke();

    selectFont(displayFont);
    fontSize(17.0f);
    textLetterSpacing(2.2f);
    fillColor(paletteColour(accentLime, active ? 1.0f : 0.45f));
    textAlign(ALIGN_LEFT | ALIGN_MIDDLE);
    Rectangle<float> bounds;
    const float advance = textBounds(0.0f, 0.0f, "SINCRONIZAR TODO", nullptr, bounds);
    const float a = (501.0f - advance) / 2.0f;

    beginPath();
    circle(25.0f + a, 264.0f, 6.0f);
    moveTo(29.5f + a, 259.5f);
    lineTo(31.75f + a, 257.25f);
    strokeColor(paletteColour(softWhite, active ? 0.9f : 0.4f));
    strokeWidth(1.5f);
    stroke();

    text(43.0f + a, 264.0f, "SINCRONIZAR TODO", nullptr);

    fontSize(7.5f);
    textLetterSpacing(1.6f);
    textAlign(ALIGN_CENTER | ALIGN_MIDDLE);
    if (active) {
        fillColor(paletteColour(softWhite, 0.8f));
        text(280.0f, 288.0f, "TEMPO MEDIO + TONALIDAD", nullptr);
    } else {
        fillColor(paletteColour(softWhite, 0.45f));
        text(280.0f, 288.0f, "CARGA LOS DOS AUDIOS", nullptr);
    }
    textLetterSpacing(0.0f);
}

void TandroLiteUI::paintSummaryLabels()
{
    selectFont(displayFont);
    fontSize(7.0f);
    textLetterSpacing(1.6f);
    textAlign(ALIGN_LEFT | ALIGN_MIDDLE);
    fillColor(paletteColour(softWhite, 0.72f));
    text(summaryTempoX, summaryLabelY, "TEMPO", nullptr);
    text(summaryClipAX, summaryLabelY, "PISTA A", nullptr);
    text(summaryClipBX, summaryLabelY, "PISTA B", nullptr);
    textLetterSpacing(0.0f);
}

void TandroLiteUI::paintSummaryValues()
{
    // Set again: in a layered frame the labels are painted in another frame.
    textLetterSpacing(0.0f);
    textAlign(ALIGN_LEFT | ALIGN_MIDDLE);

    SummaryTexts texts;
    const tandro::ClipAnalysis clips[2] = {state.slotCopy[0].analysis, state.slotCopy[1].analysis};
    formatSummary(texts, clips, state.planCopy);
    const bool anyReady = clips[0].hasAnalysis != 0 || clips[1].hasAnalysis != 0;

    selectFont(displayFont);
    fontSize(15.0f);
    fillColor(paletteColour(inkWhite, anyReady ? 1.0f : 0.4f));
    const float tempoEnd = text(summaryTempoX, summaryValueY, texts.tempo, nullptr);
    if (texts.project[0] != '\0') {
        // What the host plays, beside the target; amber while the two differ.
        fontSize(8.0f);
        textLetterSpacing(1.2f);
        fillColor(texts.projectDiffers ? paletteColour(warningAmber, 0.95f) : paletteColour(softWhite, 0.75f));
        text(tempoEnd + 8.0f, summaryValueY + 1.0f, texts.project, nullptr);
    }
    if (texts.hint[0] != '\0') {
        // On the label row, after "TEMPO" as the static layer drew it.
        fontSize(7.0f);
        textLetterSpacing(1.6f);
        Rectangle<float> bounds;
        const float labelEnd = summaryTempoX + textBounds(0.0f, 0.0f, "TEMPO", nullptr, bounds);
        textLetterSpacing(1.2f);
        fillColor(paletteColour(warningAmber, 0.95f));
        text(labelEnd + 8.0f, summaryLabelY, texts.hint, nullptr);
    }
    textLetterSpacing(0.0f);

    selectFont(monoFont);
    fontSize(12.0f);
    fillColor(paletteColour(softWhite, 0.9f));
    text(summaryClipAX, summaryValueY, texts.clipA, nullptr);

    selectFont(displayFont);
    fontSize(12.0f);
    fillColor(paletteColour(softWhite, 0.9f));
    text(summaryClipBX, summaryValueY, texts.clipB, nullptr);
}

void TandroLiteUI::paintVersion()
{
    selectFont(displayFont);
    fontSize(7.0f);
    textLetterSpacing(1.4f);
    textAlign(ALIGN_RIGHT | ALIGN_MIDDLE);
    fillColor(paletteColour(softWhite, 0.55f));
    text(contentRight, titleRowY, "TANDRO LAB LITE 1.0", nullptr);
    textLetterSpacing(0.0f);
}

void TandroLiteUI::paintStatusLine(double nowSec)
{
    const float alpha = statusAlpha(state.statusLine, state.statusUntil, nowSec);
    if (alpha > 0.0f) {
        selectFont(displayFont);
        fontSize(9.0f);
        textLetterSpacing(1.2f);
        textAlign(ALIGN_CENTER | ALIGN_MIDDLE);
        fillColor(paletteColour(state.statusTone == StatusTone::failure ? warningAmber : accentLime, alpha));
        text(statusLineX, statusLineY, state.statusLine, nullptr);
        textLetterSpacing(0.0f);
    }
}

END_NAMESPACE_DISTRHO
