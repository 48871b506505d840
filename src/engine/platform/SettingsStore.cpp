#include "engine/platform/SettingsStore.h"
#include "engine/core/FreeListMemory.h"
#include "engine/core/Log.h"
#include "engine/core/Notices.h"
#include "engine/platform/Paths.h"
#include <sqlite3.h>
#include <fcntl.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <thread>
#ifdef __EMSCRIPTEN__
#include <emscripten/emscripten.h>
#endif

namespace engine {
namespace fs = std::filesystem;

namespace {
std::unique_ptr<SettingsStore> g_instance;
bool g_exitHookSet = false;

bool pathExists(const std::string& p) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(p, ec));
}

// SQLite's memory from free lists by size class: a save (every coin of a race brings one)
// reuses the blocks of the last instead of allocating. Set before SQLite starts; if something
// started it first, it keeps the C library's allocator. SQLite calls it from the store's log
// thread too, hence the lock (free lists are not shared between threads otherwise).
FreeListMemory& sqliteMemory() {
    static FreeListMemory& p = *new FreeListMemory;  // never destroyed: connections may close during exit
    return p;
}
std::mutex& sqliteMemoryLock() {
    static std::mutex& m = *new std::mutex;
    return m;
}
void* sqliteMalloc(int n) {
    std::lock_guard<std::mutex> lock(sqliteMemoryLock());
    return sqliteMemory().allocate(static_cast<size_t>(n));
}
void sqliteFree(void* p) {
    std::lock_guard<std::mutex> lock(sqliteMemoryLock());
    sqliteMemory().release(p);
}
void* sqliteRealloc(void* p, int n) {
    std::lock_guard<std::mutex> lock(sqliteMemoryLock());
    return sqliteMemory().resize(p, static_cast<size_t>(n));
}
int sqliteSize(void* p) { return static_cast<int>(FreeListMemory::usableSize(p)); }
int sqliteRoundup(int n) { return static_cast<int>(FreeListMemory::roundUp(static_cast<size_t>(std::max(n, 0)))); }
int sqliteInit(void*) { return SQLITE_OK; }
void sqliteShutdown(void*) {}

void useSqliteMemory() {
    static const bool done = [] {
        sqliteMemory();
        static const sqlite3_mem_methods methods{sqliteMalloc,  sqliteFree, sqliteRealloc, sqliteSize,
                                                 sqliteRoundup, sqliteInit, sqliteShutdown, nullptr};
        return sqlite3_config(SQLITE_CONFIG_MALLOC, &methods) == SQLITE_OK;
    }();
    (void)done;
}

// A whole decimal number, with spaces around it and a sign allowed; none for anything else.
// Beyond the 64-bit range it is held at the nearest end.
std::optional<int64_t> wholeNumber(const std::string& text) {
    size_t a = 0, b = text.size();
    while (a < b && (text[a] == ' ' || text[a] == '\t')) ++a;
    while (b > a && (text[b - 1] == ' ' || text[b - 1] == '\t')) --b;
    const bool negative = a < b && text[a] == '-';
    if (a < b && (text[a] == '-' || text[a] == '+')) ++a;
    if (a == b) return std::nullopt;
    int64_t v = 0;
    for (size_t i = a; i < b; ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        const int d = text[i] - '0';
        if (v > (INT64_MAX - d) / 10) {
            v = INT64_MAX;
            for (size_t k = i; k < b; ++k)
                if (text[k] < '0' || text[k] > '9') return std::nullopt;
            return negative ? INT64_MIN : INT64_MAX;
        }
        v = v * 10 + d;
    }
    return negative ? -v : v;
}

// Runs a one-row query; false on error (rc and message filled in).
bool queryRow(sqlite3* db, const char* sql, sqlite3_stmt** out, int& rc) {
    rc = sqlite3_prepare_v2(db, sql, -1, out, nullptr);
    if (rc != SQLITE_OK) return false;
    rc = sqlite3_step(*out);
    return rc == SQLITE_ROW || rc == SQLITE_DONE;
}
}  // namespace

