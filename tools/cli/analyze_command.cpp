#include "cli/analyze_command.hpp"

#include "analysis/tempo_range_fold.hpp"
#include "pipeline/analysis_pipeline.hpp"
#include "cli/cli_output.hpp"
#include "cli/descriptor_budget.hpp"
#include "cli/progress_line.hpp"
#include "cli/standard_output.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace tandro::cli {

namespace {

struct Slot {
    bool done = false;
    LoadOutcome outcome;
    ClipAnalysis analysis{};
    float firstBeatSec = 0.0f;
    TempoSource tempoSource = TempoSource::analysis;
};

} // namespace

int runAnalyze(const std::vector<std::string>& files, const AnalyzeOptions& options)
{
    std::vector<Slot> slots(files.size());
    std::mutex mutex;
    std::condition_variable finished;
    std::atomic<size_t> next{0};
    // Set once standard output has failed: nothing analysed from then on could reach anyone.
    std::atomic<bool> stop{false};
    unsigned threadsPerJob = 1;

    auto worker = [&]() {
        for (;;) {
            if (stop.load(std::memory_order_relaxed))
                return;
            const size_t i = next.fetch_add(1);
            if (i >= files.size())
                return;
            Slot result;
            try {
                PipelineResult r = analyzeClipFile(files[i], nullptr, &stop, threadsPerJob);
                result.outcome = r.outcome;
                result.analysis = r.analysis;
                result.firstBeatSec = r.view.firstBeatSec;
                result.tempoSource = r.view.tempoSource;
            } catch (const std::bad_alloc&) {
                result.outcome = LoadOutcome::failed(LoadFailure::outOfMemory);
            }
            result.done = true;
            std::lock_guard<std::mutex> lock(mutex);
            slots[i] = std::move(result);
            finished.notify_all();
        }
    };

    unsigned count = options.jobs < 1 ? 1 : options.jobs;
    if (count > files.size())
        count = static_cast<unsigned>(files.size());
    // More jobs than descriptors would fail clips that are fine; fewer jobs only take longer.
    count = jobsWithinDescriptorLimit(count);
    // The cores are shared out among the jobs: a batch keeps every core busy with clips of its
    // own, a single clip gets a second thread for its second half.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    threadsPerJob = std::max(1u, cores / std::max(1u, count));
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < count; ++t)
        workers.emplace_back(worker);

    int status = 0;
    size_t printed = 0;
    while (printed < files.size()) {
        Slot slot;
        {
            std::unique_lock<std::mutex> lock(mutex);
            finished.wait(lock, [&] { return slots[printed].done; });
            slot = std::move(slots[printed]);
        }
        if (options.progress)
            clearProgress();
        if (slot.outcome.isLoaded() && options.tempo.folds) {
            // The tempo in use moves into the range; moved, it is the user's range's choice.
            const float folded = foldTempoIntoRange(slot.analysis.bpm, options.tempo.range);
            if (folded != slot.analysis.bpm)
                slot.tempoSource = TempoSource::user;
            slot.analysis.bpm = folded;
        }
        std::string line;
        if (slot.outcome.isLoaded()) {
            line = options.json ? analysisJsonLine(files[printed], slot.analysis, slot.firstBeatSec, slot.tempoSource,
                                                   options.notation)
                                : analysisTextLine(files[printed], slot.analysis, slot.tempoSource, options.notation);
        } else if (options.audioOnly && isNotAudio(slot.outcome)) {
            line.clear();
        } else {
            // Only a failure has words; a stopped job has none.
            const char* message = slot.outcome.isFailed() ? loadFailureText(slot.outcome.failure) : "";
            line = options.json ? errorJsonLine(files[printed], message) : errorTextLine(files[printed], message);
            status = 1;
        }
        if (!line.empty() && !writeOutputNow(line + "\n")) {
            stop.store(true, std::memory_order_relaxed);
            break;
        }
        ++printed;
        if (options.progress && printed < files.size())
            showProgress("analysing %zu/%zu", printed + 1, files.size());
    }
    for (std::thread& t : workers)
        t.join();
    return status;
}

} // namespace tandro::cli
