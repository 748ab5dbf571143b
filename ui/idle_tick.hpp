// One idle tick of the window, without the window: clock, pointer-left check, glows, polling
// (plan, both slots, playheads) and outcome messages on the window's state, then whether a frame
// is due.
#pragma once

#include "ui/frame_content.hpp"
#include "ui/plugin_polling.hpp"
#include "ui/pointer_presence.hpp"
#include "ui/tick_clock.hpp"
#include "ui/window_state.hpp"

#include <cstdint>

namespace tandro::ui {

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
