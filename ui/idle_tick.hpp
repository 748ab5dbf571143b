// One idle tick of the window, without the window: clock, pointer-left check, glows, polling
// (plan, both slots, playheads) and outcome messages on the window's state, then whether a frame
// is due.
#pragma once

#include "plugin/slot.hpp"
#include "sync/sync_plan.hpp"
#include "ui/animation_clock.hpp"
#include "ui/frame_content.hpp"
#include "ui/pointer.hpp"
#include "ui/window_state.hpp"

#include <cstdint>

namespace tandro::ui {

// The plug-in as the tick reads it, in the order it calls: the plan, both slots whole, then where
// audition plays in each slot's clip (seconds; negative while it does not play it). The window
// forwards these to the plug-in; tests give their own.
class PollingSource {
public:
    virtual void pollPlan(SyncPlan* out) = 0;
    virtual void pollSlot(int slot, SlotSnapshot* out) = 0;
    virtual float slotPlayheadSec(int slot) = 0;

protected:
    ~PollingSource() = default;
};

// Where the pointer is relative to the window's client area; `unknown` when a read fails.
class PointerProbe {
public:
    virtual PointerPlace pointerPlace() = 0;

protected:
    ~PointerProbe() = default;
};

// The window's size in pixels as the tick sees it.
struct WindowSize {
    uint32_t width;
    uint32_t height;
};

// Updates `state`; `plugin` null: only the clock and the glows move. Returns true when the frame
// the state now makes (content at a fresh clock reading) differs from `painted`, the content of
// the last painted frame.
bool runIdleTick(WindowState& state, const FrameContent& painted, WindowSize window, TickClock& clock,
                 PointerProbe& pointer, PollingSource* plugin);

} // namespace tandro::ui
