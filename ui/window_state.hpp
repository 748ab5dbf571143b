// The window's changing state as one plain value: the idle tick, the pointer handlers and the
// file dialog's outcome update it; painting and hit testing read it.
#pragma once

#include "analysis/clip_analysis.hpp"
#include "plugin/slot.hpp"
#include "sync/sync_plan.hpp"
#include "ui/controls.hpp"
#include "ui/status_line.hpp"

#include <cstdint>

namespace tandro::ui {

struct WindowState {
    float animTime = 0.0f;     // animation clock, seconds
    float lastIdleTime = 0.0f; // monotonic reading at the previous tick, seconds, as a 32-bit float
    float panelGlow[2] = {0.0f, 0.0f};
    float buttonGlow = 0.0f;
    float listenGlow = 0.0f;
    int32_t hoverTarget = -1; // as from hoverTargetAt
    char statusLine[statusLineSize] = {};
    double statusUntil = 0.0; // monotonic seconds at which the message is gone
    StatusTone statusTone = StatusTone::info;
    int32_t awaitingResult[2] = {0, 0};
    SlotSnapshot slotCopy[2] = {}; // the slots as last polled
    SyncPlan planCopy{};
    int32_t auditionOn = 0;                  // the Audition parameter as last heard, 0 or 1
    float playheadSec[2] = {-1.0f, -1.0f};   // as shown: negative while a slot does not play
    int32_t playheadStep = -1;               // the animation frame step they were taken at
};

// Both copies hold an analysis: the sync button is active.
inline bool bothReady(const WindowState& state)
{
    return state.slotCopy[0].holdsAnalysis() && state.slotCopy[1].holdsAnalysis();
}

// The listen toggle acts (listenToggleEnabled).
inline bool listenEnabled(const WindowState& state)
{
    const ClipAnalysis clips[2] = {state.slotCopy[0].analysis, state.slotCopy[1].analysis};
    return listenToggleEnabled(clips, state.auditionOn != 0);
}

} // namespace tandro::ui
