#include "cli/analyze_command.hpp"

#include "analysis/analysis_version.hpp"
#include "analysis/tempo_range_fold.hpp"
#include "cli/cli_output.hpp"
#include "cli/command.hpp"
#include "cli/descriptor_budget.hpp"
#include "cli/printed_name.hpp"
#include "cli/progress_line.hpp"
#include "cli/staged_cleanup.hpp"
#include "cli/standard_output.hpp"
#include "cli/tag_report.hpp"
#include "files/path_names.hpp"
#include "files/stale_staged_files.hpp"
#include "library/analysis_cache.hpp"
#include "library/cache_location.hpp"
#include "pipeline/analysis_pipeline.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <set>
#include <thread>

namespace tandro::cli {

namespace {

struct Slot {
    bool done = false;
    LoadOutcome outcome;
    ClipAnalysis analysis{};
    float firstBeatSec = 0.0f;
    TempoSource tempoSource = TempoSource::analysis;
    KeyInUse keyInUse{};
    bool fromCache = false;
    float keptOutBpm = 0.0f; // a stated tempo kept out of use (ClipResult::keptOutBpm)
    float slowestBpm = 0.0f; // the tracked beats' tempo range (ClipResult::beats), 0 when not tracked
    float fastestBpm = 0.0f;
};

// Results are reused only by the same analysis in the same release.
std::string cacheVersionText()
{
    return std::to_string(analysisVersion) + "/" TANDRO_VERSION;
}

void warnCacheBusy()
{
    std::fprintf(stderr, "%s: warning: cache busy; continuing without it\n", programName);
}

// Opens the cache the options ask for; says on standard error when it cannot be used or was
// rebuilt, and the run goes on. False only when --cache names a file that is no cache of ours:
// taken for something else, it is left alone and the run stops before it starts.
bool openCache(const AnalyzeOptions& options, size_t fileCount, AnalysisCache& cache)
{
    if (!options.useCache)
        return true;
    // Under a tight descriptor limit the analysis needs every descriptor more than a run needs
    // the cache's speed: it goes without, as with --no-cache.
    const unsigned wantedJobs = std::max(1u, std::min(options.jobs, static_cast<unsigned>(fileCount)));
    if (descriptorRoom(wantedJobs, cacheDescriptors) < std::max(1u, descriptorRoom(wantedJobs, 0)))
        return true;
    const std::string file = options.cacheFile.empty() ? defaultCacheFile() : options.cacheFile;
    if (file.empty() || !makeCacheFolder(file)) {
        std::fprintf(stderr, "%s: warning: cannot make the cache folder for %s; analysing without a cache\n",
                     programName, textName(file).c_str());
        return true;
    }
    const CacheFileOrigin origin = options.cacheFile.empty() ? CacheFileOrigin::ourFolder : CacheFileOrigin::namedByUser;
    switch (cache.open(file, cacheVersionText(), origin)) {
    case CacheOpenOutcome::opened:
        break;
    case CacheOpenOutcome::rebuilt:
        std::fprintf(stderr, "%s: warning: the cache %s was damaged; it was moved to %s and started afresh\n",
                     programName, textName(file).c_str(), textName(cache.setAsideAs()).c_str());
        break;
    case CacheOpenOutcome::unavailable:
        std::fprintf(stderr, "%s: warning: cannot open the cache %s; analysing without it\n", programName,
                     textName(file).c_str());
        break;
    case CacheOpenOutcome::busy:
        warnCacheBusy();
        break;
    case CacheOpenOutcome::notACache:
        return false;
    }
    return true;
}

// Writes (or, on a dry run, only plans) the tags of one analysed file.
TagOutcome tagFile(const std::string& file, const ClipAnalysis& analysis, const KeyInUse& key,
                   const AnalyzeOptions& options, std::set<std::string>& tidiedFolders)
{
    TagOutcome outcome;
    outcome.dryRun = options.dryRun;
    TagChoices choices;
    choices.notation = options.notation;
    choices.bpmDecimals = options.bpmDecimals;
    outcome.plan = planTags(analysis, key, choices);
    if (options.dryRun) {
        // Every check the real run makes before it copies, so that "tags to write" holds.
        if (outcome.plan.writesAny())
            outcome.error = checkTagging(file);
        else if (tagContainerOfPath(file) == TagContainer::none)
            outcome.error = TagRewriteError::unsupportedFormat;
        return outcome;
    }
    if (!outcome.plan.writesAny())
        return outcome;
    // A run killed outright left its copies behind; the first write into a folder clears them.
    const std::string folder = folderOf(file);
    if (tidiedFolders.insert(folder).second)
        removeStaleStagedFiles(folder);
    TagRewriteOptions rewrite;
    rewrite.keepModificationTime = !options.touch;
    rewrite.newId3Version = options.id3Version;
    const TagContainer container = tagContainerOfPath(file);
    const bool oldId3 = container != TagContainer::none && id3VersionOf(file, container) == 2;
    outcome.error = rewriteTags(file, outcome.plan.texts, rewrite);
    // TagLib writes no ID3v2.2: the tag was rewritten as 2.3, which names some frames differently.
    if (oldId3 && outcome.error == TagRewriteError::none)
        std::fprintf(stderr, "%s: warning: %s: its ID3v2.2 tag was upgraded to ID3v2.3\n", programName,
                     textName(file).c_str());
    return outcome;
}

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

