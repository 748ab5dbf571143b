// The records of the analysis job queue: a started job and what it posts.
#pragma once

#include "analysis/clip_analysis.hpp"
#include "plugin/clip_view.hpp"
#include "loading/load_outcome.hpp"

#include <atomic>
#include <cstdint>
#include <string>

namespace tandro {

// One started analysis request, shared by the plug-in (as its current job) and the worker.
struct LoadJob {
    int32_t slot = 0;
    int32_t generation = 0;
    std::string path;
    std::atomic<int32_t> progress{0};        // 0, then each stage of job_progress.hpp
    std::atomic<bool> cancelRequested{false};
};

// What a job posts when it ends, one per job.
struct JobResult {
    int32_t slot = 0;
    int32_t generation = 0;
    LoadOutcome outcome;      // stopped: cancelled
    ClipAnalysis analysis{};  // with the tempo in use; all zero unless loaded
    ClipView view{};          // what the window draws of it; all zero unless loaded
    std::string path;
};

} // namespace tandro
