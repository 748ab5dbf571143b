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
#include "loading/load_outcome.hpp"
#include "plugin/audition.hpp"
#include "plugin/load_job.hpp"
#include "plugin/host_time.hpp"
#include "plugin/job_queue.hpp"
#include "plugin/parameters.hpp"
#include "plugin/slot.hpp"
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
    // `starter` starts the analysis worker (tests have it refused).
    explicit SyncEngine(JobQueue::ThreadStarter starter = &JobQueue::startThread);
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
    // The slot as the window shows it: its state, a running load's progress, its latest failure,
    // its clip's file name, analysis and view (an empty slot's for a bad slot number).
    void pollSlot(int32_t slot, SlotSnapshot* out);
    // Where audition plays the slot's clip, seconds; negative when it does not.
    float slotPlayheadSec(int32_t slot) { return audition.playheadSec(slot); }
    // Waits until audition has its voices for what the slots hold now (it must have been switched
    // on), at most `limit`; true when so. For tests and tools.
    bool waitForAudition(std::chrono::milliseconds limit) { return audition.waitUntilPrepared(limit); }
    // The newest standing load failure's words, empty when none; a string literal.
    const char* statusMessage();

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

    // What an analysis job runs; tests that host the whole plug-in replace it to hold or fail a job.
    void setJobBody(JobQueue::JobBody body) { jobs.setJobBody(body); }

private:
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
    Slot slots[2];
    uint64_t failureCount = 0;
    int32_t requestCounter = 0;
    SyncPlan plan{};

    // Its worker reads the slots above, so it stops before they go.
    Audition audition{*this};

    // Last, so that it goes first: its worker may still be handing a result to the members above.
    JobQueue jobs;
};

} // namespace tandro