// Syncs the write-ahead log to disk after each save, off the game's thread: a save returns once
// its pages are in the log (in the system's cache, where a killed process cannot lose them), and
// this makes them survive a power cut too, a few milliseconds later. It also copies the log back
// into the file once the log has grown (a checkpoint, which syncs both), through a connection of
// its own, so that the game's saves do not do that work: a checkpoint that has copied the whole
// log lets the next save start the log again from its beginning.
struct SettingsStore::LogSyncer {
    // Pages in the log (2 MB, some 500 saves of the gold). The first save after the log has been
    // copied back starts it again and syncs its new header in the game's frame, so that is kept
    // rare.
    static constexpr int CHECKPOINT_AT = 500;

    LogSyncer(std::string file, std::string log)
        : filePath(std::move(file)), logPath(std::move(log)), owner(getpid()), thread([this] { run(); }) {}
    ~LogSyncer() {
        {
            std::lock_guard<std::mutex> lock(m);
            stop = true;
        }
        cv.notify_one();
        thread.join();
        if (checkpointer) sqlite3_close_v2(checkpointer);
    }
    // A forked copy of the process has no such thread (nor may it touch the thread's wait).
    bool ours() const { return getpid() == owner; }
    void request() {
        if (!ours()) return;
        {
            std::lock_guard<std::mutex> lock(m);
            wanted = true;
        }
        cv.notify_one();
    }
    void run() {
        std::unique_lock<std::mutex> lock(m);
        for (;;) {
            cv.wait(lock, [this] { return wanted || stop; });
            if (!wanted) return;
            wanted = false;
            lock.unlock();
            const int fd = ::open(logPath.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd >= 0) {
                ::fdatasync(fd);
                ::close(fd);
            }
            if (logPages.load(std::memory_order_relaxed) > CHECKPOINT_AT) checkpoint();
            syncs.fetch_add(1, std::memory_order_relaxed);
            lock.lock();
        }
    }

