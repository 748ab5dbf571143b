#include "library/analysis_cache.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <cctype>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sqlite3.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tandro {

namespace {

// Long enough for another run's largest write transaction (one row) on a slow disk.
constexpr int busyTimeoutMs = 10000;

// Marks a database as this program's cache (SQLite's header field for that purpose), so that a
// file named by mistake is never taken for one; user_version holds the table's layout.
constexpr int32_t cacheApplicationId = 0x54614C63;
constexpr int cacheLayout = 4;

// Not an SQLite code: the file is another program's database.
constexpr int notOurs = -1;

// What the layout's status column holds for every row: an analysed clip's code when the record
// carried the plug-in slot's status. Kept so that caches already written stay this layout.
constexpr int analysedStatusColumn = -2;

// The table's name carries its layout: a file from a later layout keeps its own table.
constexpr const char* createTable =
    "CREATE TABLE IF NOT EXISTS analyses_v4 ("
    " path BLOB PRIMARY KEY NOT NULL,"
    " bytes INTEGER NOT NULL,"
    " modified_ns INTEGER NOT NULL,"
    " changed_ns INTEGER NOT NULL,"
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
    " tempo_reliable, first_beat_sec, tempo_source, key_in_use FROM analyses_v4"
    " WHERE path = ?1 AND bytes = ?2 AND modified_ns = ?3 AND changed_ns = ?5 AND version = ?4";

constexpr const char* insertRow =
    "INSERT OR REPLACE INTO analyses_v4 (path, bytes, modified_ns, version, detected_bpm, bpm, beat_phase_sec,"
    " key_root, key_mode, key_confidence, has_analysis, status, tempo_reliable, first_beat_sec, tempo_source,"
    " changed_ns, key_in_use) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17)";

constexpr const char* deleteRow = "DELETE FROM analyses_v4 WHERE path = ?1";

// The tables of this program's layouts, older ones included; a database holding any other is
// not ours.
bool isOurTable(const std::string& name)
{
    return name == "analyses_v2" || name == "analyses_v3" || name == "analyses_v4";
}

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

// Moves the damaged file to the first free name of FILE.damaged, FILE.damaged.2, ...: an older
// damaged file is never replaced. False when no name could be had.
bool setAside(const std::string& file, std::string& aside)
{
    for (int n = 1; n <= 100; ++n) {
        aside = file + ".damaged" + (n == 1 ? std::string() : "." + std::to_string(n));
        if (::renameat2(AT_FDCWD, file.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0)
            break;
        if (errno == EEXIST)
            continue;
        // A file system without that rename: a link cannot replace anything either.
        if ((errno == EINVAL || errno == ENOSYS) && ::link(file.c_str(), aside.c_str()) == 0) {
            ::unlink(file.c_str());
            break;
        }
        if (errno == EEXIST)
            continue;
        aside.clear();
        return false;
    }
    // The log and index of the damaged file belong to it, not to the new one.
    ::unlink((file + "-wal").c_str());
    ::unlink((file + "-shm").c_str());
    return true;
}

bool isBusy(int code)
{
    const int primary = code & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

// The first column of a one-row statement's row as text; SQLITE_ROW's absence as its code.
int queryText(sqlite3* db, const char* sql, std::string& text)
{
    sqlite3_stmt* statement = nullptr;
    int code = sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
    if (code != SQLITE_OK)
        return code;
    code = sqlite3_step(statement);
    if (code == SQLITE_ROW) {
        const unsigned char* value = sqlite3_column_text(statement, 0);
        text = value != nullptr ? reinterpret_cast<const char*>(value) : "";
        code = SQLITE_OK;
    } else if (code == SQLITE_DONE) {
        text.clear();
        code = SQLITE_OK;
    }
    sqlite3_finalize(statement);
    return code;
}

int queryInt(sqlite3* db, const char* sql, int64_t& value)
{
    std::string text;
    const int code = queryText(db, sql, text);
    value = code == SQLITE_OK ? std::strtoll(text.c_str(), nullptr, 10) : 0;
    return code;
}

// What the file holds: ours and set up, ours (or empty) but not yet set up, or another
// program's database. Read inside the caller's transaction.
enum class Schema { ready, toMake, foreign };

int readSchema(sqlite3* db, Schema& schema)
{
    int64_t application = 0;
    int code = queryInt(db, "PRAGMA application_id", application);
    sqlite3_stmt* tables = nullptr;
    if (code == SQLITE_OK)
        code = sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master", -1, &tables, nullptr);
    if (code != SQLITE_OK)
        return code;
    bool onlyOurs = true;
    bool hasCurrent = false;
    while ((code = sqlite3_step(tables)) == SQLITE_ROW) {
        const unsigned char* value = sqlite3_column_text(tables, 0);
        const std::string name = value != nullptr ? reinterpret_cast<const char*>(value) : "";
        // SQLite's own index of the primary key comes with our table.
        const bool ours = isOurTable(name) || name.rfind("sqlite_autoindex_analyses_v", 0) == 0;
        onlyOurs = onlyOurs && ours;
        hasCurrent = hasCurrent || name == "analyses_v4";
    }
    sqlite3_finalize(tables);
    if (code != SQLITE_DONE)
        return code;
    // A file made by an earlier release has no mark yet; its tables say it is ours.
    if (application != cacheApplicationId && (application != 0 || !onlyOurs))
        schema = Schema::foreign;
    else
        schema = application == cacheApplicationId && hasCurrent ? Schema::ready : Schema::toMake;
    return SQLITE_OK;
}

// Marks the file and makes the table under an exclusive lock: whoever comes second waits for it
// and finds it made.
int makeTable(sqlite3* db)
{
    int code = execute(db, "BEGIN EXCLUSIVE");
    if (code != SQLITE_OK)
        return code;
    Schema schema = Schema::foreign;
    code = readSchema(db, schema);
    if (code == SQLITE_OK && schema == Schema::foreign)
        code = notOurs;
    if (code == SQLITE_OK && schema == Schema::toMake) {
        code = execute(db, createTable);
        // The older layouts' rows can never be found again.
        if (code == SQLITE_OK)
            code = execute(db, "DROP TABLE IF EXISTS analyses_v2; DROP TABLE IF EXISTS analyses_v3");
        const std::string mark = "PRAGMA application_id=" + std::to_string(cacheApplicationId) +
                                 "; PRAGMA user_version=" + std::to_string(cacheLayout);
        if (code == SQLITE_OK)
            code = execute(db, mark.c_str());
    }
    if (code == SQLITE_OK)
        code = execute(db, "COMMIT");
    if (code != SQLITE_OK)
        execute(db, "ROLLBACK");
    return code;
}

// The journal mode can only change while no other connection reads the file, and SQLite gives
// up on that at once (the busy handler is not asked): another run may hold it for a moment.
int switchToWal(sqlite3* db)
{
    std::string mode;
    const int code = queryText(db, "PRAGMA journal_mode=WAL", mode);
    if (code != SQLITE_OK)
        return code;
    return mode == "wal" ? SQLITE_OK : SQLITE_BUSY;
}

// One attempt at opening: SQLITE_OK when open, else the code of the first step that failed
// (the caller closes). Every step may find another run busy with the file: busy comes back as
// such and the caller tries again.
int openSteps(sqlite3*& db, sqlite3_stmt*& select, sqlite3_stmt*& insert, sqlite3_stmt*& remove,
              const std::string& file, int waitMs)
{
    int code = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                               nullptr);
    if (code == SQLITE_OK) {
        sqlite3_busy_timeout(db, waitMs);
        sqlite3_extended_result_codes(db, 1);
        code = quickCheck(db);
    }
    // Nothing is written before the file is known to be ours.
    Schema schema = Schema::foreign;
    if (code == SQLITE_OK)
        code = readSchema(db, schema);
    if (code == SQLITE_OK && schema == Schema::foreign)
        code = notOurs;
    if (code == SQLITE_OK && schema == Schema::toMake)
        code = makeTable(db);
    if (code == SQLITE_OK)
        code = switchToWal(db);
    // A lost cache row costs one analysis; a sync per row would cost more on every run.
    if (code == SQLITE_OK)
        code = execute(db, "PRAGMA synchronous=NORMAL");
    if (code == SQLITE_OK)
        code = sqlite3_prepare_v2(db, selectRow, -1, &select, nullptr);
    if (code == SQLITE_OK)
        code = sqlite3_prepare_v2(db, insertRow, -1, &insert, nullptr);
    if (code == SQLITE_OK)
        code = sqlite3_prepare_v2(db, deleteRow, -1, &remove, nullptr);
    return code;
}

// What the file is before anything opens it for writing.
enum class Found { nothing, sqlite, other };

Found examine(const std::string& file, struct stat& info)
{
    if (::stat(file.c_str(), &info) != 0)
        return Found::nothing; // made anew (or its folder reports why not)
    if (!S_ISREG(info.st_mode))
        return Found::other;
    if (info.st_size == 0)
        return Found::nothing; // another run has only just made it
    static const char magic[16] = {'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f', 'o', 'r', 'm', 'a', 't', ' ', '3', '\0'};
    char head[16] = {};
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    const bool read = fd >= 0 && ::pread(fd, head, sizeof head, 0) == static_cast<ssize_t>(sizeof head);
    if (fd >= 0)
        ::close(fd);
    return read && std::memcmp(head, magic, sizeof magic) == 0 ? Found::sqlite : Found::other;
}

// A big-endian 32-bit field of the database header, read from the file itself (a damaged file may
// not open at all); false when the header cannot be read.
bool headerField(const std::string& file, off_t offset, uint32_t& value)
{
    unsigned char field[4] = {};
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    const bool read = fd >= 0 && ::pread(fd, field, sizeof field, offset) == static_cast<ssize_t>(sizeof field);
    if (fd >= 0)
        ::close(fd);
    value = uint32_t{field[0]} << 24 | uint32_t{field[1]} << 16 | uint32_t{field[2]} << 8 | field[3];
    return read;
}

constexpr off_t userVersionOffset = 60;
constexpr off_t applicationIdOffset = 68;

// Whether the file's header carries our mark.
bool headerIsOurs(const std::string& file)
{
    uint32_t id = 0;
    return headerField(file, applicationIdOffset, id) && id == static_cast<uint32_t>(cacheApplicationId);
}

// The file as an SQLite URI that reads it as it is: no lock taken, nothing made beside it (a
// database in write-ahead-log mode would get its -shm and -wal files from a plain read-only
// connection, and keep them).
std::string unchangedUri(const std::string& file)
{
    std::string uri = "file:";
    static const char hex[] = "0123456789ABCDEF";
    for (const unsigned char c : file) {
        if (std::isalnum(c) != 0 || c == '/' || c == '.' || c == '_' || c == '-' || c == '~') {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += hex[c >> 4];
            uri += hex[c & 15];
        }
    }
    return uri + "?immutable=1";
}

// Another program's database, told without writing to it or beside it: the header's mark, a
// layout number no release of ours left unmarked, else the tables it holds.
bool isForeignDatabase(const std::string& file)
{
    uint32_t application = 0;
    uint32_t layout = 0;
    if (!headerField(file, applicationIdOffset, application) || !headerField(file, userVersionOffset, layout))
        return false; // damage is for the real opening to find
    if (application == static_cast<uint32_t>(cacheApplicationId))
        return false;
    if (application != 0 || layout != 0)
        return true;
    sqlite3* db = nullptr;
    bool foreign = false;
    if (sqlite3_open_v2(unchangedUri(file).c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX,
                        nullptr) == SQLITE_OK) {
        Schema schema = Schema::toMake;
        // Damage is for the real opening to find.
        foreign = readSchema(db, schema) == SQLITE_OK && schema == Schema::foreign;
    }
    sqlite3_close(db);
    return foreign;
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
    sqlite3_finalize(remove);
    select = nullptr;
    insert = nullptr;
    remove = nullptr;
    if (db != nullptr)
        sqlite3_close(db);
    db = nullptr;
}

int AnalysisCache::openWithin(const std::string& file)
{
    // Runs that start together take turns at making and setting up the file; each waits no
    // longer in all than one busy timeout.
    const int64_t deadline = steadyMs() + busyTimeoutMs;
    unsigned attempt = 0;
    for (;;) {
        const int64_t left = deadline - steadyMs();
        const int code = openSteps(db, select, insert, remove, file, static_cast<int>(std::max<int64_t>(left, 1)));
        if (code == SQLITE_OK || !isBusy(code) || left <= 0)
            return code;
        close();
        // A short pause, different for each run, so that two runs do not meet again at once.
        const int pauseMs = 2 + static_cast<int>((static_cast<unsigned>(::getpid()) * 7u + attempt * 13u) % 23u);
        ++attempt;
        std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
    }
}

CacheOpenOutcome AnalysisCache::open(const std::string& file, const std::string& analysisVersion,
                                     CacheFileOrigin origin)
{
    flush();
    close();
    version = analysisVersion;
    brokeInUse = false;
    busyGaveUp = false;
    setAsideName.clear();
    // A file the user named is ours only when it says so; in our own folder anything is ours.
    const bool named = origin == CacheFileOrigin::namedByUser;
    struct stat found {};
    const Found what = examine(file, found);
    if (what == Found::other && named)
        return CacheOpenOutcome::notACache;
    if (what == Found::sqlite && named && isForeignDatabase(file))
        return CacheOpenOutcome::notACache;
    int code = what == Found::other ? notOurs : openWithin(file);
    if (code == SQLITE_OK)
        return CacheOpenOutcome::opened;
    close();
    if (isBusy(code)) {
        busyGaveUp = true;
        return CacheOpenOutcome::busy;
    }
    if (code == notOurs && named)
        return CacheOpenOutcome::notACache;
    if (code != notOurs && !isDamage(code))
        return CacheOpenOutcome::unavailable;
    // A damaged file the user named is set aside only when it says it is ours.
    if (named && !headerIsOurs(file))
        return CacheOpenOutcome::notACache;
    // Damaged, or a stranger in our folder. Only the file that was examined is moved: another run
    // may have set it aside and made a new one meanwhile.
    struct stat now {};
    const bool same = ::stat(file.c_str(), &now) == 0 && now.st_dev == found.st_dev && now.st_ino == found.st_ino;
    if (same && !setAside(file, setAsideName))
        return CacheOpenOutcome::unavailable;
    code = openWithin(file);
    if (code == SQLITE_OK)
        return same ? CacheOpenOutcome::rebuilt : CacheOpenOutcome::opened;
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
    // Another process has held the file for a whole busy timeout: waiting once is enough, the
    // rest of the run goes without the cache.
    if (isBusy(code)) {
        busyGaveUp = true;
        unwritten.clear();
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
    sqlite3_bind_int64(select, 5, key.changedNs);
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
    a.hasAnalysis = sqlite3_column_int(select, 6) != 0;
    a.tempoReliable = sqlite3_column_int(select, 8) != 0;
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
    unwritten.push_back({key, value, false});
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
    std::vector<Unwritten> rows;
    rows.swap(unwritten);
    // IMMEDIATE takes the write lock at once, so a busy cache is waited for here and not half-way.
    int code = execute(db, "BEGIN IMMEDIATE");
    noteError(code);
    bool written = code == SQLITE_OK;
    for (size_t i = 0; written && i < rows.size(); ++i)
        written = rows[i].remove ? removeRow(rows[i].key) : writeRow(rows[i].key, rows[i].value);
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
    sqlite3_bind_int(insert, 12, analysedStatusColumn);
    sqlite3_bind_int(insert, 13, a.tempoReliable);
    sqlite3_bind_double(insert, 14, value.firstBeatSec);
    sqlite3_bind_int(insert, 15, static_cast<int>(value.tempoSource));
    sqlite3_bind_int64(insert, 16, key.changedNs);
    sqlite3_bind_int(insert, 17, packKeyInUse(value.keyInUse));
    const int code = sqlite3_step(insert);
    sqlite3_reset(insert);
    if (code != SQLITE_DONE) {
        noteError(code);
        return false;
    }
    return true;
}

bool AnalysisCache::removeRow(const CacheKey& key)
{
    sqlite3_reset(remove);
    sqlite3_bind_blob(remove, 1, key.path.data(), static_cast<int>(key.path.size()), SQLITE_TRANSIENT);
    const int code = sqlite3_step(remove);
    sqlite3_reset(remove);
    if (code != SQLITE_DONE) {
        noteError(code);
        return false;
    }
    return true;
}

bool AnalysisCache::forget(const CacheKey& key)
{
    if (db == nullptr)
        return false;
    if (unwritten.empty())
        oldestUnwrittenMs = steadyMs();
    unwritten.push_back({key, CachedAnalysis{}, true});
    return true;
}

bool cacheKeyOf(const std::string& path, CacheKey& key)
{
    // The folder resolved, the name as given: the name decides what a file's name says of its
    // tempo, so a link under another name is a file of its own.
    const size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    if (name.empty() || name == "." || name == "..")
        return false;
    char* resolved = ::realpath(folder.c_str(), nullptr);
    if (resolved == nullptr)
        return false;
    const std::string absoluteFolder = resolved;
    std::free(resolved);
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    key.path = absoluteFolder + (absoluteFolder == "/" ? "" : "/") + name;
    key.bytes = static_cast<int64_t>(info.st_size);
    key.modifiedNs = static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    key.changedNs = static_cast<int64_t>(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
    return true;
}

} // namespace tandro
