#include "cli/pair_sync.hpp"

#include "cli/descriptor_budget.hpp"
#include "cli/progress_line.hpp"
#include "loading/clip_limits.hpp"
#include "loading/load_outcome.hpp"
#include "pipeline/analysis_pipeline.hpp"
#include "sync/sync_action.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>

namespace tandro::cli {

namespace {

// How often the progress line is refreshed while the clips are analysed.
constexpr auto progressPeriod = std::chrono::milliseconds(100);

// One clip's analysis, handed from its thread to the waiting one.
struct ClipJob {
    std::string path;
    std::atomic<int32_t> progress{0};
    ClipResult result;
    bool done = false; // guarded by the pair's mutex
};

// As the plug-in's worker runs a load: its clip limits, and a failure for what the analysis
// throws. An empty path is no load at all, as the plug-in takes it.
ClipResult analyseClip(ClipJob& job, unsigned threads)
{
    ClipResult result;
    if (job.path.empty()) {
        result.outcome = LoadOutcome::stopped();
        return result;
    }
    try {
        result = analyzeClipFile(job.path, &job.progress, nullptr, threads, kClipLimits);
    } catch (const std::bad_alloc&) {
        result = ClipResult{};
        result.outcome = LoadOutcome::failed(LoadFailure::outOfMemory);
    } catch (...) {
        result = ClipResult{};
        result.outcome = LoadOutcome::failed(LoadFailure::analysisFailed);
    }
    return result;
}

// The sync action's view of plain values: the key rule and the mean over the clips as the
// plug-in answers the button, settings kept as the plug-in keeps its parameters. The tempo the
// action sets is the mean the window's button uses unless --target chose another.
class PlainPorts : public SyncActionPorts {
public:
    PlainPorts(const ClipAnalysis clips[2], const KeyInUse keys[2], const TempoChoices& tempo)
        : clips(clips), keys(keys), tempo(tempo)
    {
    }
    bool keyShifts(float* a, float* b) override { return keyShiftsFor(clips, keys, a, b); }
    float averageBpm() override { return tempo.projectBpm(clips, averageTempo(clips)); }
    void write(SyncSetting setting, float value) override { settings.set(setting, value); }

    SyncSettings settings;

private:
    const ClipAnalysis* clips;
    const KeyInUse* keys;
    const TempoChoices& tempo;
};

} // namespace

PairSyncOutcome analyseAndSync(const std::string& fileA, const std::string& fileB, bool progress,
                               const TempoChoices& tempo)
{
    PairSyncOutcome outcome;
    ClipJob jobs[2];
    jobs[0].path = fileA;
    jobs[1].path = fileB;
    std::mutex mutex;
    std::condition_variable finished;
    auto run = [&](int s, unsigned threads) {
        ClipResult result = analyseClip(jobs[s], threads);
        std::lock_guard<std::mutex> lock(mutex);
        jobs[s].result = std::move(result);
        jobs[s].done = true;
        finished.notify_all();
    };

    // Both at once, the cores shared out between them, as "analyze -j 2" does; one after the
    // other, each with every core, when the free descriptors hold one clip only or no thread can
    // be started. The result is the same either way, bit for bit.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const unsigned shared = std::max(1u, cores / 2);
    std::thread second;
    if (jobsWithinDescriptorLimit(2) >= 2) {
        try {
            second = std::thread(run, 1, shared);
        } catch (const std::system_error&) {
        }
    }
    auto printProgress = [&]() {
        int percent[2];
        for (int s = 0; s < 2; ++s) {
            const int p = jobs[s].done ? 100 : jobs[s].progress.load(std::memory_order_relaxed);
            percent[s] = p < 0 ? 0 : p;
        }
        showProgress("analysing A %d%%  B %d%%", percent[0], percent[1]);
    };
    if (progress)
        printProgress();
    if (second.joinable()) {
        // Clip A on a thread of its own too, so that this one keeps the progress line fresh.
        std::thread first;
        try {
            first = std::thread(run, 0, shared);
        } catch (const std::system_error&) {
        }
        if (!first.joinable())
            run(0, shared);
        {
            std::unique_lock<std::mutex> lock(mutex);
            while (!(jobs[0].done && jobs[1].done)) {
                if (!progress) {
                    finished.wait(lock);
                    continue;
                }
                finished.wait_for(lock, progressPeriod);
                lock.unlock();
                printProgress();
                lock.lock();
            }
        }
        if (first.joinable())
            first.join();
        second.join();
    } else {
        run(0, cores);
        if (progress)
            printProgress();
        run(1, cores);
    }
    if (progress)
        clearProgress();

    for (int s = 0; s < 2; ++s) {
        const ClipResult& r = jobs[s].result;
        if (r.outcome.isLoaded()) {
            outcome.clips[s] = r.recordInUse();
            outcome.firstBeatSec[s] = r.firstBeatSec;
        } else {
            outcome.failure[s] = r.outcome.isFailed() ? loadFailureText(r.outcome.failure) : "cannot read file";
        }
    }
    if (!outcome.analysed())
        return outcome;

    KeyInUse keys[2] = {};
    for (int s = 0; s < 2; ++s) {
        TempoSource source = jobs[s].result.tempo.source;
        const float bpm = tempo.tempoFor(s, outcome.clips[s].bpm);
        if (bpm > 0.0f)
            correctClipTempo(outcome.clips[s], source, bpm);
        if (tempo.setsClip(s))
            outcome.clips[s].tempoReliable = true;
        // A tempo given is the user's even where it equals the one the evidence chose.
        outcome.tempoSource[s] = tempo.setsClip(s) ? TempoSource::user : source;
        keys[s] = jobs[s].result.keyInUse;
    }
    PlainPorts ports(outcome.clips, keys, tempo);
    outcome.message = runSyncAction(outcome.clips, keys, ports);
    recomputePlan(outcome.plan, planInputsWithoutHost(ports.settings), outcome.clips);
    return outcome;
}

} // namespace tandro::cli
