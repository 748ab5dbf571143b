#include "library/analysis_cache.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tandro {

namespace {

// Long enough for another run's largest write transaction (one row) on a slow disk.
constexpr int busyTimeoutMs = 10000;

// The table's name carries its layout: a file from a later layout keeps its own table.
constexpr const char* createTable =
    "CREATE TABLE IF NOT EXISTS analyses_v3 ("
    " path BLOB PRIMARY KEY NOT NULL,"
    " bytes INTEGER NOT NULL,"
    " modified_ns INTEGER NOT NULL,"
    " version TEXT NOT NULL,"
    " detected_bpm REAL NOT NULL,"
    " bpm REAL NOT NULL,"
    " beat_phase_sec REAL NOT NULL,"
    " key_root INTEGER NOT NULL,"
    " key_mode INTEGER NOT NULL,"
    " key_confidence REAL NOT NULL,"
    " has_analysis INTEGER NOT NULL,"
    " status INTEGER NOT NULL,"
    " tempo_reliable INTEGER NOT NULL,"
    " first_beat_sec REAL NOT NULL,"
    " tempo_source INTEGER NOT NULL,"
    " key_in_use INTEGER NOT NULL)";

constexpr const char* selectRow =
    "SELECT detected_bpm, bpm, beat_phase_sec, key_root, key_mode, key_confidence, has_analysis, status,"
    " tempo_reliable, first_beat_sec, tempo_source, key_in_use FROM analyses_v3"
    " WHERE path = ?1 AND bytes = ?2 AND modified_ns = ?3 AND version = ?4";

constexpr const char* insertRow =
    "INSERT OR REPLACE INTO analyses_v3 (path, bytes, modified_ns, version, detected_bpm, bpm, beat_phase_sec,"
    " key_root, key_mode, key_confidence, has_analysis, status, tempo_reliable, first_beat_sec, tempo_source,"
    " key_in_use) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16)";

// The key in use in one number: root (4 bits), mode, source (2 bits), reliable.
int packKeyInUse(const KeyInUse& key)
{
    return (key.root & 15) | (key.mode & 1) << 4 | (static_cast<int>(key.source) & 3) << 5 | (key.reliable & 1) << 7;
}

KeyInUse unpackKeyInUse(int packed)
{
    KeyInUse key{};
    key.root = static_cast<int8_t>(std::min(packed & 15, 11));
    key.mode = static_cast<int8_t>(packed >> 4 & 1);
    const int source = packed >> 5 & 3;
    key.source = source <= static_cast<int>(KeySource::fileName) ? static_cast<KeySource>(source) : KeySource::analysis;
    key.reliable = static_cast<int8_t>(packed >> 7 & 1);
    return key;
}

bool isDamage(int code)
{
    const int primary = code & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

// Runs a statement that returns no rows the caller needs; the SQLite code.
int64_t steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int execute(sqlite3* db, const char* sql)
{
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
}

// Whether SQLite's own check finds the file sound: SQLITE_OK, a damage code, or another error.
int quickCheck(sqlite3* db)
{
    sqlite3_stmt* check = nullptr;
    int code = sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &check, nullptr);
    if (code != SQLITE_OK)
        return code;
    code = sqlite3_step(check);
    if (code == SQLITE_ROW) {
        const unsigned char* text = sqlite3_column_text(check, 0);
        const bool sound = text != nullptr && std::string(reinterpret_cast<const char*>(text)) == "ok";
        code = sound ? SQLITE_OK : SQLITE_CORRUPT;
    }
    sqlite3_finalize(check);
    return code;
}

void setAside(const std::string& file)
{
    const std::string aside = file + ".damaged";
    if (std::rename(file.c_str(), aside.c_str()) != 0)
        ::unlink(file.c_str());
    // The log and index of the damaged file belong to it, not to the new one.
    ::unlink((file + "-wal").c_str());
    ::unlink((file + "-shm").c_str());
}

// SQLITE_OK when open; else the code of the first step that failed (the caller closes).
int openSteps(sqlite3*& db, sqlite3_stmt*& select, sqlite3_stmt*& insert, const std::string& file)
{
    int code = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                               nullptr);
    if (code == SQLITE_OK) {
        sqlite3_busy_timeout(db, busyTimeoutMs);
        sqlite3_extended_result_codes(db, 1);
        code = execute(db, "PRAGMA journal_mode=WAL");
    }
    if (code == SQLITE_OK)
        code = quickCheck(db);
    // A lost cache row costs one analysis; a sync per row would cost more on every run.
    if (code == SQLITE_OK)
        code = execute(db, "PRAGMA synchronous=NORMAL");
    if (code == SQLITE_OK)
        code = execute(db, createTable);
    if (code == SQLITE_OK)
        code = sqlite3_prepare_v2(db, selectRow, -1, &select, nullptr);
    if (code == SQLITE_OK)
        code = sqlite3_prepare_v2(db, insertRow, -1, &insert, nullptr);
    return code;
}

} // namespace

AnalysisCache::~AnalysisCache()
{
    flush();
    close();
}

void AnalysisCache::close()
{
    sqlite3_finalize(select);
    sqlite3_finalize(insert);
    select = nullptr;
    insert = nullptr;
    if (db != nullptr)
        sqlite3_close(db);
    db = nullptr;
}

CacheOpenOutcome AnalysisCache::open(const std::string& file, const std::string& analysisVersion)
{
    flush();
    close();
    version = analysisVersion;
    brokeInUse = false;
    int code = openSteps(db, select, insert, file);
    if (code == SQLITE_OK)
        return CacheOpenOutcome::opened;
    close();
    if (!isDamage(code))
        return CacheOpenOutcome::unavailable;
    setAside(file);
    code = openSteps(db, select, insert, file);
    if (code == SQLITE_OK)
        return CacheOpenOutcome::rebuilt;
    close();
    return CacheOpenOutcome::unavailable;
}

