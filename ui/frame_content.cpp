/*
 * Reduces the window's state to a comparable value, so that two frames can be tested for a visible
 * difference. Glows and alpha become integer steps and playheads become pixel columns; the
 * comparison is then split into the cached content and the overlays drawn over it.
 */
#include "ui/frame_content.hpp"

#include "ui/canvas_mapping.hpp"
#include "ui/playhead.hpp"

#include <cmath>
#include <cstddef>
#include <cstring>

namespace tandro::ui {

namespace {

int32_t stepOf(float value, float steps)
{
    // Rounds to the nearest step: with 1024 steps a glow of 0.9996 gives 1024, the same as a full
    // glow.
    return static_cast<int32_t>(std::lround(value * steps));
}

} // namespace

FrameContent frameContentOf(const WindowState& state, uint32_t width, uint32_t height, double nowSec)
{
    FrameContent c;
    c.width = width;
    c.height = height;
    c.slots[0] = state.slotCopy[0];
    c.slots[1] = state.slotCopy[1];
    c.plan = state.planCopy;
    // Otherwise a recomputed plan with identical results would compare as different.
    c.plan.revision = 0;
    for (int i = 0; i < 2; ++i)
        c.panelGlowStep[i] = stepOf(state.panelGlow[i], glowSteps);
    c.statusAlphaStep = stepOf(statusAlpha(state.statusLine, state.statusUntil, nowSec), statusAlphaSteps);
    // At step 0 the text and tone keep their defaults, so an expired message left in the state
    // causes no repaint.
    if (c.statusAlphaStep > 0) { // the bytes after the text stay zero, so whole lines compare
        std::memcpy(c.statusLine, state.statusLine, strnlen(state.statusLine, sizeof c.statusLine - 1));
        c.statusTone = state.statusTone;
    }
    c.buttonGlowStep = stepOf(state.buttonGlow, glowSteps);
    // An animation time of 1.23 s gives step 24, which holds until 1.25 s.
    if (bothReady(state))
        c.pulseStep = static_cast<int32_t>(std::floor(state.animTime * pulseFramesPerSec));
    c.auditionOn = state.auditionOn;
    c.listenGlowStep = stepOf(state.listenGlow, glowSteps);
    const CanvasMapping m = canvasMappingFor(static_cast<float>(width), static_cast<float>(height));
    for (int i = 0; i < 2; ++i)
        c.playheadColumn[i] = playheadColumn(state.playheadSec[i], state.slotCopy[i].view.durationSec,
                                             panelStripRect(panelRects[i]), m);
    return c;
}

bool sameApartFromOverlays(const FrameContent& a, const FrameContent& b)
{
    // A field added to FrameContent must be compared here or in sameFrame, or its changes will not
    // trigger a frame.
    return a.width == b.width && a.height == b.height && a.slots[0] == b.slots[0] && a.slots[1] == b.slots[1] &&
           a.plan == b.plan && a.panelGlowStep[0] == b.panelGlowStep[0] &&
           a.panelGlowStep[1] == b.panelGlowStep[1] && a.statusAlphaStep == b.statusAlphaStep &&
           std::memcmp(a.statusLine, b.statusLine, sizeof a.statusLine) == 0 && a.statusTone == b.statusTone &&
           a.buttonGlowStep == b.buttonGlowStep &&
           a.auditionOn == b.auditionOn && a.listenGlowStep == b.listenGlowStep;
}

bool sameFrame(const FrameContent& a, const FrameContent& b)
{
    return sameApartFromOverlays(a, b) && a.pulseStep == b.pulseStep &&
           a.playheadColumn[0] == b.playheadColumn[0] && a.playheadColumn[1] == b.playheadColumn[1];
}

} // namespace tandro::ui
