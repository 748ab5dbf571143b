// Two clips loaded into a plug-in object through the window's bridge operations, analysed, and
// synced with the sync button's own action: the plan that "sync" prints and "render" plays.
#pragma once

#include "analysis/clip_analysis.hpp"
#include "plugin/sync_plan.hpp"

#include <string>

namespace tandro::cli {

struct HostSyncOutcome {
    ClipAnalysis clips[2]{};
    float firstBeatSec[2] = {0.0f, 0.0f}; // each clip's first beat on its grid, seconds
    std::string failure[2];        // the loader's reason for a clip that could not be analysed
    SyncPlan plan{};
    const char* message = nullptr; // the sync's message; null when a clip failed and nothing was synced

    bool analysed() const { return failure[0].empty() && failure[1].empty(); }
};

// `progress`: an analysis progress line on standard error while it runs.
HostSyncOutcome analyseAndSync(const std::string& fileA, const std::string& fileB, bool progress);

} // namespace tandro::cli