    // A passive checkpoint: it never waits for the game's connection, nor makes it wait.
    void checkpoint() {
        if (!checkpointer) {
            // A new connection knows the file runs on a log only once it has read from it.
            if (sqlite3_open_v2(filePath.c_str(), &checkpointer, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK ||
                sqlite3_exec(checkpointer, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) != SQLITE_OK) {
                sqlite3_close_v2(checkpointer);
                checkpointer = nullptr;
                return;
            }
        }
        if (sqlite3_wal_checkpoint_v2(checkpointer, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr) == SQLITE_OK)
            checkpoints.fetch_add(1, std::memory_order_relaxed);
    }

    const std::string filePath;
    const std::string logPath;
    const pid_t owner;
    sqlite3* checkpointer = nullptr;  // used by the thread only
    std::atomic<uint64_t> checkpoints{0};
    std::atomic<int> logPages{0};     // in the log after the last save (SQLite tells at each commit)
    std::mutex m;
    std::condition_variable cv;
    bool wanted = false;
    bool stop = false;
    std::atomic<uint64_t> syncs{0};
    std::thread thread;  // last: starts once the rest is set
};

namespace {
// Called by SQLite after each commit with the pages now in the log. It stands in for SQLite's own
// checkpoint at 1000 pages, which is kept, as a bound, for when the thread's come too late.
int onLogCommit(void* syncer, sqlite3* db, const char*, int pages) {
    static_cast<std::atomic<int>*>(syncer)->store(pages, std::memory_order_relaxed);
    if (pages >= 1000) sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    return SQLITE_OK;
}
}  // namespace

uint64_t SettingsStore::logSyncs() const { return m_syncer ? m_syncer->syncs.load() : 0; }
uint64_t SettingsStore::logCheckpoints() const { return m_syncer ? m_syncer->checkpoints.load() : 0; }

SettingsStore::SettingsStore(std::string folder)
    : m_folder(std::move(folder)), m_path(m_folder + "/" + FILE_NAME) {
    if (connect(true)) {
        if (hasUnsavedChanges()) save();  // a file written anew from what the old one held
    } else {
        cannotSave();
    }
}

void SettingsStore::cannotSave() {
    if (m_saveFailing) return;
    m_saveFailing = true;
    Log::error("settings store " + m_path + ": " + m_trouble + "; progress is kept in memory and saving is tried again at the next save");
    Notices::post("Progress cannot be saved in " + m_folder + " (" + m_trouble + "). Playing on; saving is tried again.");
}

void SettingsStore::adopt(std::map<std::string, Entry, std::less<>>& held) {
    // Once the file could be opened, what the game holds in memory wins over it and its unsaved
    // writes are written next; but when the game started on defaults because the file was held
    // by another process, the saved game in the file wins and only keys it lacks come from memory.
    const bool fileWins = m_startedBlind;
    m_startedBlind = false;
    int dropped = 0;
    for (auto& [key, e] : held) {
        const bool inFile = m_values.count(key) > 0;
        if (fileWins) {
            if (inFile) {
                dropped += e.dirty ? 1 : 0;
                continue;
            }
            if (e.deleted) continue;
        } else if (!e.dirty && inFile) {
            continue;
        }
        auto& mine = m_values[key];
        mine = std::move(e);
        mine.dirty = true;
    }
    held.clear();
    m_dirty = 0;
    for (auto& [key, e] : m_values)
        if (e.dirty) ++m_dirty;
    if (dropped)
        Log::error("settings store " + m_path + " could not be read when the game started; its saved values are kept and " +
                   std::to_string(dropped) + " values set meanwhile are not written over them");
}

bool SettingsStore::connect(bool starting) {
    auto held = std::move(m_values);
    m_values.clear();
    const bool fileThere = pathExists(m_path);
    bool fileRead = false;  // what the file holds is in `held`
    auto giveUp = [&](std::string why) {
        if (starting && fileThere && !fileRead) m_startedBlind = true;
        closeFile();
        m_values = std::move(held);
        m_dirty = 0;
        for (auto& [key, e] : m_values) {
            e.dirty = true;  // none of it is in a file
            ++m_dirty;
        }
        m_trouble = std::move(why);
        return false;
    };
    std::error_code folderError;
    fs::create_directories(m_folder, folderError);
    if (folderError) return giveUp("the data folder cannot be made: " + folderError.message());

    std::string error;
    const OpenResult r = openFile(error);
    if (r == OpenResult::Unavailable) return giveUp("the file cannot be opened: " + error);
    if (r == OpenResult::Unreadable) {
        std::string aside;
        if (!moveAside(aside)) {
            // In a folder that cannot be written (read-only, or on a read-only file system) a
            // file kept with a write-ahead log cannot even be opened: read it as it is, and play
            // on with what it holds in memory until it can be saved.
            std::string why;
            if (fileThere && openFile(why, true) == OpenResult::Ok) {
                for (auto& [key, e] : m_values)
                    if (!held.count(key)) held[key] = std::move(e);
                m_values.clear();
                fileRead = true;
                return giveUp("the folder cannot be written: " + error);
            }
            m_values.clear();
            return giveUp("the file cannot be read (" + error + ") nor moved aside");
        }
        // The last good copy, made when the file last opened well, comes back in its place.
        const std::string lastGood = m_path + LAST_GOOD_SUFFIX;
        bool restored = false;
        std::error_code ec;
        if (pathExists(lastGood) && fs::copy_file(lastGood, m_path, fs::copy_options::overwrite_existing, ec)) {
            std::string why;
            restored = openFile(why) == OpenResult::Ok;
            if (!restored) {
                closeFile();
                for (const char* suffix : {"", "-journal", "-wal", "-shm"}) fs::remove(m_path + suffix, ec);
                Log::error("settings store " + lastGood + " cannot be read either (" + why + ")");
            }
        }
        if (!restored) {
            std::string why;
            if (openFile(why) != OpenResult::Ok) return giveUp("a new file cannot be made: " + why);
        }
        Log::error("settings store " + m_path + " cannot be read (" + error + "); kept it as " + aside +
                   (restored ? " and restored the last good copy " + lastGood : " and starting from defaults"));
        Notices::post("The saved game could not be read; it is kept as " + aside + ". " +
                      (restored ? "The last good copy is back." : "Starting anew."));
    } else if (r == OpenResult::NeedsRewrite) {
        // Readable, but saves would not land (or not where reads look): everything it holds goes
        // into a new file and the old one is kept as it is.
        auto loaded = std::move(m_values);
        m_values.clear();
        std::string aside;
        if (!moveAside(aside)) {
            for (auto& [key, e] : loaded)
                if (!held.count(key)) held[key] = std::move(e);
            fileRead = true;
            return giveUp(error + ", and it cannot be moved aside");
        }
        std::string why;
        if (openFile(why) != OpenResult::Ok) {
            for (auto& [key, e] : loaded)
                if (!held.count(key)) held[key] = std::move(e);
            return giveUp("a new file cannot be made: " + why);
        }
        for (auto& [key, e] : loaded) e.dirty = true;
        m_values = std::move(loaded);
        Log::error("settings store " + m_path + ": " + error + "; kept it as " + aside + " and saving its " +
                   std::to_string(m_values.size()) + " values in a new file");
        Notices::post("The saved game could not be written as it was (" + error + "): the old file is kept as " + aside +
                      " and everything it held is saved in a new one.");
    }
    if (m_clearPending) m_values.clear();  // everything was deleted meanwhile; the save clears the file too
    adopt(held);
    if (starting && r == OpenResult::Ok) makeLastGood();
    if (m_saveFailing) {
        m_saveFailing = false;
        Log::info("settings store " + m_path + ": the file can be used again");
    }
    return true;
}

bool SettingsStore::makeLastGood() {
    const std::string target = m_path + LAST_GOOD_SUFFIX;
    const std::string part = target + ".part";
    std::error_code ec;
    fs::remove(part, ec);
    sqlite3* out = nullptr;
    bool ok = sqlite3_open_v2(part.c_str(), &out, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) == SQLITE_OK;
    if (ok) {
        sqlite3_backup* b = sqlite3_backup_init(out, "main", m_db, "main");
        ok = b && sqlite3_backup_step(b, -1) == SQLITE_DONE;
        if (b) ok = sqlite3_backup_finish(b) == SQLITE_OK && ok;
    }
    const std::string why = out ? sqlite3_errmsg(out) : "out of memory";
    if (out) sqlite3_close_v2(out);
    // Written whole under another name first: a copy cut short never replaces a good one.
    if (ok) fs::rename(part, target, ec);
    if (!ok || ec) {
        fs::remove(part, ec);
        Log::error("settings store " + target + " cannot be written (" + (ok ? ec.message() : why) + ")");
        return false;
    }
    return true;
}

SettingsStore::~SettingsStore() { closeFile(); }

void SettingsStore::closeFile() {
    if (m_db) sqlite3_wal_hook(m_db, nullptr, nullptr);
    if (m_syncer && !m_syncer->ours()) (void)m_syncer.release();  // left as it is in a forked copy
    m_syncer.reset();  // its last sync is done; closing the file checkpoints the log, synced
    for (sqlite3_stmt** st : {&m_upsert, &m_delete, &m_begin, &m_commit, &m_clear}) {
        if (*st) sqlite3_finalize(*st);
        *st = nullptr;
    }
    if (m_db) sqlite3_close_v2(m_db);
    m_db = nullptr;
    m_journalMode.clear();
}

bool SettingsStore::exec(const char* sql, std::string& error) {
    char* msg = nullptr;
    const int rc = sqlite3_exec(m_db, sql, nullptr, nullptr, &msg);
    if (rc != SQLITE_OK) {
        error = msg ? msg : sqlite3_errstr(rc);
        sqlite3_free(msg);
        return false;
    }
    return true;
}

bool SettingsStore::step(sqlite3_stmt* st, std::string& error) {
    const int rc = sqlite3_step(st);
    if (rc == SQLITE_DONE || rc == SQLITE_ROW) {
        sqlite3_reset(st);
        return true;
    }
    error = sqlite3_errmsg(m_db);
    sqlite3_reset(st);
    return false;
}

namespace {
// A path as an SQLite file name URI ("file:" with %, ? and # escaped).
std::string fileUri(const std::string& path) {
    std::string uri = "file:";
    for (const char c : path) {
        if (c == '%' || c == '?' || c == '#') {
            char esc[4];
            std::snprintf(esc, sizeof esc, "%%%02X", static_cast<unsigned char>(c));
            uri += esc;
        } else {
            uri += c;
        }
    }
    return uri;
}
}  // namespace

SettingsStore::OpenResult SettingsStore::openFile(std::string& error, bool asItIs) {
    closeFile();
    m_values.clear();
    std::error_code ec;
    const bool existed = pathExists(m_path);
    if (existed && !fs::is_regular_file(fs::status(m_path, ec))) {
        error = "it is not a regular file";
        return OpenResult::Unreadable;
    }

    useSqliteMemory();
    // As it is: "immutable" reads the file alone, with no shared-memory index or log beside it,
    // which a file kept with a write-ahead log otherwise needs even to be read.
    int rc = asItIs ? sqlite3_open_v2((fileUri(m_path) + "?immutable=1").c_str(), &m_db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI,
                                      nullptr)
                    : sqlite3_open_v2(m_path.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    // What went wrong decides whether the file is moved aside: a file that is merely busy
    // (another copy of the game holds it) or a folder we cannot write is left alone.
    auto fail = [&](int code, std::string why) {
        error = std::move(why);
        closeFile();
        m_values.clear();
        if (code == SQLITE_BUSY || code == SQLITE_LOCKED || code == SQLITE_NOMEM || !existed)
            return OpenResult::Unavailable;
        return OpenResult::Unreadable;
    };
    if (rc != SQLITE_OK) return fail(rc, m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(rc));
    sqlite3_busy_timeout(m_db, LOCK_WAIT_MS);

    sqlite3_stmt* st = nullptr;
    auto finish = [&] { sqlite3_finalize(st); st = nullptr; };
    auto dbError = [&](int code) {
        std::string why = sqlite3_errmsg(m_db);
        finish();
        return fail(code, why);
    };

    if (!queryRow(m_db, "PRAGMA quick_check", &st, rc)) return dbError(rc);
    const unsigned char* check = sqlite3_column_text(st, 0);
    if (rc != SQLITE_ROW || !check || std::string(reinterpret_cast<const char*>(check)) != "ok") {
        std::string why = check ? reinterpret_cast<const char*>(check) : "integrity check failed";
        finish();
        return fail(SQLITE_CORRUPT, "damaged: " + why);
    }
    finish();

    if (!queryRow(m_db, "PRAGMA user_version", &st, rc)) return dbError(rc);
    const int version = rc == SQLITE_ROW ? sqlite3_column_int(st, 0) : 0;
    finish();
    if (!queryRow(m_db, "SELECT count(*) FROM sqlite_master", &st, rc)) return dbError(rc);
    const int objects = rc == SQLITE_ROW ? sqlite3_column_int(st, 0) : 0;
    finish();

    if (objects == 0 && version == 0) {
        // An empty database (new or zero-byte file): lay out the table.
        std::string why;
        if (!exec("BEGIN IMMEDIATE;"
                  "CREATE TABLE settings(key TEXT PRIMARY KEY NOT NULL, value NOT NULL) WITHOUT ROWID;"
                  "PRAGMA user_version = 1;"
                  "COMMIT;",
                  why)) {
            std::string ignored;
            exec("ROLLBACK", ignored);
            return fail(sqlite3_errcode(m_db), why);
        }
    } else {
        if (version != SCHEMA_VERSION) {
            return fail(SQLITE_CORRUPT, "it holds data of another layout (version " +
                                            std::to_string(version) + ")");
        }
        if (sqlite3_prepare_v2(m_db, "PRAGMA table_info(settings)", -1, &st, nullptr) != SQLITE_OK)
            return dbError(sqlite3_errcode(m_db));
        std::string columns;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            const unsigned char* name = sqlite3_column_text(st, 1);
            columns += std::string(name ? reinterpret_cast<const char*>(name) : "") + ",";
        }
        if (rc != SQLITE_DONE) return dbError(rc);
        finish();
        if (columns != "key,value,") {
            return fail(SQLITE_CORRUPT, "it holds data of another layout (no settings table of key and value)");
        }
    }

    if (sqlite3_prepare_v2(m_db, "SELECT key, value FROM settings", -1, &st, nullptr) != SQLITE_OK)
        return dbError(sqlite3_errcode(m_db));
    int skipped = 0;
    // Rows come in key order, one per key, keys as text. A damaged file can break that and still
    // pass the check: rows out of order or with a key twice (lookups then find another row than
    // the one read, so saves land where reads do not look), or a key stored as a blob beside the
    // text one. The first row of a key is kept, and the file is written anew.
    int keyFaults = 0;
    std::string previous;
    bool first = true;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        if (sqlite3_column_type(st, 0) != SQLITE_TEXT) {
            ++keyFaults;
            continue;
        }
        const char* k = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        std::string key(k ? k : "", static_cast<size_t>(sqlite3_column_bytes(st, 0)));
        if (!first && !(previous < key)) {
            ++keyFaults;
            if (m_values.count(key)) continue;
        } else {
            previous = key;
        }
        first = false;
        switch (sqlite3_column_type(st, 1)) {
        case SQLITE_INTEGER: m_values[key] = Entry{static_cast<int64_t>(sqlite3_column_int64(st, 1))}; break;
        case SQLITE_TEXT: {
            const char* t = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
            m_values[key] = Entry{std::string(t ? t : "", static_cast<size_t>(sqlite3_column_bytes(st, 1)))};
            break;
        }
        default: ++skipped; break;
        }
    }
    if (rc != SQLITE_DONE) return dbError(rc);
    finish();
    if (skipped) {
        Log::error("settings store " + m_path + ": ignored " + std::to_string(skipped) +
                   " entries that are neither integers nor texts");
    }
    if (asItIs) {
        closeFile();
        return OpenResult::Ok;
    }
    // SQLite opens a file it may not write (no write permission, a header that asks for a newer
    // writer) read-only without a word, known once the file has been read; every save would fail.
    const bool readOnly = sqlite3_db_readonly(m_db, "main") == 1;
    if (readOnly || keyFaults) {
        error = readOnly ? "it opens read-only"
                         : std::to_string(keyFaults) + " of its rows are out of key order, repeat a key or have a key that is not text";
        closeFile();
        return OpenResult::NeedsRewrite;
    }

