// What one frame of the window shows, as a value: the window asks for a frame only when this
// differs from what its last painted frame showed. Continuous values are kept at the finest step
// that can still move a pixel, so a glow creeping towards its target stops costing frames once
// the change is invisible, and the sync button's pulse and the playheads advance at the window's
// animation frame rate. Both are drawn over the cached content layer, so neither repaints it.
#pragma once

#include "plugin/slot.hpp"
#include "sync/sync_plan.hpp"
#include "ui/status_line.hpp"
#include "ui/window_state.hpp"

#include <cstdint>

namespace tandro::ui {

// A glow moves colours by at most 0.14 of its value, so 1/1024 steps stay well below one level
// of an 8-bit channel.
constexpr float glowSteps = 1024.0f;
// The status line's alpha in 8-bit steps.
constexpr float statusAlphaSteps = 255.0f;
// Frames a second of the pulse of the active sync button (a 1.1 Hz sine of a ring's alpha) and
// of a playing clip's playhead.
constexpr float pulseFramesPerSec = 20.0f;

struct FrameContent {
    uint32_t width = 0; // window pixels; 0 before the first frame
    uint32_t height = 0;
    SlotSnapshot slots[2] = {}; // with their waveforms and beat grids
    SyncPlan plan{}; // with revision 0: it counts recomputations, not what they changed
    int32_t panelGlowStep[2] = {0, 0};
    char statusLine[statusLineSize] = {}; // empty while nothing is drawn; zero-filled
    int32_t statusAlphaStep = 0;
    StatusTone statusTone = StatusTone::info; // info while nothing is drawn
    int32_t buttonGlowStep = 0;
    int32_t pulseStep = -1; // -1 while the button is inactive
    int32_t auditionOn = 0; // the listen toggle's state
    int32_t listenGlowStep = 0;
    int32_t playheadColumn[2] = {-1, -1}; // window pixels, as from playheadColumn
};

// The content of a frame painted at `nowSec` (monotonic) in a window of the given size.
FrameContent frameContentOf(const WindowState& state, uint32_t width, uint32_t height, double nowSec);

// Everything in the content layer is the same: all but the pulse and the playheads.
bool sameApartFromOverlays(const FrameContent& a, const FrameContent& b);

// The two frames are the same to the eye.
bool sameFrame(const FrameContent& a, const FrameContent& b);

} // namespace tandro::ui
