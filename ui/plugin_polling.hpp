// The idle tick's reading of the plug-in: the plan and both clip records copied whole, then the
// progress of a running load set beside the record that shows it.
#pragma once

#include "analysis/clip_analysis.hpp"
#include "analysis/clip_view.hpp"
#include "sync/sync_plan.hpp"
#include "ui/clip_copy.hpp"

namespace tandro::ui {

// The bridge operations the idle tick calls, in the order it calls them. The window forwards
// them to the plug-in; tests give their own.
class PollingSource {
public:
    virtual void pollPlan(SyncPlan* out) = 0;
    virtual void pollSlot(int slot, ClipAnalysis* out) = 0;
    virtual void pollClipView(int slot, ClipView* out) = 0;
    // The slot's running job's progress percent while it loads, -1 while it waits.
    virtual int slotProgress(int slot) = 0;
    // Why the slot's latest load failed, as a LoadFailure code; -1 when it did not.
    virtual int slotFailure(int slot) = 0;
    // Where audition plays in the slot's clip, seconds; negative while it does not play it.
    virtual float slotPlayheadSec(int slot) = 0;

protected:
    ~PollingSource() = default;
};

// pollPlan, pollSlot 0, pollSlot 1, then the progress and failure merges.
void pollPlugin(PollingSource& plugin, SyncPlan& planCopy, ClipCopy clipCopy[2]);

// pollClipView 0, then 1: the waveforms and beat grids the panels draw.
void pollClipViews(PollingSource& plugin, ClipView viewCopy[2]);

// slotPlayheadSec 0, then 1, into `playheadSec`.
void pollPlayheads(PollingSource& plugin, float playheadSec[2]);

// For each slot whose record is loading (statusLoading): progressPercent := min(progress, 99)
// when the job runs; a queued request (progress -1) gets 0, an empty bar. Every other slot's
// progress is 0.
void mergeProgress(PollingSource& plugin, ClipCopy clipCopy[2]);

// For each slot not loading: failure := slotFailure(slot) (noFailure for anything negative);
// a loading slot's is noFailure, since its latest load has not ended.
void mergeFailures(PollingSource& plugin, ClipCopy clipCopy[2]);

} // namespace tandro::ui
