#include "ui/plugin_polling.hpp"

#include <algorithm>

namespace tandro::ui {

void pollPlugin(PollingSource& plugin, SyncPlan& planCopy, ClipAnalysis clipCopy[2])
{
    plugin.pollPlan(&planCopy);
    plugin.pollSlot(0, &clipCopy[0]);
    plugin.pollSlot(1, &clipCopy[1]);
    mergeProgress(plugin, clipCopy);
}

void pollClipViews(PollingSource& plugin, ClipView viewCopy[2])
{
    plugin.pollClipView(0, &viewCopy[0]);
    plugin.pollClipView(1, &viewCopy[1]);
}

void mergeProgress(PollingSource& plugin, ClipAnalysis clipCopy[2])
{
    for (int slot = 0; slot < 2; ++slot) {
        if (clipCopy[slot].status != statusLoading)
            continue;
        const int progress = plugin.slotProgress(slot);
        if (progress >= 0)
            clipCopy[slot].status = std::min(progress, 99);
    }
}

} // namespace tandro::ui
