#include "plugin/sync_engine.hpp"

#include "analysis/tempo_range.hpp"
#include "audition/loop_grid.hpp"
#include "plugin/session_text.hpp"
#include "plugin/state_keys.hpp"
#include "sync/key_match.hpp"

#include <sys/stat.h>

#include <cctype>
#include <chrono>
#include <cmath>
#include <cstring>

namespace tandro {

namespace {

bool validSlot(int32_t slot)
{
    return static_cast<uint32_t>(slot) < 2u;
}

int32_t stateSlot(const char* key)
{
    for (int32_t slot = 0; slot < 2; ++slot)
        if (std::strcmp(key, slotStateKey(slot)) == 0)
            return slot;
    return -1;
}

// An LV2 host may store an empty path as "<>", a reference to its own state file's address
// (Ardour through lilv), or as the state's folder; on restore it hands back that file's or that
// folder's path. A Turtle document is an LV2 host's own description, and a folder is no file:
// neither is ever a clip, and telling them needs no access to the file.
bool namesTurtleDocument(const char* path)
{
    const std::size_t length = std::strlen(path);
    if (length < 4)
        return false;
    const char* suffix = path + length - 4;
    return suffix[0] == '.' && std::tolower(static_cast<unsigned char>(suffix[1])) == 't' &&
           std::tolower(static_cast<unsigned char>(suffix[2])) == 't' &&
           std::tolower(static_cast<unsigned char>(suffix[3])) == 'l';
}

bool namesNoClip(const char* path)
{
    if (path[0] == '\0' || namesTurtleDocument(path))
        return true;
    struct stat info;
    return ::stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

double restoredOrZero(const RestoredValue& v)
{
    return v.use ? static_cast<double>(v.value) : 0.0;
}

} // namespace

SyncEngine::SyncEngine()
{
    for (uint32_t i = 0; i < paramCount; ++i)
        paramValues[i].store(parameterTable[i].defaultValue);
    clips[0] = emptyClipAnalysis();
    clips[1] = emptyClipAnalysis();
    views[0] = emptyClipView();
    views[1] = emptyClipView();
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
    if (index >= paramCount)
        return;
    const float v = clampParameter(index, value);
    paramValues[index].store(v);
    if (index == paramAuditionEngine)
        audition.setEngine(v >= 0.5f ? AuditionEngine::finer : AuditionEngine::faster);
}

void SyncEngine::processAudition(float* left, float* right, uint32_t frames, const HostBeatInput& host) noexcept
{
    AuditionSettings s;
    s.on = paramValues[paramAudition].load() > 0.5f;
    s.levelDb = paramValues[paramAuditionLevel].load();
    // The plan's target tempo, by the plan's own rule.
    const float hostTempo = hostTime.tempo();
    s.ownBpm = paramValues[paramFollowProject].load() > 0.5f && hostTempo > 1.0f ? hostTempo
                                                                                 : paramValues[paramProjectBpm].load();
    s.semitones[0] = paramValues[paramShiftA].load();
    s.semitones[1] = paramValues[paramShiftB].load();
    audition.process(left, right, frames, host, s);
}

bool SyncEngine::auditionSource(int32_t slot, uint64_t knownLanding, std::string* path, uint64_t* landing)
{
    std::lock_guard<std::mutex> lock(slotsMutex);
    *landing = landings[slot];
    if (clips[slot].hasAnalysis == 0 || slotMissing[slot] || slotPaths[slot].empty())
        return false;
    if (landings[slot] != knownLanding)
        *path = slotPaths[slot];
    return true;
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
    for (int32_t slot = 0; slot < 2; ++slot)
        audition.setSlotTempo(slot, clips[slot].hasAnalysis != 0 ? workingTempo(clips[slot]) : 0.0f,
                              views[slot].firstBeatSec, barBeatsOfName(slotPaths[slot]));
}

void SyncEngine::activate()
{
    audition.startWorker();
    hostTime.reset();
    std::lock_guard<std::mutex> lock(slotsMutex);
    recomputePlanLocked();
}

void SyncEngine::clearSlot(int32_t slot)
{
    if (!validSlot(slot))
        return;
    std::lock_guard<std::mutex> lock(slotsMutex);
    clearSlotLocked(slot);
}

void SyncEngine::clearSlotLocked(int32_t slot)
{
    clips[slot] = emptyClipAnalysis();
    views[slot] = emptyClipView();
    slotPaths[slot].clear();
    ++landings[slot];
    slotMissing[slot] = false;
    restoredValues[slot] = RestoredClipValues{};
    requests[slot] = SlotRequest{};
    failures[slot].reason.reset();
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
    correctClipTempo(clips[slot], views[slot].tempoSource, bpm);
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
    views[slot].tempoSource = TempoSource::user;
    recomputePlanLocked();
}

bool SyncEngine::keyShifts(float* shiftA, float* shiftB)
{
    std::lock_guard<std::mutex> lock(slotsMutex);
    // The keys in use: what the files state, else the key estimate.
    const KeyInUse keys[2] = {views[0].keyInUse, views[1].keyInUse};
    return keyShiftsFor(clips, keys, shiftA, shiftB);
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
    echoes[slot].path = path;
    echoes[slot].awaited = true;
    requestLoadLocked(slot, path, false);
}

void SyncEngine::requestLoadLocked(int32_t slot, const std::string& path, bool restored)
{
    clips[slot].status = statusLoading;
    // Every earlier request for this slot becomes stale; the queue drops or stops its job.
    const int32_t generation = ++requestCounter;
    slotGeneration[slot] = generation;
    requests[slot].path = path;
    requests[slot].inFlight = true;
    requests[slot].restored = restored;
    failures[slot].reason.reset();
    if (jobs.submit(slot, generation, path))
        return;
    if (restored) {
        std::string kept = path;
        keepMissingLocked(slot, kept, LoadFailure::analysisThreadRefused);
    } else {
        failLocked(slot, LoadFailure::analysisThreadRefused);
    }
}

void SyncEngine::applyRestoredValuesLocked(int32_t slot)
{
    // A session's tempo is the user's when it is not the one this clip's evidence gives (the
    // session keeps three decimals).
    if (restoredValues[slot].bpm.use) {
        if (std::fabs(restoredValues[slot].bpm.value - clips[slot].bpm) > 0.001f)
            views[slot].tempoSource = TempoSource::user;
        clips[slot].bpm = restoredValues[slot].bpm.value;
    }
    if (restoredValues[slot].beatPhaseSec.use)
        clips[slot].beatPhaseSec = restoredValues[slot].beatPhaseSec.value;
}

void SyncEngine::failLocked(int32_t slot, LoadFailure reason)
{
    // The slot goes back to what it held: a clip (analysed, shown idle), a missing one, nothing.
    clips[slot].status = slotMissing[slot] ? statusMissing : statusNone;
    requests[slot].inFlight = false;
    failures[slot].reason = reason;
    failures[slot].order = ++failureCount;
}

void SyncEngine::keepMissingLocked(int32_t slot, std::string& path, std::optional<LoadFailure> reason)
{
    // The session still names this clip: the slot keeps its path (and the restored tempo and
    // phase) for the next save and the next restore, and drops any earlier clip.
    clips[slot] = emptyClipAnalysis();
    views[slot] = emptyClipView();
    fileNameOfPath(path, clips[slot].fileName);
    clips[slot].status = statusMissing;
    slotPaths[slot].swap(path);
    ++landings[slot];
    slotMissing[slot] = true;
    requests[slot].inFlight = false;
    failures[slot].reason = reason;
    failures[slot].order = ++failureCount;
}

void SyncEngine::jobEnded(JobResult&& r)
{
    std::lock_guard<std::mutex> lock(slotsMutex);
    if (!validSlot(r.slot) || r.generation != slotGeneration[r.slot])
        return; // stale: the slot was asked for another file or emptied since
    if (r.outcome.isLoaded()) {
        clips[r.slot] = r.analysis;
        views[r.slot] = r.view;
        if (requests[r.slot].restored)
            applyRestoredValuesLocked(r.slot);
        slotPaths[r.slot].swap(r.path);
        ++landings[r.slot];
        audition.wake();
        slotMissing[r.slot] = false;
        restoredValues[r.slot] = RestoredClipValues{};
        requests[r.slot].inFlight = false;
    } else if (requests[r.slot].restored) {
        // A cancelled restore keeps the clip missing with no reason to show.
        keepMissingLocked(r.slot, r.path, r.outcome.isFailed() ? std::optional<LoadFailure>(r.outcome.failure)
                                                               : std::nullopt);
    } else if (r.outcome.isStopped()) {
        clips[r.slot].status = slotMissing[r.slot] ? statusMissing : statusNone;
        requests[r.slot].inFlight = false;
    } else {
        failLocked(r.slot, r.outcome.failure);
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

void SyncEngine::pollClipView(int32_t slot, ClipView* out)
{
    std::lock_guard<std::mutex> lock(slotsMutex);
    if (out == nullptr)
        return;
    if (validSlot(slot))
        std::memcpy(out, &views[slot], sizeof(ClipView));
    else
        std::memset(out, 0, sizeof(ClipView));
}

float SyncEngine::slotFirstBeatSec(int32_t slot)
{
    if (!validSlot(slot))
        return 0.0f;
    std::lock_guard<std::mutex> lock(slotsMutex);
    return views[slot].firstBeatSec;
}

const char* SyncEngine::statusMessage()
{
    std::lock_guard<std::mutex> lock(slotsMutex);
    // The newer of the two slots' standing reasons: a load starting or landing in the other
    // slot does not hide it.
    const SlotFailure* shown = nullptr;
    for (const SlotFailure& f : failures)
        if (f.reason && (shown == nullptr || f.order > shown->order))
            shown = &f;
    return shown != nullptr ? loadFailureText(*shown->reason) : "";
}

int32_t SyncEngine::slotFailure(int32_t slot)
{
    if (!validSlot(slot))
        return -1;
    std::lock_guard<std::mutex> lock(slotsMutex);
    return failures[slot].reason ? static_cast<int32_t>(*failures[slot].reason) : -1;
}

// ---------------------------------------------------------------------------------------------
// Session state

std::string SyncEngine::getState(const char* key)
{
    const int32_t slot = key != nullptr ? stateSlot(key) : -1;
    std::lock_guard<std::mutex> lock(slotsMutex);
    if (slot >= 0) // what was asked for last, even before it lands or when it is missing
        return requests[slot].inFlight ? requests[slot].path : slotPaths[slot];
    // Each slot's tempo and phase belong to the path saved with them: a clip on its way has none
    // of its own yet, and a restored one (on its way or missing) keeps those it was restored with.
    double bpm[2];
    double phase[2];
    for (int32_t s = 0; s < 2; ++s) {
        const bool restoredValuesApply =
            requests[s].inFlight ? requests[s].restored : slotMissing[s];
        if (restoredValuesApply) {
            bpm[s] = restoredOrZero(restoredValues[s].bpm);
            phase[s] = restoredOrZero(restoredValues[s].beatPhaseSec);
        } else if (requests[s].inFlight) {
            bpm[s] = 0.0;
            phase[s] = 0.0;
        } else {
            bpm[s] = clips[s].bpm;
            phase[s] = clips[s].beatPhaseSec;
        }
    }
    SessionValues v;
    v.projectBpm = paramValues[paramProjectBpm].load();
    v.shiftA = paramValues[paramShiftA].load();
    v.shiftB = paramValues[paramShiftB].load();
    v.bpmA = bpm[0];
    v.bpmB = bpm[1];
    v.phaseA = phase[0];
    v.phaseB = phase[1];
    return formatSessionText(v);
}

void SyncEngine::setState(const char* key, const char* value)
{
    if (key == nullptr || value == nullptr)
        return;

    if (std::strcmp(key, stateTable[stateSession].key) == 0) {
        const RestoredSession r = readSessionForRestore(value);
        const RestoredValue* params[] = {&r.projectBpm, &r.shiftA, &r.shiftB};
        for (uint32_t i = 0; i < 3; ++i)
            if (params[i]->use)
                paramValues[paramProjectBpm + i].store(params[i]->value);
        if (!r.read)
            return;
        std::lock_guard<std::mutex> lock(slotsMutex);
        for (int32_t slot = 0; slot < 2; ++slot) {
            // Kept for a restored clip still on its way or missing; applied at once to a clip
            // already in place.
            restoredValues[slot] = RestoredClipValues{r.clipBpm[slot], r.clipBeatPhaseSec[slot]};
            if (clips[slot].hasAnalysis != 0 && !requests[slot].inFlight)
                applyRestoredValuesLocked(slot);
        }
        return;
    }

    const int32_t slot = stateSlot(key);
    if (slot >= 0)
        restoreSlotPath(slot, value);
}

void SyncEngine::restoreSlotPath(int32_t slot, const char* path)
{
    {
        std::lock_guard<std::mutex> lock(slotsMutex);
        // The window's own choice handed back by the host: that load was asked for already,
        // and if it failed the slot keeps what it held.
        const bool echo = echoes[slot].awaited && echoes[slot].path == path;
        echoes[slot] = StateEcho{};
        if (echo)
            return;
    }
    // Outside the lock: a stat of a path on a stalled drive must not hold up the window.
    const bool noClip = namesNoClip(path);
    std::lock_guard<std::mutex> lock(slotsMutex);
    if (noClip) {
        clearSlotLocked(slot);
        return;
    }
    // That clip is already there or on its way; a missing one is tried again.
    if (requests[slot].inFlight ? requests[slot].path == path
                                : slotPaths[slot] == path && clips[slot].hasAnalysis != 0)
        return;
    requestLoadLocked(slot, path, true);
}

} // namespace tandro