    // The journal: a write-ahead log, with synchronous = NORMAL, the setting that matches it.
    // A save appends its pages to the log and returns; the values saved before stay whole in
    // the file, and a save cut short is simply not in the log when the file is next opened, so
    // neither a kill nor a power cut can leave half a save or a damaged file. Once a save has
    // returned its pages are in the system's cache, which a killed game cannot lose. A power cut
    // could lose saves not yet on the disk itself, so a thread of our own syncs the log right
    // after each save (LogSyncer): the save costs the game no wait for the disk (a sync took
    // 0.4 to 4 ms here, more on a busy phone), and is durable milliseconds later. FULL would
    // make every save wait for that sync in the frame; a rollback journal syncs the journal,
    // the file and the folder on every save. Where no write-ahead log can be kept (no shared
    // memory for its index, a read-only place) or no thread started, the file keeps its
    // rollback journal and saves with FULL, which that journal needs to be safe.
    if (!queryRow(m_db, "PRAGMA journal_mode = WAL", &st, rc)) return dbError(rc);
    if (const unsigned char* mode = rc == SQLITE_ROW ? sqlite3_column_text(st, 0) : nullptr)
        m_journalMode = reinterpret_cast<const char*>(mode);
    finish();
    bool logSynced = false;
    if (m_journalMode == "wal") {
#ifdef __EMSCRIPTEN__
        // The web build has no threads (a thread that cannot start ends the page there); its
        // files live in memory and go to the browser's storage after each save.
        Log::info("settings store " + m_path + ": no thread to sync the log in a browser; every save syncs");
#else
        try {
            m_syncer = std::make_unique<LogSyncer>(m_path, m_path + "-wal");
            logSynced = true;
        } catch (const std::exception& e) {
            Log::info("settings store " + m_path + ": no thread to sync the log (" + e.what() + "); every save syncs");
        }
#endif
    } else {
        Log::info("settings store " + m_path + ": no write-ahead log here; saving with a " + m_journalMode + " journal");
    }
    std::string why;
    // The game's own connection keeps a checkpoint at 1000 pages of log (about 4 MB) only as a
    // bound: the thread's checkpoints, in the pauses between saves, come long before it. A log
    // started again from its beginning is cut back to 1 MB.
    if (!exec(logSynced ? "PRAGMA synchronous = NORMAL; PRAGMA journal_size_limit = 1048576" : "PRAGMA synchronous = FULL",
              why))
        return fail(sqlite3_errcode(m_db), why);
    if (logSynced) sqlite3_wal_hook(m_db, onLogCommit, &m_syncer->logPages);