void AnalysisCache::noteError(int code)
{
    // Damage found mid-run: the results can no longer be trusted, and the next run sets the
    // file aside when it opens it.
    if (isDamage(code)) {
        brokeInUse = true;
        close();
    }
}

void AnalysisCache::beginLookups()
{
    if (db != nullptr)
        noteError(execute(db, "BEGIN"));
}

void AnalysisCache::endLookups()
{
    if (db != nullptr)
        noteError(execute(db, "COMMIT"));
}

bool AnalysisCache::lookup(const CacheKey& key, CachedAnalysis& out)
{
    if (db == nullptr || !flush())
        return false;
    sqlite3_reset(select);
    sqlite3_bind_blob(select, 1, key.path.data(), static_cast<int>(key.path.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(select, 2, key.bytes);
    sqlite3_bind_int64(select, 3, key.modifiedNs);
    sqlite3_bind_text(select, 4, version.c_str(), -1, SQLITE_TRANSIENT);
    const int code = sqlite3_step(select);
    if (code != SQLITE_ROW) {
        sqlite3_reset(select);
        if (code != SQLITE_DONE)
            noteError(code);
        return false;
    }
    CachedAnalysis found;
    found.analysis = emptyClipAnalysis();
    ClipAnalysis& a = found.analysis;
    a.detectedBpm = static_cast<float>(sqlite3_column_double(select, 0));
    a.bpm = static_cast<float>(sqlite3_column_double(select, 1));
    a.beatPhaseSec = static_cast<float>(sqlite3_column_double(select, 2));
    a.keyRoot = sqlite3_column_int(select, 3);
    a.keyMode = sqlite3_column_int(select, 4);
    a.keyConfidence = static_cast<float>(sqlite3_column_double(select, 5));
    a.hasAnalysis = sqlite3_column_int(select, 6);
    a.status = sqlite3_column_int(select, 7);
    a.tempoReliable = sqlite3_column_int(select, 8);
    found.firstBeatSec = static_cast<float>(sqlite3_column_double(select, 9));
    const int source = sqlite3_column_int(select, 10);
    found.tempoSource = source >= 0 && source <= static_cast<int>(TempoSource::user) ? static_cast<TempoSource>(source)
                                                                                     : TempoSource::analysis;
    found.keyInUse = unpackKeyInUse(sqlite3_column_int(select, 11));
    sqlite3_reset(select);
    out = found;
    return true;
}

bool AnalysisCache::store(const CacheKey& key, const CachedAnalysis& value)
{
    if (db == nullptr)
        return false;
    const int64_t nowMs = steadyMs();
    if (unwritten.empty())
        oldestUnwrittenMs = nowMs;
    unwritten.emplace_back(key, value);
    if (unwritten.size() >= storeBatchRows || nowMs - oldestUnwrittenMs >= storeBatchMs)
        return flush();
    return true;
}

bool AnalysisCache::flush()
{
    if (unwritten.empty())
        return true;
    if (db == nullptr) {
        unwritten.clear();
        return false;
    }
    std::vector<std::pair<CacheKey, CachedAnalysis>> rows;
    rows.swap(unwritten);
    // IMMEDIATE takes the write lock at once, so a busy cache is waited for here and not half-way.
    int code = execute(db, "BEGIN IMMEDIATE");
    noteError(code);
    bool written = code == SQLITE_OK;
    for (size_t i = 0; written && i < rows.size(); ++i)
        written = writeRow(rows[i].first, rows[i].second);
    if (db == nullptr) // the file turned out damaged: closed, nothing more to end
        return false;
    code = execute(db, written ? "COMMIT" : "ROLLBACK");
    noteError(code);
    return written && code == SQLITE_OK;
}

bool AnalysisCache::writeRow(const CacheKey& key, const CachedAnalysis& value)
{
    const ClipAnalysis& a = value.analysis;
    sqlite3_reset(insert);
    // Floats widen to doubles exactly, so a stored result reads back bit for bit.
    sqlite3_bind_blob(insert, 1, key.path.data(), static_cast<int>(key.path.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(insert, 2, key.bytes);
    sqlite3_bind_int64(insert, 3, key.modifiedNs);
    sqlite3_bind_text(insert, 4, version.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_double(insert, 5, a.detectedBpm);
    sqlite3_bind_double(insert, 6, a.bpm);
    sqlite3_bind_double(insert, 7, a.beatPhaseSec);
    sqlite3_bind_int(insert, 8, a.keyRoot);
    sqlite3_bind_int(insert, 9, a.keyMode);
    sqlite3_bind_double(insert, 10, a.keyConfidence);
    sqlite3_bind_int(insert, 11, a.hasAnalysis);
    sqlite3_bind_int(insert, 12, a.status);
    sqlite3_bind_int(insert, 13, a.tempoReliable);
    sqlite3_bind_double(insert, 14, value.firstBeatSec);
    sqlite3_bind_int(insert, 15, static_cast<int>(value.tempoSource));
    sqlite3_bind_int(insert, 16, packKeyInUse(value.keyInUse));
    const int code = sqlite3_step(insert);
    sqlite3_reset(insert);
    if (code != SQLITE_DONE) {
        noteError(code);
        return false;
    }
    return true;
}

bool cacheKeyOf(const std::string& path, CacheKey& key)
{
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr)
        return false;
    struct stat info {};
    const bool regular = ::stat(resolved, &info) == 0 && S_ISREG(info.st_mode);
    if (regular) {
        key.path = resolved;
        key.bytes = static_cast<int64_t>(info.st_size);
        key.modifiedNs = static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    }
    std::free(resolved);
    return regular;
}

} // namespace tandro
