#include "plugin/sync_engine.hpp"

#include "plugin/session_text.hpp"

#include <sys/stat.h>

#include <chrono>
#include <cstring>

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

// Some LV2 hosts store an empty path as the state's own folder, and give that folder back on
// restore: a folder is never a clip.
bool namesNoClip(const char* path)
{
    if (path[0] == '\0')
        return true;
    struct stat info;
    return ::stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace

SyncEngine::SyncEngine()
{
    for (uint32_t i = 0; i < paramCount; ++i)
        paramValues[i].store(parameterTable[i].defaultValue);
    clips[0] = emptyClipAnalysis();
    clips[1] = emptyClipAnalysis();
}

SyncEngine::~SyncEngine()
{
    // Before any member goes: the worker may be about to hand over a result.
    jobs.shutdown();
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
    requests[slot] = SlotRequest{};
    failures[slot].reason.clear();
    // A load still on its way for this slot must not land in it after it was emptied.
    slotGeneration[slot] = ++requestCounter;
    jobs.withdraw(slot);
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
    std::lock_guard<std::mutex> slots(slotsMutex);
    requestLoadLocked(slot, path);
}

void SyncEngine::requestLoadLocked(int32_t slot, const std::string& path)
{
    clips[slot].status = statusLoading;
    // Every earlier request for this slot becomes stale; the queue drops or stops its job.
    const int32_t generation = ++requestCounter;
    slotGeneration[slot] = generation;
    requests[slot].path = path;
    requests[slot].inFlight = true;
    failures[slot].reason.clear();
    if (!jobs.submit(slot, generation, path))
        failLocked(slot, "cannot start analysis thread");
}

void SyncEngine::failLocked(int32_t slot, const std::string& reason)
{
    clips[slot].status = statusNone;
    requests[slot].inFlight = false;
    failures[slot].reason = reason;
    failures[slot].order = ++failureCount;
}

void SyncEngine::jobEnded(JobResult&& r)
{
    std::lock_guard<std::mutex> lock(slotsMutex);
    if (!validSlot(r.slot) || r.generation != slotGeneration[r.slot])
        return; // stale: the slot was asked for another file or emptied since
    if (r.cancelled) {
        clips[r.slot].status = statusNone;
        requests[r.slot].inFlight = false;
    } else if (r.succeeded) {
        clips[r.slot] = r.analysis;
        slotPaths[r.slot].swap(r.path);
        requests[r.slot].inFlight = false;
    } else {
        failLocked(r.slot, r.message);
    }
    recomputePlanLocked();
}

void SyncEngine::cancelJob()
{
    jobs.cancelCurrent();
}

int32_t SyncEngine::slotProgress(int32_t slot)
{
    if (!validSlot(slot))
        return -1;
    std::lock_guard<std::mutex> lock(slotsMutex);
    if (clips[slot].status != statusLoading)
        return clips[slot].status;
    return jobs.progressOf(slot, slotGeneration[slot]);
}

void SyncEngine::pollSlot(int32_t slot, ClipAnalysis* out)
{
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
    // The newer of the two slots' standing reasons: a load starting or landing in the other
    // slot does not hide it.
    const SlotFailure* shown = nullptr;
    for (const SlotFailure& f : failures)
        if (!f.reason.empty() && (shown == nullptr || f.order > shown->order))
            shown = &f;
    if (shown != nullptr)
        statusTextCopy = shown->reason;
    else
        statusTextCopy.clear();
    return statusTextCopy.c_str();
}

// ---------------------------------------------------------------------------------------------
// Session state

std::string SyncEngine::getState(const char* key)
{
    const int32_t slot = key != nullptr ? stateSlot(key) : -1;
    std::lock_guard<std::mutex> lock(slotsMutex);
    if (slot >= 0) // what the user asked for last, even before it lands
        return requests[slot].inFlight ? requests[slot].path : slotPaths[slot];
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
    if (slot >= 0)
        restoreSlotPath(slot, value);
}

void SyncEngine::restoreSlotPath(int32_t slot, const char* path)
{
    if (namesNoClip(path)) {
        clearSlot(slot);
        return;
    }
    std::lock_guard<std::mutex> lock(slotsMutex);
    // That clip is already there or on its way (a window's choice comes back this way too).
    if (requests[slot].inFlight ? requests[slot].path == path
                                : slotPaths[slot] == path && clips[slot].hasAnalysis != 0)
        return;
    requestLoadLocked(slot, path);
}

} // namespace tandro
