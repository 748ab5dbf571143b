/*
 * Forwards the idle tick's reads to the source in a fixed order, plan before slots, straight into
 * the caller's copies.
 */
#include "ui/plugin_polling.hpp"

namespace tandro::ui {

void pollPlugin(PollingSource& plugin, SyncPlan& planCopy, SlotSnapshot slotCopy[2])
{
    plugin.pollPlan(&planCopy);
    plugin.pollSlot(0, &slotCopy[0]);
    plugin.pollSlot(1, &slotCopy[1]);
}

void pollPlayheads(PollingSource& plugin, float playheadSec[2])
{
    playheadSec[0] = plugin.slotPlayheadSec(0);
    playheadSec[1] = plugin.slotPlayheadSec(1);
}

} // namespace tandro::ui