    const struct { const char* sql; sqlite3_stmt** st; } statements[] = {
        {"INSERT OR REPLACE INTO settings(key, value) VALUES(?1, ?2)", &m_upsert},
        {"DELETE FROM settings WHERE key = ?1", &m_delete},
        {"BEGIN IMMEDIATE", &m_begin},
        {"COMMIT", &m_commit},
        {"DELETE FROM settings", &m_clear},
    };
    for (const auto& s : statements)
        if (sqlite3_prepare_v2(m_db, s.sql, -1, s.st, nullptr) != SQLITE_OK) return dbError(sqlite3_errcode(m_db));
    return OpenResult::Ok;
}

bool SettingsStore::moveAside(std::string& asidePath) {
    closeFile();
    for (int n = 1; n < 100000; ++n) {
        const std::string candidate = m_path + ".corrupt-" + std::to_string(n);
        if (pathExists(candidate) || pathExists(candidate + "-journal")) continue;
        std::error_code ec;
        fs::rename(m_path, candidate, ec);
        if (ec) return false;
        // A journal left beside an unreadable file belongs to it, not to the fresh file.
        for (const char* suffix : {"-journal", "-wal", "-shm"}) {
            if (pathExists(m_path + suffix)) fs::rename(m_path + suffix, candidate + suffix, ec);
        }
        asidePath = candidate;
        return true;
    }
    return false;
}

