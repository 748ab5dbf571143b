#include "ui/plugin_polling.hpp"

#include <algorithm>

namespace tandro::ui {

void pollPlugin(PollingSource& plugin, SyncPlan& planCopy, ClipCopy clipCopy[2])
{
    plugin.pollPlan(&planCopy);
    plugin.pollSlot(0, &clipCopy[0].clip);
    plugin.pollSlot(1, &clipCopy[1].clip);
    mergeProgress(plugin, clipCopy);
    mergeFailures(plugin, clipCopy);
}

void pollClipViews(PollingSource& plugin, ClipView viewCopy[2])
{
    plugin.pollClipView(0, &viewCopy[0]);
    plugin.pollClipView(1, &viewCopy[1]);
}

void pollPlayheads(PollingSource& plugin, float playheadSec[2])
{
    playheadSec[0] = plugin.slotPlayheadSec(0);
    playheadSec[1] = plugin.slotPlayheadSec(1);
}

void mergeProgress(PollingSource& plugin, ClipCopy clipCopy[2])
{
    for (int slot = 0; slot < 2; ++slot) {
        clipCopy[slot].progressPercent = 0;
        if (clipCopy[slot].clip.status != statusLoading)
            continue;
        const int progress = plugin.slotProgress(slot);
        if (progress >= 0)
            clipCopy[slot].progressPercent = std::min(progress, 99);
    }
}

void mergeFailures(PollingSource& plugin, ClipCopy clipCopy[2])
{
    for (int slot = 0; slot < 2; ++slot) {
        clipCopy[slot].failure = ClipCopy::noFailure;
        if (clipCopy[slot].clip.status == statusLoading)
            continue;
        const int failure = plugin.slotFailure(slot);
        if (failure >= 0)
            clipCopy[slot].failure = failure;
    }
}

} // namespace tandro::ui