    AnalysisCache cache;
    if (!openCache(options, files.size(), cache))
        return usageError(analyzeCommand, "--cache " + textName(options.cacheFile) +
                                              " is not an analysis cache of this program; it was left as it is");
    bool busyWarned = cache.gaveUpBusy();
    std::vector<CacheKey> keys(files.size());
    std::vector<char> keyed(files.size(), 0);
    std::vector<size_t> pending; // the files the cache does not answer for
    size_t cachedCount = 0;
    cache.beginLookups();
    for (size_t i = 0; i < files.size(); ++i) {
        CachedAnalysis found;
        if (cache.isOpen() && cacheKeyOf(files[i], keys[i])) {
            keyed[i] = 1;
            if (cache.lookup(keys[i], found)) {
                slots[i].done = true;
                slots[i].outcome = LoadOutcome::loaded();
                slots[i].analysis = found.analysis;
                slots[i].firstBeatSec = found.firstBeatSec;
                slots[i].tempoSource = found.tempoSource;
                slots[i].keyInUse = found.keyInUse;
                slots[i].fromCache = true;
                ++cachedCount;
                continue;
            }
        }
        pending.push_back(i);
    }
    cache.endLookups();

    auto worker = [&]() {
        for (;;) {
            if (stop.load(std::memory_order_relaxed))
                return;
            const size_t n = next.fetch_add(1);
            if (n >= pending.size())
                return;
            const size_t i = pending[n];
            Slot result;
            try {
                // A track is only streamed here, never held: the long-track limits, not the plug-in's.
                const ClipResult r = analyzeClipFile(files[i], nullptr, &stop, threadsPerJob, kTrackLimits);
                result.outcome = r.outcome;
                result.analysis = r.recordInUse();
                result.firstBeatSec = r.firstBeatSec;
                result.tempoSource = r.tempo.source;
                result.keptOutBpm = r.keptOutBpm;
                result.slowestBpm = r.beats.slowestBpm;
                result.fastestBpm = r.beats.fastestBpm;
                result.keyInUse = r.keyInUse;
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
    if (count > pending.size())
        count = static_cast<unsigned>(pending.size());
    // More jobs than descriptors would fail clips that are fine; fewer jobs only take longer.
    count = jobsWithinDescriptorLimit(count);
    // The cores are shared out among the jobs: a batch keeps every core busy with clips of its
    // own, a single clip gets a second thread for its second half.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    threadsPerJob = std::max(1u, cores / std::max(1u, count));
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < count; ++t)
        workers.emplace_back(worker);
    if (options.writeTags && !options.dryRun)
        installStagedFileCleanup();

    int status = 0;
    size_t printed = 0;
    std::set<std::string> tidiedFolders;
    if (options.header && !writeOutputNow(analysisTextHeader() + "\n"))
        stop.store(true, std::memory_order_relaxed);
    while (printed < files.size() && !stop.load(std::memory_order_relaxed)) {
        Slot slot;
        {
            std::unique_lock<std::mutex> lock(mutex);
            finished.wait(lock, [&] { return slots[printed].done; });
            slot = std::move(slots[printed]);
        }
        if (options.progress)
            clearProgress();
        const std::string& file = files[printed];
        // Stored as analysed: a --tempo-range is the printing's business, not the cache's.
        const CachedAnalysis analysed{slot.analysis, slot.firstBeatSec, slot.tempoSource, slot.keyInUse};
        // A stated tempo kept out is warned about on every run: such a result is not stored.
        if (slot.outcome.isLoaded() && !slot.fromCache && keyed[printed] != 0 && slot.keptOutBpm == 0.0f)
            cache.store(keys[printed], analysed);
        if (cache.gaveUpBusy() && !busyWarned) {
            busyWarned = true;
            warnCacheBusy();
        }
        if (slot.outcome.isLoaded() && options.tempo.folds) {
            // The tempo in use moves into the range; moved, it is the user's range's choice.
            const float folded = foldTempoIntoRange(slot.analysis.bpm, options.tempo.range);
            if (folded != slot.analysis.bpm)
                slot.tempoSource = TempoSource::user;
            slot.analysis.bpm = folded;
        }
        std::string line;
        if (slot.outcome.isLoaded()) {
            line = options.json ? analysisJsonLine(file, slot.analysis, slot.firstBeatSec, slot.tempoSource,
                                                   slot.keyInUse, options.notation)
                                : analysisTextLine(file, slot.analysis, slot.firstBeatSec, slot.tempoSource,
                                                   slot.keyInUse, options.notation);
            if (options.json && slot.fastestBpm > 0.0f) {
                char range[64];
                std::snprintf(range, sizeof range, ",\"bpmRange\":[%.3f,%.3f]", double(slot.slowestBpm),
                              double(slot.fastestBpm));
                line.insert(line.size() - 1, range);
            }
            if (slot.keptOutBpm > 0.0f) {
                char stated[32];
                std::snprintf(stated, sizeof stated, "%.3f", double(slot.keptOutBpm));
                if (options.json)
                    line.insert(line.size() - 1, std::string(",\"statedBpmKeptOut\":") + stated);
                std::fprintf(stderr,
                             "%s: warning: %s: the stated tempo %g BPM is another count of the bars the analysis "
                             "reads at %.1f BPM; not used\n",
                             programName, textName(file).c_str(), double(slot.keptOutBpm), double(slot.analysis.bpm));
            }
            if (options.writeTags) {
                const TagOutcome tags = tagFile(file, slot.analysis, slot.keyInUse, options, tidiedFolders);
                if (tags.error != TagRewriteError::none)
                    status = 1;
                // A tagged file's entry goes, and it is not stored under its new size and
                // times: its fresh analysis reads the tags just written, which may choose
                // another tempo in use.
                else if (!options.dryRun && tags.plan.writesAny() && keyed[printed] != 0)
                    cache.forget(keys[printed]);
                if (options.json) {
                    line.pop_back();
                    line += tagJsonField(tags) + "}";
                } else {
                    line += "\n" + tagTextLine(file, tags);
                }
            }
        } else if (options.audioOnly && isNotAudio(slot.outcome)) {
            line.clear();
        } else {
            // Only a failure has words; a stopped job has none.
            const char* message = slot.outcome.isFailed() ? loadFailureText(slot.outcome.failure) : "";
            line = options.json ? errorJsonLine(file, message) : errorTextLine(file, message);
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
    cache.flush();
    if (cache.gaveUpBusy() && !busyWarned)
        warnCacheBusy();
    if (cache.failedInUse())
        std::fprintf(stderr, "%s: warning: the cache turned out damaged during the run; the next run rebuilds it\n",
                     programName);
    if (options.verbose)
        std::fprintf(stderr, "%s: %zu analysed, %zu from the cache\n", programName, files.size() - cachedCount,
                     cachedCount);
    return status;
}

} // namespace tandro::cli
