// Everything the plug-in object does apart from talking to the framework: the parameters, the
// host time, the two clip slots with the sync plan, the analysis jobs and the session state.
// Plain code, so that tests and command-line tools can drive it without a host.
//
// Threads: the audio thread calls only updateHostTime; the UI thread calls the slot, poll and
// request operations; the host's state thread calls getState/setState; one worker thread at a
// time runs an analysis job. Locks: slotsMutex may be held while taking pendingMutex (never the
// other way round); resultsMutex is always taken alone.
#pragma once

#include "analysis/analysis_pipeline.hpp"
#include "analysis/clip_analysis.hpp"
#include "loading/load_job.hpp"
#include "plugin/host_time.hpp"
#include "plugin/parameters.hpp"
#include "plugin/sync_plan.hpp"
#include "plugin/tap_tempo.hpp"

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tandro {

class SyncEngine {
public:
    SyncEngine();
    ~SyncEngine(); // cancels and joins a running job
    SyncEngine(const SyncEngine&) = delete;
    SyncEngine& operator=(const SyncEngine&) = delete;

    // Parameters (any thread, no lock).
    float getParameterValue(uint32_t index) const;
    void setParameterValue(uint32_t index, float value);

    // Audio thread.
    void updateHostTime(const HostTimeInput& in) noexcept { hostTime.update(in); }
    const HostTime& hostTimeState() const noexcept { return hostTime; }

    // Processing (re)starts: forget the host tempo and recompute the plan.
    void activate();

    // Slots and plan.
    void clearSlot(int32_t slot);
    void setSlotBpm(int32_t slot, float bpm);
    void tapTempo(int32_t slot);
    int32_t keyShifts(float* shiftA, float* shiftB);
    float averageBpm();
    void pollPlan(SyncPlan* out);

    // Analysis jobs.
    void requestLoad(int32_t slot, const char* path);
    void cancelJob();
    int32_t slotProgress(int32_t slot);
    void pollSlot(int32_t slot, ClipAnalysis* out);
    const char* statusMessage();

    // Session state.
    std::string getState(const char* key);
    void setState(const char* key, const char* value);

    // Tap tempo reads this clock (monotonic seconds); tests replace it.
    using Clock = double (*)();
    void setTapClock(Clock clock) { tapClock = clock; }
    static double monotonicSeconds();

    // Worker threads are started through this; tests replace it to simulate a refusal.
    using ThreadStarter = bool (*)(std::thread& thread, SyncEngine* engine, std::shared_ptr<LoadJob> job);
    void setThreadStarter(ThreadStarter starter) { threadStarter = starter; }

    // What a job runs between its checks; tests replace it to simulate failures inside a job.
    using JobBody = PipelineResult (*)(const std::string& path, std::atomic<int32_t>* progress,
                                       const std::atomic<bool>* cancelRequested);
    void setJobBody(JobBody body) { jobBody = body; }

    // The job body run on the worker thread: decode, analyse, post one result, clear busy.
    static void runLoadJob(SyncEngine* engine, std::shared_ptr<LoadJob> job);

private:
    void recomputePlanLocked();                  // slotsMutex held
    void requestLoadLocked(int32_t slot, const std::string& path, std::unique_lock<std::mutex>& slots);
    void launch(int32_t slot, const std::string& path); // pendingMutex held
    void drainResults();
    void postResult(JobResult&& result);
    static bool startThread(std::thread& thread, SyncEngine* engine, std::shared_ptr<LoadJob> job);

    std::atomic<float> paramValues[paramCount];
    ClipAnalysis clips[2];
    std::string slotPaths[2];
    std::mutex slotsMutex;
    SyncPlan plan{};
    HostTime hostTime;
    TapTempo taps[2];
    Clock tapClock = &SyncEngine::monotonicSeconds;

    // Job machinery.
    std::shared_ptr<LoadJob> currentJob;         // pendingMutex
    std::thread workerThread;                    // pendingMutex
    std::atomic<bool> jobBusy{false};
    std::deque<PendingLoad> pendingLoads;        // pendingMutex
    std::vector<JobResult> failedLaunches;       // pendingMutex: jobs whose thread never started
    std::atomic<int32_t> jobCounter{0};
    std::atomic<int32_t> slotGeneration[2];
    std::mutex resultsMutex;
    std::vector<JobResult> results;              // resultsMutex
    std::string statusText;                      // slotsMutex
    std::string statusTextCopy;                  // slotsMutex
    std::mutex pendingMutex;
    ThreadStarter threadStarter = &SyncEngine::startThread;
    JobBody jobBody = &analyzeClipFile;
};

} // namespace tandro
