// One idle tick of the window, without the window: clock, pointer-left check, glows, polling,
// progress merge and outcome messages. The window adds the repaint request.
#pragma once

#include "analysis/clip_analysis.hpp"
#include "plugin/sync_plan.hpp"
#include "ui/load_outcome.hpp"
#include "ui/plugin_polling.hpp"
#include "ui/pointer_presence.hpp"
#include "ui/status_message.hpp"

#include <cstdint>

namespace tandro::ui {

// The window's own fields that a tick reads and writes.
struct IdleTickFields {
    float& animTime;
    float& lastIdleTime;
    float (&panelGlow)[2];
    float& buttonGlow;
    int32_t& hoverTarget;
    char (&statusLine)[statusLineSize];
    double& statusUntil;
    int32_t (&awaitingResult)[2];
    ClipAnalysis (&clipCopy)[2];
    SyncPlan& planCopy;
};

// Where the pointer is relative to the window's client area; `unknown` when a read fails.
class PointerProbe {
public:
    virtual PointerPlace pointerPlace() = 0;

protected:
    ~PointerProbe() = default;
};

// `plugin` null: only the clock and the glows move.
void runIdleTick(IdleTickFields& fields, TickClock& clock, PointerProbe& pointer, PollingSource* plugin);

} // namespace tandro::ui
