/*
 * Places the tempo buttons of the two clip panels, decides which are usable, and converts the
 * listen toggle's value. Painting and hit-testing share one rectangle function, so a button is hit
 * where it is drawn. The tempo computed for doubling or halving also decides whether that button
 * is enabled.
 */
#include "ui/controls.hpp"

#include "analysis/tempo_range.hpp"
#include "sync/sync_plan.hpp"

namespace tandro::ui {

namespace {

// Widths of the three controls, canvas units: two for a two-character label, one wider.
constexpr float controlWidths[panelControlCount] = {24.0f, 24.0f, 32.0f};

} // namespace

const char* panelControlLabel(PanelControl control)
{
    switch (control) {
    case PanelControl::doubleTempo:
        return "×2";
    case PanelControl::halveTempo:
        return "÷2";
    case PanelControl::tapTempo:
        break;
    }
    return "TAP";
}

CanvasRect panelControlRect(int32_t slot, PanelControl control)
{
    const CanvasRect& panel = panelRects[slot == 1 ? 1 : 0];
    float x = panel.x + panelStripLeft;
    const int32_t index = static_cast<int32_t>(control);
    // Sums the widths and gaps to the left: index 2 starts 24 + 24 units plus two gaps from the
    // strip's edge.
    for (int32_t i = 0; i < index; ++i)
        x += controlWidths[i] + panelControlGap;
    return CanvasRect{x, panel.y + panelControlsTop, controlWidths[index], panelControlHeight};
}

float correctedTempo(const ClipAnalysis& clip, PanelControl control)
{
    const float bpm = workingTempo(clip);
    switch (control) {
    case PanelControl::doubleTempo:
        return bpm * 2.0f;
    case PanelControl::halveTempo:
        return bpm * 0.5f;
    case PanelControl::tapTempo:
        break;
    }
    // Tapping has no tempo derivable from the clip, so panelControlEnabled answers for it before
    // calling here.
    return 0.0f;
}

bool panelControlEnabled(const ClipAnalysis& clip, PanelControl control)
{
    if (clip.hasAnalysis == 0)
        return false;
    if (control == PanelControl::tapTempo)
        return true;
    // Tests the result, not the current tempo: at 100, doubling checks 200 and halving 50, limits
    // included.
    const float bpm = correctedTempo(clip, control);
    return bpm >= minTempoBpm && bpm <= maxTempoBpm;
}

bool tempoCorrected(const ClipAnalysis& clip, TempoSource source)
{
    return clip.hasAnalysis != 0 && source == TempoSource::user;
}

bool panelControlAt(float x, float y, const ClipAnalysis clips[2], int32_t& slot, PanelControl& control)
{
    for (int32_t s = 0; s < 2; ++s) {
        if (clips[s].hasAnalysis == 0)
            continue;
        for (int32_t i = 0; i < panelControlCount; ++i) {
            const PanelControl c = static_cast<PanelControl>(i);
            const CanvasRect r = panelControlRect(s, c);
            // Disabled controls count as hits too; on a miss, slot and control keep their old
            // values.
            if (rectContains(r, x, y)) {
                slot = s;
                control = c;
                return true;
            }
        }
    }
    return false;
}

bool auditionOnFromValue(float value)
{
    return value > 0.5f;
}

float auditionValueAfterPress(bool auditionOn)
{
    return auditionOn ? 0.0f : 1.0f;
}

bool listenToggleEnabled(const ClipAnalysis clips[2], bool auditionOn)
{
    // Stays enabled while audition is on, even without an analysed clip, so it can be switched
    // off.
    return auditionOn || clips[0].hasAnalysis != 0 || clips[1].hasAnalysis != 0;
}

} // namespace tandro::ui
