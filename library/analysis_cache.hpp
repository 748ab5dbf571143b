// Analyses kept between runs in an SQLite file, so that a library analysed once is not decoded
// again: a result is found only for the same path (as given), size, modification and change
// times (to the nanosecond) and analysis version it was stored with. Several processes may share one file (write-ahead
// log, a busy timeout), and any number may start on it at once: making and setting up the file
// is retried while another holds it. A file that is not a sound database is moved aside and
// started afresh; a file the user named is used only when it is empty or a cache of ours (marked
// in its header), anything else is left as it is.
// One object per thread: the connection is not shared.
#pragma once

#include "analysis/clip_analysis.hpp"
#include "analysis/key_source.hpp"
#include "analysis/tempo_source.hpp"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace tandro {

// What identifies an analysed file's content in the cache.
struct CacheKey {
    std::string path;      // absolute: the folder resolved, the file's name as given; any bytes
    int64_t bytes = 0;     // size
    int64_t modifiedNs = 0; // modification time, nanoseconds since the epoch
    int64_t changedNs = 0;  // status change time: moves with any rewrite, even one that keeps the mtime
};

// The fields a printed analysis is made of.
struct CachedAnalysis {
    ClipAnalysis analysis{};
    float firstBeatSec = 0.0f;
    TempoSource tempoSource = TempoSource::analysis;
    KeyInUse keyInUse{};
};

// What opening found, for the words the caller prints.
enum class CacheOpenOutcome {
    opened,
    rebuilt,     // the file was damaged, moved aside (setAsideAs()) and made anew
    unavailable, // no cache this run (the folder or file cannot be made or opened)
    busy,        // another process held the file for a whole busy timeout: no cache this run
    notACache    // a file named by the user holds something else; it was left untouched
};

// Who chose the file: in our own folder a file that is not a cache of ours is moved aside; a
// file the user named is never touched unless it is one.
enum class CacheFileOrigin { ourFolder, namedByUser };

class AnalysisCache {
public:
    AnalysisCache() = default;
    ~AnalysisCache();
    AnalysisCache(const AnalysisCache&) = delete;
    AnalysisCache& operator=(const AnalysisCache&) = delete;

    // Opens (or creates) `file`, whose folder must exist. `analysisVersion` names the analysis
    // that made the results; results of any other version are never returned. A damaged cache
    // goes to the first free name of `file`.damaged, .damaged.2, ... and a new one takes its place.
    CacheOpenOutcome open(const std::string& file, const std::string& analysisVersion,
                          CacheFileOrigin origin = CacheFileOrigin::namedByUser);
    // Where the last open() moved a damaged file.
    const std::string& setAsideAs() const { return setAsideName; }
    bool isOpen() const { return db != nullptr; }

    // Many lookups in a row: one read transaction around them instead of one each, which takes
    // and drops the file's locks once. Writers in other processes go on meanwhile.
    void beginLookups();
    void endLookups();

    // The stored result for `key`; false when there is none (or the cache is not open).
    bool lookup(const CacheKey& key, CachedAnalysis& out);
    // Stores (or replaces) the result for `key.path`. Results are written in small batches, one
    // transaction each (the file's lock taken once, not per row, and never held between
    // batches): a batch goes out at storeBatchRows rows, at a store once its first row is
    // storeBatchMs old, before a lookup, at flush() and when the object goes. A run killed
    // outright loses at most one batch. False when the cache is not open or a batch could not
    // be written; the run goes on without it.
    bool store(const CacheKey& key, const CachedAnalysis& value);
    // Drops the result stored for `key.path` (in the same batches): for a file just rewritten.
    bool forget(const CacheKey& key);
    bool flush();
    // Set once the file turned out damaged in use: the cache is closed for the rest of the run.
    bool failedInUse() const { return brokeInUse; }
    // Set once another process held the file for a whole busy timeout: closed for the rest of
    // the run, so that the run waits once and not once per batch.
    bool gaveUpBusy() const { return busyGaveUp; }

    static constexpr size_t storeBatchRows = 32;
    static constexpr int64_t storeBatchMs = 250;

private:
    struct Unwritten {
        CacheKey key;
        CachedAnalysis value;
        bool remove;
    };
    bool writeRow(const CacheKey& key, const CachedAnalysis& value);
    bool removeRow(const CacheKey& key);
    int openWithin(const std::string& file);

    void close();
    void noteError(int code);

    sqlite3* db = nullptr;
    sqlite3_stmt* select = nullptr;
    sqlite3_stmt* insert = nullptr;
    sqlite3_stmt* remove = nullptr;
    std::string version;
    std::string setAsideName;
    std::vector<Unwritten> unwritten;
    int64_t oldestUnwrittenMs = 0; // steady clock
    bool brokeInUse = false;
    bool busyGaveUp = false;
};

// The key of the file `path` names: its absolute path (the folder's links resolved, the name as
// given), size, modification and change times; false when it cannot be examined.
bool cacheKeyOf(const std::string& path, CacheKey& key);

} // namespace tandro
