// Everything the plug-in object does apart from talking to the framework: the parameters, the
// host time, the two clip slots with the sync plan, the analysis jobs and the session state.
// Plain code, so that tests and command-line tools can drive it without a host.
//
// Threads: the audio thread calls only updateHostTime; the UI thread calls the slot, poll and
// request operations; the host's state thread calls getState/setState; the job queue's worker
// thread hands finished jobs back through jobEnded, which lands them in their slots at once, so
// clips arrive whether or not anything polls.
// Locks: slotsMutex, then the job queue's own mutex inside it (never the other way round); the
// worker calls jobEnded holding no lock.
//
// Clip references: a path the host restores (setState) stays the slot's saved path, with the
// session text's tempo and phase for it, even when its file cannot be loaded (an unmounted drive,
// a renamed folder): the slot shows it as missing until a clip lands in its place (through
// requestLoad or another restore) or the slot is emptied. A load asked through requestLoad (the
// window's choice) that fails leaves the slot as it was; the host hands that choice back as
// state, and the echo starts nothing.
#pragma once

#include "pipeline/analysis_pipeline.hpp"
#include "analysis/clip_analysis.hpp"
#include "analysis/clip_view.hpp"
#include "loading/load_outcome.hpp"
#include "plugin/audition.hpp"
#include "plugin/load_job.hpp"
#include "plugin/host_time.hpp"
#include "plugin/job_queue.hpp"
#include "plugin/parameters.hpp"
#include "plugin/session_text.hpp"
#include "sync/sync_plan.hpp"
#include "sync/tap_tempo.hpp"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace tandro {

class SyncEngine : private JobResultSink, private AuditionSources {
public:
    SyncEngine();
    ~SyncEngine() override; // cancels and joins a running job
    SyncEngine(const SyncEngine&) = delete;
    SyncEngine& operator=(const SyncEngine&) = delete;

    // Parameters (any thread, no lock).
    float getParameterValue(uint32_t index) const;
    void setParameterValue(uint32_t index, float value);

    // Audio thread.
    void updateHostTime(const HostTimeInput& in) noexcept { hostTime.update(in); }
    const HostTime& hostTimeState() const noexcept { return hostTime; }

    // Audio thread: adds audition's output (nothing while it is off) to the two channels.
    void processAudition(float* left, float* right, uint32_t frames, const HostBeatInput& host) noexcept;

    // The audio format audition plays in; before activate(), with no audio running.
    void setAudioFormat(double sampleRate, uint32_t maxBlockFrames) { audition.setFormat(sampleRate, maxBlockFrames); }

    // Processing (re)starts: forget the host tempo and recompute the plan.
    void activate();

    // Slots and plan.
    void clearSlot(int32_t slot);
    void setSlotBpm(int32_t slot, float bpm);
    void tapTempo(int32_t slot);
    // False (both shifts 0) unless both slots hold an analysis.
    bool keyShifts(float* shiftA, float* shiftB);
    float averageBpm();
    void pollPlan(SyncPlan* out);

    // Analysis jobs.
    void requestLoad(int32_t slot, const char* path);
    void cancelJob();
    int32_t slotProgress(int32_t slot);
    void pollSlot(int32_t slot, ClipAnalysis* out);
    // The first beat of the grid of the clip analysed in the slot, seconds; 0 without one.
    float slotFirstBeatSec(int32_t slot);
    // Where audition plays the slot's clip, seconds; negative when it does not.
    float slotPlayheadSec(int32_t slot) { return audition.playheadSec(slot); }
    // Waits until audition has its voices for what the slots hold now (it must have been switched
    // on), at most `limit`; true when so. For tests and tools.
    bool waitForAudition(std::chrono::milliseconds limit) { return audition.waitUntilPrepared(limit); }
    // The slot's waveform overview and beat grid start (all zero for an empty or bad slot).
    void pollClipView(int32_t slot, ClipView* out);
    // The newest standing load failure's words, empty when none; a string literal.
    const char* statusMessage();
    // Why the slot's latest load failed, as a LoadFailure code; -1 while it has not failed (it
    // landed, runs, was stopped, or the slot was emptied since).
    int32_t slotFailure(int32_t slot);