SettingsStore& SettingsStore::instance() {
    if (!g_instance) {
        g_instance = std::make_unique<SettingsStore>(Paths::dataDir());
        if (!g_exitHookSet) {
            g_exitHookSet = true;
            std::atexit([] { SettingsStore::shutdown(); });
        }
    }
    return *g_instance;
}

void SettingsStore::reopen() {
    g_instance.reset();
    instance();
}

void SettingsStore::shutdown() {
    if (!g_instance) return;
    g_instance->save();
    g_instance.reset();
}

int SettingsStore::getInt(std::string_view key, int defaultValue) const {
    const auto it = m_values.find(key);
    if (it == m_values.end() || it->second.deleted) return defaultValue;
    int64_t v = 0;
    if (const int64_t* i = std::get_if<int64_t>(&it->second.value)) {
        v = *i;
    } else {
        // A number written as text (another tool, an older file, a hand edit) is still the
        // number: reading it as the default would lose it at the next save.
        const std::optional<int64_t> n = wholeNumber(std::get<std::string>(it->second.value));
        if (!n) return defaultValue;
        v = *n;
    }
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}

std::string SettingsStore::getString(std::string_view key, const std::string& defaultValue) const {
    const auto it = m_values.find(key);
    if (it == m_values.end() || it->second.deleted) return defaultValue;
    const std::string* v = std::get_if<std::string>(&it->second.value);
    return v ? *v : defaultValue;
}

