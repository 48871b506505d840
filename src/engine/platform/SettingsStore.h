#pragma once
// The persistent key-value settings store: integers and texts by key, kept in one SQLite file
// ("settings.db") in the data folder.
//
// Every read and write works on memory. save() commits the pending writes in one transaction,
// so a crash or power cut loses only what was not saved yet and never leaves half a save.
// shutdown() (called by the app at exit, and registered with atexit on first use) saves too.
// The game saves after every completed player action, so save() is built to be cheap: pending
// writes are flags on the values in memory (no allocation once a key exists), the statements
// are prepared once, and a write of the value a key already holds is no write at all.
//
// Journal: a write-ahead log with synchronous = NORMAL, the log synced to disk by a thread of
// its own right after each save (see openFile for why). A file another process holds locked: a save waits briefly (LOCK_WAIT_MS), then gives up for now with one
// error line; the writes stay pending in memory and the next save tries again, without
// waiting while the lock lasts, so a frame is never held up for long.
//
// A file that cannot be opened or read (garbage, another schema, a folder in its place) is
// renamed aside to "settings.db.corrupt-<n>" (never deleted) and the last good copy
// ("settings.db.last-good", made after every open that went well) takes its place; defaults
// only when there is none or it cannot be read either. A file that can be read but not written
// as it is (it opens read-only; rows out of key order, a key twice, a key that is not text) is
// renamed aside the same way and what it held is saved in a new file. Each of these is one
// error line and a notice on screen (Notices). If no file can be used at all (a folder that
// cannot be made, a file that cannot be moved), the store works in memory, says so once, and
// every save tries to open the file again and writes everything held when it can, except over
// a file that was there but could not be read at start-up (another process held it): its saved
// values are kept, since what the game held were defaults.
//
// SQLite's own heap is kept in size-class free lists (installed by the first store), so a save
// calls malloc no more once saves have run.
//
// File layout: PRAGMA user_version = 1 and one table
//   CREATE TABLE settings(key TEXT PRIMARY KEY NOT NULL, value NOT NULL) WITHOUT ROWID
// where value holds an INTEGER or a TEXT (a key holds one kind; setting the other kind
// replaces it).
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

struct sqlite3;
struct sqlite3_stmt;

namespace engine {

class SettingsStore {
public:
    static constexpr const char* FILE_NAME = "settings.db";
    static constexpr int SCHEMA_VERSION = 1;
    // How long a save (or the opening) waits for a lock another process holds.
    static constexpr int LOCK_WAIT_MS = 50;
    // After every open that went well, the file is copied (SQLite's backup, then a rename) to
    // "settings.db.last-good"; a file that cannot be read is replaced by that copy.
    static constexpr const char* LAST_GOOD_SUFFIX = ".last-good";

    // Opens (or creates) the store file in `folder`, creating the folder if needed.
    explicit SettingsStore(std::string folder);
    ~SettingsStore();  // closes the file; unsaved writes are dropped (call save() first)
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    // The process-wide store in Paths::dataDir(), opened on first use.
    static SettingsStore& instance();
    // Drops the process-wide store and its unsaved writes, then opens the file in the current
    // Paths::dataDir() again (tests point the data folder elsewhere and call this).
    static void reopen();
    // Orderly quit: saves the process-wide store and closes it (the next use opens it again).
    static void shutdown();

    // An integer beyond int's range reads as the nearest end. A text that is a whole decimal
    // number (spaces around it and a sign allowed) reads as that number; any other text reads
    // as the default.
    int getInt(std::string_view key, int defaultValue = 0) const;
    // A key holding an integer reads as the default.
    std::string getString(std::string_view key, const std::string& defaultValue = {}) const;
    bool hasKey(std::string_view key) const;
    bool holdsText(std::string_view key) const;  // the key exists and holds a text

    void setInt(std::string_view key, int value);
    void setString(std::string_view key, std::string_view value);
    void deleteKey(std::string_view key);
    void deleteAll();

    // Commits every pending write in one transaction. False (and an error line) when it could
    // not; the writes stay pending and the next save tries again.
    bool save();

    bool hasUnsavedChanges() const { return m_clearPending || m_dirty > 0; }
    // Saves that wrote to the file since it was opened (benchmarks tell save frames by it).
    uint64_t commits() const { return m_commits; }
    // Whether this key has a write (or a delete) that is not saved yet.
    bool isUnsaved(std::string_view key) const;
    // The journal the file runs with ("wal", or "delete" where a write-ahead log cannot be
    // used); empty without a file.
    const std::string& journalMode() const { return m_journalMode; }
    // Syncs of the write-ahead log, and checkpoints (the log copied back into the file), done by
    // the background thread so far.
    uint64_t logSyncs() const;
    uint64_t logCheckpoints() const;
    // False when no file could be used and the store lives in memory only.
    bool hasFile() const { return m_db != nullptr; }
    const std::string& filePath() const { return m_path; }

private:
    using Value = std::variant<int64_t, std::string>;
    struct Entry {
        Value value;
        bool dirty = false;    // written since the last save
        bool deleted = false;  // deleted since the last save: reads see no key
    };

    // NeedsRewrite: the values were read, but the file must be written anew (it opens
    // read-only, or its rows are not one per key in order).
    // asItIs: only read the values, without writing anything beside the file (for a file in a
    // folder that cannot be written); the file is closed again.
    enum class OpenResult { Ok, Unreadable, Unavailable, NeedsRewrite };
    OpenResult openFile(std::string& error, bool asItIs = false);
    // Opens the file (creating the folder), handling what openFile found: an unreadable file is
    // moved aside and the last good copy restored, a file to rewrite is moved aside and its
    // values written to a new one. The values held in memory are kept over the file's. False,
    // with m_trouble, when no file can be used: the store goes on in memory.
    bool connect(bool starting);
    void adopt(std::map<std::string, Entry, std::less<>>& held);
    void cannotSave();  // says once, on stderr and on screen, that progress is not being saved
    bool makeLastGood();
    void closeFile();
    bool moveAside(std::string& asidePath);
    bool exec(const char* sql, std::string& error);
    bool step(sqlite3_stmt* st, std::string& error);
    void markDirty(Entry& e);

    std::string m_folder;
    std::string m_path;
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_upsert = nullptr;
    sqlite3_stmt* m_delete = nullptr;
    sqlite3_stmt* m_begin = nullptr;
    sqlite3_stmt* m_commit = nullptr;
    sqlite3_stmt* m_clear = nullptr;
    std::string m_journalMode;
    struct LogSyncer;
    std::unique_ptr<LogSyncer> m_syncer;  // syncs the write-ahead log after saves
    std::map<std::string, Entry, std::less<>> m_values;  // what reads see, with what is unsaved
    int m_dirty = 0;                                     // entries marked dirty
    uint64_t m_commits = 0;
    bool m_clearPending = false;
    bool m_saveFailing = false;  // the last save failed and said so; the next ones stay quiet
    std::string m_trouble;       // why no file can be used, while none can
    // The file was there at start-up but could not be read (another process held it): what the
    // game holds are defaults, not the saved game, and must not be written over it.
    bool m_startedBlind = false;
};

}  // namespace engine