    // Session state. setState is the host's restore: "file_a"/"file_b" with an empty path, a
    // folder or a Turtle document (an LV2 host's own state file, see namesNoClip) empty the slot.
    std::string getState(const char* key);
    void setState(const char* key, const char* value);

    // Tap tempo reads this clock (monotonic seconds); tests replace it.
    using Clock = double (*)();
    void setTapClock(Clock clock) { tapClock = clock; }
    static double monotonicSeconds();

    // Waits until every requested load has landed or failed, at most `limit`; true when so.
    bool waitForLoads(std::chrono::milliseconds limit) { return jobs.waitUntilIdle(limit); }

    // The job queue's test hooks: how its worker thread starts, and what a job runs.
    void setThreadStarter(JobQueue::ThreadStarter starter) { jobs.setThreadStarter(starter); }
    void setJobBody(JobQueue::JobBody body) { jobs.setJobBody(body); }

private:
    // The newest load asked for a slot, until its result lands or fails.
    struct SlotRequest {
        std::string path;
        bool inFlight = false;
        bool restored = false; // from the host's setState, not from requestLoad
    };
    // The session text's tempo and phase for a slot, saved again as they came while the slot's
    // restored clip is on its way or missing, and applied to that clip when it lands: a host
    // restores the clip paths before the session text, and the user's corrected tempo must not
    // give way to the fresh analysis.
    struct RestoredClipValues {
        RestoredValue bpm;
        RestoredValue beatPhaseSec;
    };
    // A path asked through requestLoad, until the host hands it back as state (or hands back
    // another path).
    struct StateEcho {
        std::string path;
        bool awaited = false;
    };
    // A failed load's reason, shown until the slot loads or is cleared; `order` tells the
    // newest of the two slots' reasons.
    struct SlotFailure {
        std::optional<LoadFailure> reason;
        uint64_t order = 0;
    };

    void jobEnded(JobResult&& result) override; // worker thread
    bool auditionSource(int32_t slot, uint64_t knownLanding, std::string* path, uint64_t* landing) override; // audition's worker
    void recomputePlanLocked();                  // slotsMutex held
    void requestLoadLocked(int32_t slot, const std::string& path, bool restored); // slotsMutex held
    void applyRestoredValuesLocked(int32_t slot);                  // slotsMutex held
    void failLocked(int32_t slot, LoadFailure reason);             // slotsMutex held
    void keepMissingLocked(int32_t slot, std::string& path, std::optional<LoadFailure> reason); // slotsMutex held
    void clearSlotLocked(int32_t slot);                            // slotsMutex held
    void restoreSlotPath(int32_t slot, const char* path);

    std::atomic<float> paramValues[paramCount];
    HostTime hostTime;
    TapTempo taps[2];                            // UI thread only
    Clock tapClock = &SyncEngine::monotonicSeconds;

    // Guarded by slotsMutex.
    std::mutex slotsMutex;
    ClipAnalysis clips[2];
    ClipView views[2];                           // what the window draws of clips[]
    std::string slotPaths[2];                    // the clip that landed, or the missing one
    bool slotMissing[2] = {false, false};        // slotPaths is a restored clip that did not load
    RestoredClipValues restoredValues[2];
    SlotRequest requests[2];
    StateEcho echoes[2];
    SlotFailure failures[2];
    uint64_t failureCount = 0;
    int32_t slotGeneration[2] = {0, 0};          // results of other generations are stale
    uint64_t landings[2] = {0, 0};               // +1 whenever a clip lands in the slot or leaves it
    int32_t requestCounter = 0;
    SyncPlan plan{};

    // Its worker reads the slots above, so it stops before they go.
    Audition audition{*this};

    // Last, so that it goes first: its worker may still be handing a result to the members above.
    JobQueue jobs{*this};
};

} // namespace tandro
