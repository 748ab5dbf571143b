#include "plugin/sync_engine.hpp"

#include "plugin/session_text.hpp"

#include <chrono>
#include <cstring>
#include <new>
#include <system_error>

namespace tandro {

namespace {

bool validSlot(int32_t slot)
{
    return static_cast<uint32_t>(slot) < 2u;
}

int32_t stateSlot(const char* key)
{
    if (std::strcmp(key, "file_a") == 0)
        return 0;
    if (std::strcmp(key, "file_b") == 0)
        return 1;
    return -1;
}

} // namespace

SyncEngine::SyncEngine()
{
    for (uint32_t i = 0; i < paramCount; ++i)
        paramValues[i].store(parameterTable[i].defaultValue);
    clips[0] = emptyClipAnalysis();
    clips[1] = emptyClipAnalysis();
    slotGeneration[0].store(0);
    slotGeneration[1].store(0);
}

SyncEngine::~SyncEngine()
{
    std::shared_ptr<LoadJob> job;
    std::thread thread;
    {
        std::lock_guard<std::mutex> lock(pendingMutex);
        job = std::move(currentJob);
        thread = std::move(workerThread);
    }
    if (job)
        job->cancelRequested.store(true, std::memory_order_relaxed);
    if (thread.joinable())
        thread.join();
    std::lock_guard<std::mutex> lock(pendingMutex);
    pendingLoads.clear();
}

double SyncEngine::monotonicSeconds()
{
    using namespace std::chrono;
    const auto ms = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    return static_cast<double>(ms) * 0.001;
}

// ---------------------------------------------------------------------------------------------
// Parameters and plan

float SyncEngine::getParameterValue(uint32_t index) const
{
    return index < paramCount ? paramValues[index].load() : 0.0f;
}

void SyncEngine::setParameterValue(uint32_t index, float value)
{
    if (index < paramCount)
        paramValues[index].store(clampParameter(index, value));
}

void SyncEngine::recomputePlanLocked()
{
    PlanInputs in;
    in.hostTempo = hostTime.tempo();
    in.hostPlaying = hostTime.playing();
    in.hostBeatsPerBar = hostTime.beatsPerBar();
    in.hostBeatType = hostTime.beatType();
    in.projectBpm = paramValues[paramProjectBpm].load();
    in.shiftA = paramValues[paramShiftA].load();
    in.shiftB = paramValues[paramShiftB].load();
    in.followProject = paramValues[paramFollowProject].load();
    recomputePlan(plan, in, clips);
}

void SyncEngine::activate()
{
    hostTime.reset();
    std::lock_guard<std::mutex> lock(slotsMutex);
    recomputePlanLocked();
}

void SyncEngine::clearSlot(int32_t slot)
{
    if (!validSlot(slot))
        return;
    std::lock_guard<std::mutex> lock(slotsMutex);
    clips[slot] = emptyClipAnalysis();
    slotPaths[slot].clear();
    recomputePlanLocked();
}

void SyncEngine::setSlotBpm(int32_t slot, float bpm)
{
    if (!validSlot(slot))
        return;
    std::lock_guard<std::mutex> lock(slotsMutex);
    if (clips[slot].hasAnalysis == 0)
        return;
    clips[slot].bpm = clampMinThenMax(bpm, 50.0f, 220.0f);
    recomputePlanLocked();
}

void SyncEngine::tapTempo(int32_t slot)
{
    if (!validSlot(slot))
        return;
    float bpm = 0.0f;
    if (!taps[slot].tap(tapClock(), bpm))
        return;
    std::lock_guard<std::mutex> lock(slotsMutex);
    if (clips[slot].hasAnalysis == 0)
        return;
    clips[slot].bpm = bpm;
    recomputePlanLocked();
}

int32_t SyncEngine::keyShifts(float* shiftA, float* shiftB)
{
    if (shiftA != nullptr)
        *shiftA = 0.0f;
    if (shiftB != nullptr)
        *shiftB = 0.0f;
    std::lock_guard<std::mutex> lock(slotsMutex);
    if (clips[0].hasAnalysis == 0 || clips[1].hasAnalysis == 0)
        return -1;
    if (shiftB != nullptr)
        *shiftB = static_cast<float>(keyShiftBetween(clips[0].keyRoot, clips[1].keyRoot));
    return 1;
}

float SyncEngine::averageBpm()
{
    std::lock_guard<std::mutex> lock(slotsMutex);
    return averageTempo(clips);
}

void SyncEngine::pollPlan(SyncPlan* out)
{
    drainResults();
    std::lock_guard<std::mutex> lock(slotsMutex);
    recomputePlanLocked();
    if (out != nullptr)
        std::memcpy(out, &plan, sizeof(SyncPlan));
}

// ---------------------------------------------------------------------------------------------
// Analysis jobs

void SyncEngine::requestLoad(int32_t slot, const char* path)
{
    if (!validSlot(slot) || path == nullptr || path[0] == '\0')
        return;
    std::unique_lock<std::mutex> slots(slotsMutex);
    requestLoadLocked(slot, path, slots);
}

void SyncEngine::requestLoadLocked(int32_t slot, const std::string& path, std::unique_lock<std::mutex>&)
{
    clips[slot].status = statusLoading;
    // Every job launched for this slot before now becomes stale.
    slotGeneration[slot].store(jobCounter.load() + 1);
    // Still under slotsMutex, so that launch may clear the status text safely.
    std::lock_guard<std::mutex> pending(pendingMutex);
    if (jobBusy.load())
        pendingLoads.push_back(PendingLoad{slot, path});
    else
        launch(slot, path);
}

bool SyncEngine::startThread(std::thread& thread, SyncEngine* engine, std::shared_ptr<LoadJob> job)
{
    try {
        thread = std::thread(&SyncEngine::runLoadJob, engine, std::move(job));
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

void SyncEngine::launch(int32_t slot, const std::string& path)
{
    if (workerThread.joinable())
        workerThread.join(); // its job has posted already: jobBusy was false
    const int32_t generation = jobCounter.fetch_add(1) + 1;
    auto job = std::make_shared<LoadJob>();
    job->slot = slot;
    job->generation = generation;
    job->path = path;
    slotGeneration[slot].store(generation);
    statusText.clear();
    currentJob = job;
    jobBusy.store(true);
    if (!threadStarter(workerThread, this, job)) {
        // No worker: the request fails like a job would, so the slot does not stay loading.
        jobBusy.store(false);
        JobResult failed;
        failed.slot = slot;
        failed.generation = generation;
        failed.path = path;
        failed.message = "cannot start analysis thread";
        failedLaunches.push_back(std::move(failed));
    }
}

void SyncEngine::postResult(JobResult&& result)
{
    std::lock_guard<std::mutex> lock(resultsMutex);
    results.push_back(std::move(result));
}

void SyncEngine::runLoadJob(SyncEngine* engine, std::shared_ptr<LoadJob> job)
{
    try {
        JobResult result;
        result.slot = job->slot;
        result.generation = job->generation;
        result.path = job->path;
        try {
            PipelineResult r = engine->jobBody(job->path, &job->progress, &job->cancelRequested);
            switch (r.outcome) {
            case PipelineOutcome::analysed:
                result.analysis = r.analysis;
                result.succeeded = true;
                break;
            case PipelineOutcome::cancelled:
                result.cancelled = true;
                break;
            case PipelineOutcome::decodeFailed:
                result.message = std::move(r.message);
                break;
            }
        } catch (const std::bad_alloc&) {
            result.message = "out of memory";
        } catch (...) {
            result.message = "analysis failed";
        }
        engine->postResult(std::move(result));
    } catch (...) {
        // Not even the result could be posted; the busy flag below still frees the queue.
    }
    engine->jobBusy.store(false);
}

void SyncEngine::drainResults()
{
    std::vector<JobResult> taken;
    {
        std::lock_guard<std::mutex> lock(resultsMutex);
        taken.swap(results);
    }

    std::lock_guard<std::mutex> slots(slotsMutex);
    {
        std::lock_guard<std::mutex> pending(pendingMutex);
        for (JobResult& r : failedLaunches)
            taken.push_back(std::move(r));
        failedLaunches.clear();
    }

    for (const JobResult& r : taken) {
        if (!validSlot(r.slot) || r.generation != slotGeneration[r.slot].load())
            continue; // stale: a newer request for the slot exists
        if (r.cancelled) {
            clips[r.slot].status = statusNone;
        } else if (r.succeeded) {
            clips[r.slot] = r.analysis;
            slotPaths[r.slot] = r.path;
            statusText.clear();
        } else {
            clips[r.slot].status = statusNone;
            statusText = r.message;
        }
    }
    if (!taken.empty())
        recomputePlanLocked();

    // Looked at on every drain, not only after a result: a job may post between one drain's
    // swap and its clearing of the busy flag, and its queued successor must still start.
    if (!jobBusy.load()) {
        std::lock_guard<std::mutex> pending(pendingMutex);
        if (!pendingLoads.empty()) {
            PendingLoad next = std::move(pendingLoads.front());
            pendingLoads.pop_front();
            launch(next.slot, next.path);
        }
    }
}

void SyncEngine::cancelJob()
{
    std::lock_guard<std::mutex> lock(pendingMutex);
    if (currentJob)
        currentJob->cancelRequested.store(true, std::memory_order_relaxed);
}

int32_t SyncEngine::slotProgress(int32_t slot)
{
    if (!validSlot(slot))
        return -1;
    {
        std::lock_guard<std::mutex> lock(slotsMutex);
        if (clips[slot].status != statusLoading)
            return clips[slot].status;
    }
    std::shared_ptr<LoadJob> job;
    {
        std::lock_guard<std::mutex> lock(pendingMutex);
        job = currentJob;
    }
    if (job && job->slot == slot)
        return job->progress.load(std::memory_order_relaxed);
    return -1;
}

void SyncEngine::pollSlot(int32_t slot, ClipAnalysis* out)
{
    drainResults();
    std::lock_guard<std::mutex> lock(slotsMutex);
    if (out == nullptr)
        return;
    if (validSlot(slot))
        std::memcpy(out, &clips[slot], sizeof(ClipAnalysis));
    else
        std::memset(out, 0, sizeof(ClipAnalysis));
}

const char* SyncEngine::statusMessage()
{
    std::lock_guard<std::mutex> lock(slotsMutex);
    statusTextCopy = statusText;
    return statusTextCopy.c_str();
}

// ---------------------------------------------------------------------------------------------
// Session state

std::string SyncEngine::getState(const char* key)
{
    const int32_t slot = key != nullptr ? stateSlot(key) : -1;
    std::lock_guard<std::mutex> lock(slotsMutex);
    if (slot >= 0)
        return slotPaths[slot];
    SessionValues v;
    v.projectBpm = paramValues[paramProjectBpm].load();
    v.shiftA = paramValues[paramShiftA].load();
    v.shiftB = paramValues[paramShiftB].load();
    v.bpmA = clips[0].bpm;
    v.bpmB = clips[1].bpm;
    v.phaseA = clips[0].beatPhaseSec;
    v.phaseB = clips[1].beatPhaseSec;
    return formatSessionText(v);
}

void SyncEngine::setState(const char* key, const char* value)
{
    if (key == nullptr || value == nullptr)
        return;

    if (std::strcmp(key, "session") == 0) {
        const RestoredSession r = readSessionForRestore(value);
        const RestoredValue* params[] = {&r.projectBpm, &r.shiftA, &r.shiftB};
        for (uint32_t i = 0; i < 3; ++i)
            if (params[i]->use)
                paramValues[paramProjectBpm + i].store(params[i]->value);
        std::lock_guard<std::mutex> lock(slotsMutex);
        for (int32_t slot = 0; slot < 2; ++slot) {
            if (clips[slot].hasAnalysis == 0)
                continue;
            if (r.clipBpm[slot].use)
                clips[slot].bpm = r.clipBpm[slot].value;
            if (r.clipBeatPhaseSec[slot].use)
                clips[slot].beatPhaseSec = r.clipBeatPhaseSec[slot].value;
        }
        return;
    }

    const int32_t slot = stateSlot(key);
    if (slot < 0)
        return;
    if (value[0] == '\0') {
        clearSlot(slot);
        return;
    }
    std::unique_lock<std::mutex> slots(slotsMutex);
    if (slotPaths[slot] == value && clips[slot].hasAnalysis != 0)
        return; // that clip is already there
    requestLoadLocked(slot, value, slots);
}

} // namespace tandro
