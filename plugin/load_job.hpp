// The records of the analysis job queue: a started job and what it posts.
#pragma once

#include "analysis/clip_analysis.hpp"
#include "analysis/clip_view.hpp"

#include <atomic>
#include <cstdint>
#include <string>

namespace tandro {

// One started analysis request, shared by the plug-in (as its current job) and the worker.
struct LoadJob {
    int32_t slot = 0;
    int32_t generation = 0;
    std::string path;
    std::atomic<int32_t> progress{0};        // 0, then 10, 55, 90 as the job advances
    std::atomic<bool> cancelRequested{false};
};

// What a job posts when it ends, one per job.
struct JobResult {
    int32_t slot = 0;
    int32_t generation = 0;
    ClipAnalysis analysis{};  // all zero unless succeeded
    ClipView view{};          // all zero unless succeeded
    std::string path;
    std::string message;     // failure reason; empty on success and cancellation
    bool succeeded = false;
    bool cancelled = false;
};

} // namespace tandro
