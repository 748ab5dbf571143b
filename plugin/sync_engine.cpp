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

SyncEngine::SyncEngine(JobQueue::ThreadStarter starter) : jobs(*this, starter)
{
    for (uint32_t i = 0; i < paramCount; ++i)
        paramValues[i].store(parameterTable[i].defaultValue);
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
    const Slot& s = slots[slot];
    *landing = s.landings;
    if (!s.analysis.hasAnalysis || s.missing || s.path.empty())
        return false;
    if (s.landings != knownLanding)
        *path = s.path;
    return true;
}

void SyncEngine::recomputePlanLocked()
{
    PlanInputs in;
    in.hostTempo = hostTime.tempo();
    in.hostPlaying = hostTime.playing() != 0;
    in.hostBeatsPerBar = hostTime.beatsPerBar();
    in.hostBeatType = hostTime.beatType();
    in.projectBpm = paramValues[paramProjectBpm].load();
    in.shiftA = paramValues[paramShiftA].load();
    in.shiftB = paramValues[paramShiftB].load();
    in.followProject = paramValues[paramFollowProject].load();
    const ClipAnalysis clips[2] = {slots[0].analysis, slots[1].analysis};
    recomputePlan(plan, in, clips);
    for (int32_t slot = 0; slot < 2; ++slot) {
        const Slot& s = slots[slot];
        audition.setSlotTempo(slot, s.analysis.hasAnalysis ? workingTempo(s.analysis) : 0.0f, s.view.firstBeatSec,
                              barBeatsOfName(s.path));
    }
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
    Slot& s = slots[slot];
    s.analysis = emptyClipAnalysis();
    s.view = emptyClipView();
    s.path.clear();
    ++s.landings;
    s.missing = false;
    s.restored = RestoredClipValues{};
    s.request = SlotRequest{};
    s.failure.reason.reset();
    // A load still on its way for this slot must not land in it after it was emptied.
    s.generation = ++requestCounter;
    jobs.withdraw(slot);
    recomputePlanLocked();
}

void SyncEngine::setSlotBpm(int32_t slot, float bpm)
{
    if (!validSlot(slot))
        return;
    std::lock_guard<std::mutex> lock(slotsMutex);
    Slot& s = slots[slot];
    if (!s.analysis.hasAnalysis)
        return;
    correctClipTempo(s.analysis, s.view.tempoSource, bpm);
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
    Slot& s = slots[slot];
    if (!s.analysis.hasAnalysis)
        return;
    s.analysis.bpm = bpm;
    s.view.tempoSource = TempoSource::user;
    recomputePlanLocked();
}

bool SyncEngine::keyShifts(float* shiftA, float* shiftB)
{
    std::lock_guard<std::mutex> lock(slotsMutex);
    // The keys in use: what the files state, else the key estimate.
    const ClipAnalysis clips[2] = {slots[0].analysis, slots[1].analysis};
    const KeyInUse keys[2] = {slots[0].view.keyInUse, slots[1].view.keyInUse};
    return keyShiftsFor(clips, keys, shiftA, shiftB);
}

float SyncEngine::averageBpm()
{
    std::lock_guard<std::mutex> lock(slotsMutex);
    const ClipAnalysis clips[2] = {slots[0].analysis, slots[1].analysis};
    return averageTempo(clips);
}

void SyncEngine::pollPlan(SyncPlan* out)
{
    std::lock_guard<std::mutex> lock(slotsMutex);
    recomputePlanLocked();
    if (out != nullptr)
        *out = plan;
}

// ---------------------------------------------------------------------------------------------
// Analysis jobs

void SyncEngine::requestLoad(int32_t slot, const char* path)
{
    if (!validSlot(slot) || path == nullptr || path[0] == '\0')
        return;
    std::lock_guard<std::mutex> lock(slotsMutex);
    slots[slot].echo.path = path;
    slots[slot].echo.awaited = true;
    requestLoadLocked(slot, path, false);
}

void SyncEngine::requestLoadLocked(int32_t slot, const std::string& path, bool restored)
{
    Slot& s = slots[slot];
    // Every earlier request for this slot becomes stale; the queue drops or stops its job.
    const int32_t generation = ++requestCounter;
    s.generation = generation;
    s.request.path = path;
    s.request.inFlight = true;
    s.request.restored = restored;
    s.failure.reason.reset();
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
    Slot& s = slots[slot];
    if (s.restored.bpm.use) {
        if (std::fabs(s.restored.bpm.value - s.analysis.bpm) > 0.001f)
            s.view.tempoSource = TempoSource::user;
        s.analysis.bpm = s.restored.bpm.value;
    }
    if (s.restored.beatPhaseSec.use)
        s.analysis.beatPhaseSec = s.restored.beatPhaseSec.value;
}