bool SettingsStore::hasKey(std::string_view key) const {
    const auto it = m_values.find(key);
    return it != m_values.end() && !it->second.deleted;
}

bool SettingsStore::isUnsaved(std::string_view key) const {
    if (m_clearPending) return true;
    const auto it = m_values.find(key);
    return it != m_values.end() && it->second.dirty;
}

void SettingsStore::markDirty(Entry& e) {
    if (e.dirty) return;
    e.dirty = true;
    ++m_dirty;
}

bool SettingsStore::holdsText(std::string_view key) const {
    const auto it = m_values.find(key);
    return it != m_values.end() && !it->second.deleted && std::holds_alternative<std::string>(it->second.value);
}

void SettingsStore::setInt(std::string_view key, int value) {
    const int64_t v = value;
    auto it = m_values.find(key);
    if (it == m_values.end()) {
        it = m_values.emplace(std::string(key), Entry{Value(v)}).first;
    } else {
        Entry& e = it->second;
        const int64_t* current = std::get_if<int64_t>(&e.value);
        if (!e.deleted && current && *current == v) return;  // holds it already
        e.value = v;
        e.deleted = false;
    }
    markDirty(it->second);
}

void SettingsStore::setString(std::string_view key, std::string_view value) {
    auto it = m_values.find(key);
    if (it == m_values.end()) {
        it = m_values.emplace(std::string(key), Entry{Value(std::string(value))}).first;
    } else {
        Entry& e = it->second;
        std::string* current = std::get_if<std::string>(&e.value);
        if (!e.deleted && current && *current == value) return;
        if (current) current->assign(value);  // keeps its buffer
        else e.value = std::string(value);
        e.deleted = false;
    }
    markDirty(it->second);
}

