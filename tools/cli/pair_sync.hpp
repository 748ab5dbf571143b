// Two clips analysed at once and synced with the sync button's own action and plan, over plain
// values: the plan that "sync" prints and "render" plays.
#pragma once

#include "analysis/clip_analysis.hpp"
#include "analysis/tempo_source.hpp"
#include "cli/tempo_options.hpp"
#include "sync/sync_plan.hpp"

#include <string>

namespace tandro::cli {

struct PairSyncOutcome {
    ClipAnalysis clips[2]{};
    float firstBeatSec[2] = {0.0f, 0.0f}; // each clip's first beat on its grid, seconds
    // Where each clip's tempo in use came from, once synced (user for a tempo given or folded).
    TempoSource tempoSource[2] = {TempoSource::analysis, TempoSource::analysis};
    std::string failure[2];        // the loader's reason for a clip that could not be analysed
    SyncPlan plan{};
    const char* message = nullptr; // the sync's message; null when a clip failed and nothing was synced

    bool analysed() const { return failure[0].empty() && failure[1].empty(); }
};

// Analyses both clips at once, each as the plug-in loads a clip (its length limits), then syncs
// them as the window's button does, with no host. `progress`: an analysis progress line on
// standard error while it runs. `tempo` sets the clips' tempos in use, as the window's correction
// does, before the sync: the plan follows them and each record's `detectedBpm` stays the
// analysis. A clip whose tempo the user gave comes back with `tempoReliable` set, since the user
// vouches for it.
PairSyncOutcome analyseAndSync(const std::string& fileA, const std::string& fileB, bool progress,
                               const TempoChoices& tempo);

} // namespace tandro::cli
