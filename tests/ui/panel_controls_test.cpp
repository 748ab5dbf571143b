// A panel's tempo controls: which act at which tempo, what they set, and where they are hit.
#include "ui/controls.hpp"

#include <gtest/gtest.h>

namespace {

using namespace tandro;
using namespace tandro::ui;

ClipAnalysis analysedAt(float bpm)
{
    ClipAnalysis c = emptyClipAnalysis();
    // Both tempos start equal, so a test that later changes bpm alone gets a clip whose tempo in
    // use differs from the detected one.
    c.bpm = c.detectedBpm = bpm;
    c.hasAnalysis = true;
    return c;
}

TEST(PanelControls, DoubleAndHalveActOnlyWhileTheirTempoStaysIn50To220)
{
    struct Case {
        float bpm;
        bool doubles, halves;
    };
    // Both ends of the range count as inside: 110 doubles to exactly 220 and 100 halves to exactly
    // 50, while 110.5 would give 221 and 99 would give 49.5.
    const Case cases[] = {
        {130.0f, false, true}, {110.0f, true, true}, {110.5f, false, true},
        {100.0f, true, true},  {99.0f, true, false}, {220.0f, false, true},
    };
    for (const Case& c : cases) {
        const ClipAnalysis clip = analysedAt(c.bpm);
        EXPECT_EQ(panelControlEnabled(clip, PanelControl::doubleTempo), c.doubles) << c.bpm;
        EXPECT_EQ(panelControlEnabled(clip, PanelControl::halveTempo), c.halves) << c.bpm;
        EXPECT_TRUE(panelControlEnabled(clip, PanelControl::tapTempo)) << c.bpm;
        // The corrected tempo is the plain product even where the control is disabled: 130 still
        // yields 260. The range is enforced by panelControlEnabled alone. Scaling by 2 or 0.5 is
        // exact in binary floating point, so comparing with EXPECT_EQ is sound.
        EXPECT_EQ(correctedTempo(clip, PanelControl::doubleTempo), 2.0f * c.bpm);
        EXPECT_EQ(correctedTempo(clip, PanelControl::halveTempo), 0.5f * c.bpm);
    }
    const ClipAnalysis none = emptyClipAnalysis();
    // Without an analysis even the tap is off, although it is enabled at every tempo in the table
    // above.
    for (int32_t i = 0; i < panelControlCount; ++i)
        EXPECT_FALSE(panelControlEnabled(none, static_cast<PanelControl>(i))) << "no analysis, control " << i;
}

TEST(PanelControls, ACorrectedTempoIsOneTheUserGave)
{
    ClipAnalysis clip = analysedAt(128.0f);
    EXPECT_FALSE(tempoCorrected(clip, TempoSource::analysis));
    // The source decides, not the difference: bpm still equals detectedBpm here.
    EXPECT_TRUE(tempoCorrected(clip, TempoSource::user));
    // A tempo the file states differs from the detected one without being the user's.
    clip.bpm = 64.0f;
    EXPECT_FALSE(tempoCorrected(clip, TempoSource::tags));
    EXPECT_FALSE(tempoCorrected(clip, TempoSource::loopLength));
    EXPECT_TRUE(tempoCorrected(clip, TempoSource::user));
    // A clip without an analysis has no tempo to correct, whatever its source says.
    EXPECT_FALSE(tempoCorrected(emptyClipAnalysis(), TempoSource::user));
}

TEST(PanelControls, PressesFindTheControlOfAnAnalysedPanelOnly)
{
    // The index is the slot. Only panel 0 holds an analysis, so the same press on panel 1 must
    // find nothing.
    const ClipAnalysis clips[2] = {analysedAt(120.0f), emptyClipAnalysis()};
    const char* labels[panelControlCount] = {"×2", "÷2", "TAP"};
    for (int32_t i = 0; i < panelControlCount; ++i) {
        const PanelControl c = static_cast<PanelControl>(i);
        EXPECT_STREQ(panelControlLabel(c), labels[i]);
        for (int32_t slot = 0; slot < 2; ++slot) {
            const CanvasRect r = panelControlRect(slot, c);
            // Inside its panel, below the tempo, above the waveform strip.
            EXPECT_GE(r.x, panelRects[slot].x + 16.0f);
            EXPECT_GE(r.y, panelRects[slot].y + 78.0f);
            EXPECT_LE(r.y + r.h, panelStripRect(panelRects[slot]).y);
            // Starts at a value that is no slot, so a hit that fails to fill it in shows up.
            int32_t hitSlot = -1;
            PanelControl hit = PanelControl::tapTempo;
            const bool found = panelControlAt(r.x + r.w / 2.0f, r.y + r.h / 2.0f, clips, hitSlot, hit);
            EXPECT_EQ(found, slot == 0) << "control " << i << " of panel " << slot;
            if (found) {
                EXPECT_EQ(hitSlot, slot);
                EXPECT_EQ(hit, c);
            }
        }
    }
    int32_t slot = -1;
    PanelControl hit = PanelControl::tapTempo;
    EXPECT_FALSE(panelControlAt(144.0f, 150.0f, clips, slot, hit)) << "panel A's tempo is no control";
    const CanvasRect gap = panelControlRect(0, PanelControl::doubleTempo);
    EXPECT_FALSE(panelControlAt(gap.x + gap.w + 2.0f, gap.y + 5.0f, clips, slot, hit)) << "between two controls";
}

} // namespace