void SyncEngine::failLocked(int32_t slot, LoadFailure reason)
{
    // The slot goes back to what it held: a clip, a missing one, nothing.
    Slot& s = slots[slot];
    s.request.inFlight = false;
    s.failure.reason = reason;
    s.failure.order = ++failureCount;
}

void SyncEngine::keepMissingLocked(int32_t slot, std::string& path, std::optional<LoadFailure> reason)
{
    // The session still names this clip: the slot keeps its path (and the restored tempo and
    // phase) for the next save and the next restore, and drops any earlier clip.
    Slot& s = slots[slot];
    s.analysis = emptyClipAnalysis();
    s.view = emptyClipView();
    s.path.swap(path);
    ++s.landings;
    s.missing = true;
    s.request.inFlight = false;
    s.failure.reason = reason;
    s.failure.order = ++failureCount;
}

void SyncEngine::jobEnded(JobResult&& r)
{
    std::lock_guard<std::mutex> lock(slotsMutex);
    if (!validSlot(r.slot) || r.generation != slots[r.slot].generation)
        return; // stale: the slot was asked for another file or emptied since
    Slot& s = slots[r.slot];
    if (r.outcome.isLoaded()) {
        s.analysis = r.analysis;
        s.view = r.view;
        if (s.request.restored)
            applyRestoredValuesLocked(r.slot);
        s.path.swap(r.path);
        ++s.landings;
        audition.wake();
        s.missing = false;
        s.restored = RestoredClipValues{};
        s.request.inFlight = false;
    } else if (s.request.restored) {
        // A cancelled restore keeps the clip missing with no reason to show.
        keepMissingLocked(r.slot, r.path, r.outcome.isFailed() ? std::optional<LoadFailure>(r.outcome.failure)
                                                               : std::nullopt);
    } else if (r.outcome.isStopped()) {
        s.request.inFlight = false;
    } else {
        failLocked(r.slot, r.outcome.failure);
    }
    recomputePlanLocked();
}

void SyncEngine::cancelJob()
{
    jobs.cancelCurrent();
}

void SyncEngine::pollSlot(int32_t slot, SlotSnapshot* out)
{
    if (out == nullptr)
        return;
    if (!validSlot(slot)) {
        *out = SlotSnapshot{};
        return;
    }
    std::lock_guard<std::mutex> lock(slotsMutex);
    const Slot& s = slots[slot];
    *out = s.snapshot(s.request.inFlight ? jobs.progressOf(slot, s.generation) : 0);
}

const char* SyncEngine::statusMessage()
{
    std::lock_guard<std::mutex> lock(slotsMutex);
    // The newer of the two slots' standing reasons: a load starting or landing in the other
    // slot does not hide it.
    const SlotFailure* shown = nullptr;
    for (const Slot& s : slots)
        if (s.failure.reason && (shown == nullptr || s.failure.order > shown->order))
            shown = &s.failure;
    return shown != nullptr ? loadFailureText(*shown->reason) : "";
}

// ---------------------------------------------------------------------------------------------
// Session state

std::string SyncEngine::getState(const char* key)
{
    const int32_t slot = key != nullptr ? stateSlot(key) : -1;
    std::lock_guard<std::mutex> lock(slotsMutex);
    if (slot >= 0) // what was asked for last, even before it lands or when it is missing
        return slots[slot].request.inFlight ? slots[slot].request.path : slots[slot].path;
    // Each slot's tempo and phase belong to the path saved with them: a clip on its way has none
    // of its own yet, and a restored one (on its way or missing) keeps those it was restored with.
    double bpm[2];
    double phase[2];
    for (int32_t i = 0; i < 2; ++i) {
        const Slot& s = slots[i];
        const bool restoredValuesApply = s.request.inFlight ? s.request.restored : s.missing;
        if (restoredValuesApply) {
            bpm[i] = restoredOrZero(s.restored.bpm);
            phase[i] = restoredOrZero(s.restored.beatPhaseSec);
        } else if (s.request.inFlight) {
            bpm[i] = 0.0;
            phase[i] = 0.0;
        } else {
            bpm[i] = s.analysis.bpm;
            phase[i] = s.analysis.beatPhaseSec;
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
            slots[slot].restored = RestoredClipValues{r.clipBpm[slot], r.clipBeatPhaseSec[slot]};
            if (slots[slot].analysis.hasAnalysis && !slots[slot].request.inFlight)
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
        StateEcho& awaited = slots[slot].echo;
        const bool echo = awaited.awaited && awaited.path == path;
        awaited = StateEcho{};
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
    const Slot& s = slots[slot];
    if (s.request.inFlight ? s.request.path == path : s.path == path && s.analysis.hasAnalysis)
        return;
    requestLoadLocked(slot, path, true);
}

} // namespace tandro
