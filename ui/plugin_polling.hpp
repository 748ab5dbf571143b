// The idle tick's reading of the plug-in: the plan and both slots copied whole.
#pragma once

#include "plugin/slot.hpp"
#include "plugin/sync_plan.hpp"

namespace tandro::ui {

// The bridge operations the idle tick calls, in the order it calls them. The window forwards
// them to the plug-in; tests give their own.
class PollingSource {
public:
    virtual void pollPlan(SyncPlan* out) = 0;
    virtual void pollSlot(int slot, SlotSnapshot* out) = 0;
    // Where audition plays in the slot's clip, seconds; negative while it does not play it.
    virtual float slotPlayheadSec(int slot) = 0;

protected:
    ~PollingSource() = default;
};

// pollPlan, then pollSlot 0 and 1.
void pollPlugin(PollingSource& plugin, SyncPlan& planCopy, SlotSnapshot slotCopy[2]);

// slotPlayheadSec 0, then 1, into `playheadSec`.
void pollPlayheads(PollingSource& plugin, float playheadSec[2]);

} // namespace tandro::ui