void SettingsStore::deleteKey(std::string_view key) {
    const auto it = m_values.find(key);
    if (it == m_values.end() || it->second.deleted) return;  // the file cannot hold it either
    it->second.deleted = true;
    markDirty(it->second);
}

void SettingsStore::deleteAll() {
    m_values.clear();
    m_dirty = 0;
    m_clearPending = true;
}

bool SettingsStore::save() {
    if (!hasUnsavedChanges()) return true;
    const int changes = m_dirty + (m_clearPending ? 1 : 0);
    if (!m_db && !connect(false)) {
        cannotSave();
        return false;
    }
    // Nothing here allocates: the statements are prepared, keys and texts are bound in place.
    std::string error;
    bool ok = step(m_begin, error);
    if (ok && m_clearPending) ok = step(m_clear, error);
    for (auto& [key, e] : m_values) {
        if (!ok) break;
        if (!e.dirty) continue;
        sqlite3_stmt* st = e.deleted ? m_delete : m_upsert;
        sqlite3_bind_text(st, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
        if (!e.deleted) {
            if (const int64_t* i = std::get_if<int64_t>(&e.value)) {
                sqlite3_bind_int64(st, 2, *i);
            } else {
                const std::string& t = std::get<std::string>(e.value);
                sqlite3_bind_text(st, 2, t.data(), static_cast<int>(t.size()), SQLITE_STATIC);
            }
        }
        ok = step(st, error);
    }
    if (ok) ok = step(m_commit, error);
    if (!ok) {
        const int code = sqlite3_extended_errcode(m_db);
        std::string ignored;
        if (!sqlite3_get_autocommit(m_db)) exec("ROLLBACK", ignored);
        const bool locked = (code & 0xFF) == SQLITE_BUSY || (code & 0xFF) == SQLITE_LOCKED;
        if (!m_saveFailing) {
            Log::error("settings store " + m_path + ": saving failed (" + error + ")" +
                       (locked ? ", another process holds the file" : "") + "; " + std::to_string(changes) +
                       " changes are kept in memory and saved at the next save");
            // A lock is brief and ends by itself; anything else the player should know of.
            if (!locked) Notices::post("Progress cannot be saved in " + m_folder + " (" + error + "). Playing on; saving is tried again.");
        }
        // While the trouble lasts, later saves try once and do not wait for the lock.
        m_saveFailing = true;
        sqlite3_busy_timeout(m_db, 0);
        // A file that turned read-only is opened again at the next save, which writes a new one.
        if ((code & 0xFF) == SQLITE_READONLY) closeFile();
        return false;
    }
    for (auto it = m_values.begin(); it != m_values.end();) {
        if (it->second.deleted) {
            it = m_values.erase(it);
        } else {
            it->second.dirty = false;
            ++it;
        }
    }
    m_dirty = 0;
    m_clearPending = false;
    ++m_commits;
    if (m_syncer) m_syncer->request();
    if (m_saveFailing) {
        m_saveFailing = false;
        sqlite3_busy_timeout(m_db, LOCK_WAIT_MS);
        Log::info("settings store " + m_path + ": saved again");
    }
#ifdef __EMSCRIPTEN__
    // In a browser the file lives in memory over the page's persistent storage: write it back.
    EM_ASM({ if (Module["nitroPersist"]) Module["nitroPersist"](); });
#endif
    return true;
}

}  // namespace engine
