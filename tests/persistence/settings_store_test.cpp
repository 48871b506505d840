// The settings store: defaults, saving in one go, losing only unsaved writes, and recovering
// from a file it cannot read.
#include "PersistFixture.h"
#include <sqlite3.h>
#include <climits>
#include <csignal>
#include <functional>
#include <sys/wait.h>
#include <chrono>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using engine::SettingsStore;

using SettingsStoreTest = PersistFixture;

TEST_F(SettingsStoreTest, FreshFolderIsCreatedAndReadsDefaults) {
    EXPECT_TRUE(fs::is_directory(dataDir));
    EXPECT_TRUE(fs::is_regular_file(settingsFile()));
    EXPECT_TRUE(store().hasFile());
    EXPECT_FALSE(store().hasKey("anything"));
    EXPECT_EQ(store().getInt("anything", 7), 7);
    EXPECT_EQ(store().getString("anything", "dflt"), "dflt");
    EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(SettingsStoreTest, SavedValuesSurviveAReopen) {
    struct Case { std::string key; std::variant<int, std::string> value; };
    const std::vector<Case> cases = {
        {"gold", 1234},
        {"min", INT_MIN},
        {"max", INT_MAX},
        {"", 5},                                             // an empty key is a key too
        {"x'); DROP TABLE settings; --", std::string("still data")},
        {"name", std::string("O'Brien \"quoted\" \xC3\xA9 \xF0\x9F\x98\x80")},
        {"empty", std::string()},
        {std::string("nul\0key", 7), std::string("a\0b", 3)},
    };
    for (const Case& c : cases) {
        if (auto* i = std::get_if<int>(&c.value)) store().setInt(c.key, *i);
        else store().setString(c.key, std::get<std::string>(c.value));
    }
    store().setString("kind", "text first");
    store().setInt("kind", 3);  // the later kind replaces the earlier
    store().setInt("gone", 1);
    ASSERT_TRUE(store().save());
    store().deleteKey("gone");
    ASSERT_TRUE(store().save());

    restart();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        ASSERT_TRUE(store().hasKey(c.key));
        if (auto* i = std::get_if<int>(&c.value)) {
            EXPECT_EQ(store().getInt(c.key, -1), *i);
            EXPECT_EQ(store().getString(c.key, "other kind"), "other kind");
        } else {
            EXPECT_EQ(store().getString(c.key, "-"), std::get<std::string>(c.value));
            EXPECT_EQ(store().getInt(c.key, -1), -1);
        }
    }
    EXPECT_EQ(store().getInt("kind", -1), 3);
    EXPECT_FALSE(store().hasKey("gone"));
    EXPECT_TRUE(errors.empty());
}

TEST_F(SettingsStoreTest, ACrashLosesOnlyTheUnsavedWrites) {
    store().setInt("a", 1);
    store().setString("s", "saved");
    ASSERT_TRUE(store().save());
    store().setInt("a", 2);
    store().setInt("b", 3);
    store().deleteKey("s");
    EXPECT_EQ(store().getInt("a"), 2) << "reads see the writes before they are saved";
    EXPECT_TRUE(store().hasUnsavedChanges());

    restart();  // no save: as if the process died here
    EXPECT_EQ(store().getInt("a"), 1);
    EXPECT_FALSE(store().hasKey("b"));
    EXPECT_EQ(store().getString("s"), "saved");

    // An orderly quit saves.
    store().setInt("a", 5);
    SettingsStore::shutdown();
    EXPECT_EQ(store().getInt("a"), 5);
}

TEST_F(SettingsStoreTest, ProcessExitSavesButAnAbortDoesNot) {
    store().setInt("kept", 0);
    const uint64_t synced = store().logSyncs();
    ASSERT_TRUE(store().save());
    // The death tests fork: the log's syncing thread is let finish first, so the child does not
    // inherit a lock that thread held at the fork (the sanitizers' allocator then hung at exit).
    for (int wait = 0; wait < 2000 && store().logSyncs() == synced; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(5));  // back in its wait
    EXPECT_EXIT({ store().setInt("kept", 9); std::exit(0); }, ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT({ store().setInt("lost", 1); std::abort(); }, ::testing::KilledBySignal(SIGABRT), "");
    restart();
    EXPECT_EQ(store().getInt("kept"), 9);
    EXPECT_FALSE(store().hasKey("lost"));
}

TEST_F(SettingsStoreTest, DeleteAllIsAWriteLikeAnyOther) {
    store().setInt("a", 1);
    store().setInt("b", 2);
    ASSERT_TRUE(store().save());

    store().deleteAll();
    EXPECT_FALSE(store().hasKey("a"));
    restart();
    EXPECT_EQ(store().getInt("b"), 2) << "an unsaved delete-all is lost like other unsaved writes";

    store().deleteAll();
    store().setInt("c", 3);
    ASSERT_TRUE(store().save());
    restart();
    EXPECT_FALSE(store().hasKey("a"));
    EXPECT_FALSE(store().hasKey("b"));
    EXPECT_EQ(store().getInt("c"), 3);
}

TEST_F(SettingsStoreTest, FileHoldsOneTableOfKeysWithIntegerOrTextValues) {
    store().setInt("n", 42);
    store().setString("t", "hi");
    ASSERT_TRUE(store().save());
    SettingsStore::shutdown();

    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(settingsFile().c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    std::vector<std::string> rows;
    auto collect = [](void* out, int n, char** cols, char**) {
        std::string row;
        for (int i = 0; i < n; ++i) row += std::string(i ? "|" : "") + (cols[i] ? cols[i] : "NULL");
        static_cast<std::vector<std::string>*>(out)->push_back(row);
        return 0;
    };
    ASSERT_EQ(sqlite3_exec(db, "PRAGMA user_version", collect, &rows, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "SELECT key, typeof(value), value FROM settings ORDER BY key", collect, &rows, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    EXPECT_EQ(rows, (std::vector<std::string>{"1", "n|integer|42", "t|text|hi"}));
}

// Things that can stand where the settings file should be.
struct BadFile {
    const char* what;
    std::function<void(const std::string& path)> make;
    bool isFolder = false;
};

void makeDatabase(const std::string& path, const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}

TEST_F(SettingsStoreTest, UnreadableFileIsKeptAsideAndTheStoreStartsFresh) {
    std::string noise;
    for (int i = 0; i < 5000; ++i) noise += static_cast<char>((i * 131 + 7) % 256);
    const std::vector<BadFile> cases = {
        {"text garbage", [](const std::string& p) { PersistFixture::writeFile(p, "not a database at all\n"); }},
        {"binary noise", [&](const std::string& p) { PersistFixture::writeFile(p, noise); }},
        {"sqlite header then noise",
         [&](const std::string& p) { PersistFixture::writeFile(p, std::string("SQLite format 3\0", 16) + noise); }},
        {"another program's database",
         [](const std::string& p) { makeDatabase(p, "CREATE TABLE scores(who TEXT, pts INT); INSERT INTO scores VALUES('x', 1);"); }},
        {"settings table of another layout",
         [](const std::string& p) {
             makeDatabase(p, "CREATE TABLE settings(name TEXT, val INT); INSERT INTO settings VALUES('.gold', 9);"
                             "PRAGMA user_version = 1;");
         }},
        {"a folder", [](const std::string& p) { PersistFixture::writeFile(p + "/inside.txt", "kept"); }, true},
    };
    int n = 0;
    for (const BadFile& c : cases) {
        SCOPED_TRACE(c.what);
        SettingsStore::shutdown();
        useDataDir(root + "/case" + std::to_string(n++));
        SettingsStore::shutdown();
        fs::remove(settingsFile());
        c.make(settingsFile());
        const std::string before = c.isFolder ? "" : readFile(settingsFile());
        // An earlier casualty stays where it is; this one takes the next number.
        writeFile(settingsFile() + ".corrupt-1", "an older one");
        errors.clear();

        restart();
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find("cannot be read"), std::string::npos) << errors[0];
        EXPECT_NE(errors[0].find("settings.db.corrupt-2"), std::string::npos) << errors[0];
        EXPECT_EQ(readFile(settingsFile() + ".corrupt-1"), "an older one");
        const std::string aside = settingsFile() + ".corrupt-2";
        if (c.isFolder) EXPECT_EQ(readFile(aside + "/inside.txt"), "kept");
        else EXPECT_EQ(readFile(aside), before);

        EXPECT_TRUE(store().hasFile());
        EXPECT_FALSE(store().hasKey(".gold"));
        EXPECT_EQ(game::LocalDB::gold(), 0);
        EXPECT_TRUE(game::LocalDB::rankList().empty());

        // The fresh file works.
        store().setInt(".gold", 77);
        ASSERT_TRUE(store().save());
        restart();
        EXPECT_EQ(store().getInt(".gold"), 77);
        EXPECT_EQ(errors.size(), 1u);
    }
}

TEST_F(SettingsStoreTest, WithoutAUsableFolderSettingsLiveInMemory) {
    writeFile(root + "/plain-file", "x");
    useDataDir(root + "/plain-file/data");  // a folder cannot be made under a file
    EXPECT_FALSE(store().hasFile());
    EXPECT_FALSE(errors.empty());
    store().setInt("a", 1);
    EXPECT_EQ(store().getInt("a"), 1);
    errors.clear();
    EXPECT_FALSE(store().save());
    EXPECT_EQ(errors.size(), 0u) << "said once, when the store opened";
    EXPECT_TRUE(store().hasUnsavedChanges());
}

TEST_F(SettingsStoreTest, RunsOnAWriteAheadLogSyncedAfterEachSave) {
    store().setInt("a", 1);
    ASSERT_TRUE(store().save());
    EXPECT_EQ(store().journalMode(), "wal");
    // Each save is followed by a sync of the log to the disk, off the caller's thread.
    for (int i = 0; i < 3; ++i) {
        const uint64_t before = store().logSyncs();
        store().setInt("a", 2 + i);
        ASSERT_TRUE(store().save());
        for (int wait = 0; wait < 2000 && store().logSyncs() == before; ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_GT(store().logSyncs(), before) << "save " << i;
    }
    // Once the syncs asked for are done (a request made during a sync gives one more), a save
    // with nothing to write asks for none.
    uint64_t settled = store().logSyncs();
    for (int wait = 0; wait < 100; ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (store().logSyncs() == settled) break;
        settled = store().logSyncs();
    }
    EXPECT_TRUE(store().save()) << "nothing to save";
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(store().logSyncs(), settled) << "no sync without a save";
    // The mode is kept in the file: bytes 18 and 19 of its header read 2 for a write-ahead log.
    SettingsStore::shutdown();
    const std::string header = readFile(settingsFile()).substr(0, 20);
    ASSERT_EQ(header.size(), 20u);
    EXPECT_EQ(header[18], 2);
    EXPECT_EQ(header[19], 2);
    EXPECT_TRUE(errors.empty());
}

// Saves keep being appended to the log; in the pauses between them the store's thread copies
// the log back into the file once it has grown, and the next save starts the log again.
TEST_F(SettingsStoreTest, TheLogIsCopiedBackIntoTheFileAsItGrows) {
    std::string text(2000, 'x');
    for (int i = 0; i < 600; ++i) {
        text[static_cast<size_t>(i) % text.size()] = static_cast<char>('a' + i % 26);
        store().setString("list", text);
        const uint64_t syncs = store().logSyncs();
        ASSERT_TRUE(store().save());
        // A pause every tenth save, as between a game's saves: the thread gets done.
        for (int wait = 0; i % 10 == 9 && wait < 2000 && store().logSyncs() <= syncs; ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_GT(store().logCheckpoints(), 0u);
    // 600 saves of three pages each make a log of 7 MB when it is never started again.
    EXPECT_LT(fs::file_size(settingsFile() + "-wal"), 3u * 1024u * 1024u);
    restart();
    EXPECT_EQ(store().getString("list"), text);
    EXPECT_TRUE(errors.empty());
}

TEST_F(SettingsStoreTest, OnlyRealChangesArePending) {
    struct Case { const char* what; std::function<void()> write; bool pending; const char* afterRestart; };
    const Case cases[] = {
        {"the same integer", [] { store().setInt("n", 5); }, false, "x/5"},
        {"the same text", [] { store().setString("t", "x"); }, false, "x/5"},
        {"another integer", [] { store().setInt("n", 6); }, true, "x/6"},
        {"the integer as text", [] { store().setString("n", "5"); }, true, "x/5"},  // still reads as the number
        {"a text of the other kind", [] { store().setString("n", "five"); }, true, "x/-1"},
        {"a delete of a missing key", [] { store().deleteKey("missing"); }, false, "x/5"},
        {"a delete", [] { store().deleteKey("t"); }, true, "-/5"},
        {"a delete, then the old value again", [] { store().deleteKey("t"); store().setString("t", "x"); }, true, "x/5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        store().setInt("n", 5);
        store().setString("t", "x");
        ASSERT_TRUE(store().save());
        c.write();
        EXPECT_EQ(store().hasUnsavedChanges(), c.pending);
        EXPECT_EQ(store().isUnsaved("n") || store().isUnsaved("t"), c.pending);
        ASSERT_TRUE(store().save());
        EXPECT_FALSE(store().hasUnsavedChanges());
        restart();  // what was saved is what reads saw
        EXPECT_EQ(store().getString("t", "-") + "/" + std::to_string(store().getInt("n", -1)), c.afterRestart);
    }
    EXPECT_TRUE(errors.empty());
}

// Another process holds the file locked for a while: saves fail with one error line, the
// writes wait in memory, and the first save after the lock is gone writes them all.
TEST_F(SettingsStoreTest, AFileLockedByAnotherProcessIsSavedOnceItIsFree) {
    store().setInt(".gold", 10);
    ASSERT_TRUE(store().save());
    int locked[2], release[2];
    ASSERT_EQ(pipe(locked), 0);
    ASSERT_EQ(pipe(release), 0);
    const std::string file = settingsFile();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        sqlite3* db = nullptr;
        char c = 0;
        const bool ok = sqlite3_open(file.c_str(), &db) == SQLITE_OK &&
                        sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) == SQLITE_OK;
        c = ok ? 'L' : 'E';
        if (write(locked[1], &c, 1) != 1) _exit(2);
        if (read(release[0], &c, 1) != 1) _exit(3);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        _exit(0);
    }
    char c = 0;
    ASSERT_EQ(read(locked[0], &c, 1), 1);
    ASSERT_EQ(c, 'L') << "the other process could not lock the file";

    errors.clear();
    store().setInt(".gold", 20);
    EXPECT_FALSE(store().save());
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("another process holds the file"), std::string::npos) << errors[0];
    store().setInt(".gold", 30);
    store().setString("name", "Ann");
    EXPECT_FALSE(store().save());
    EXPECT_EQ(errors.size(), 1u) << "one error line while the lock lasts";
    EXPECT_EQ(store().getInt(".gold"), 30) << "the game goes on with what it has in memory";

    c = 'R';
    ASSERT_EQ(write(release[1], &c, 1), 1);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    for (int fd : {locked[0], locked[1], release[0], release[1]}) close(fd);

    EXPECT_TRUE(store().save());
    EXPECT_EQ(errors.size(), 1u);
    restart();
    EXPECT_EQ(store().getInt(".gold"), 30);
    EXPECT_EQ(store().getString("name"), "Ann");

    // A later lock is reported again.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    store().setInt(".gold", 40);
    EXPECT_FALSE(store().save());
    EXPECT_EQ(errors.size(), 2u);
    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    EXPECT_TRUE(store().save());
}

// Another process holds the file so that it cannot even be read when the game starts: the game
// plays on defaults in memory, and once the file is free the saved game in it is kept, not
// overwritten by those defaults (only keys the file lacks are added).
TEST_F(SettingsStoreTest, AFileLockedAtStartUpKeepsItsSavedGame) {
    store().setInt(".gold", 10000);
    store().setString("name", "Ann");
    ASSERT_TRUE(store().save());
    SettingsStore::shutdown();

    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(settingsFile().c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE; UPDATE settings SET value = 10000 "
                                  "WHERE key = '.gold'",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    errors.clear();
    restart();
    EXPECT_FALSE(store().hasFile());
    EXPECT_EQ(store().getInt(".gold", 0), 0) << "the game starts on defaults";
    store().setInt(".gold", 350);  // coins of a race played meanwhile
    store().setInt(".soundOff", 1);
    EXPECT_FALSE(store().save());

    ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    EXPECT_TRUE(store().save());
    EXPECT_EQ(store().getInt(".gold", 0), 10000);
    restart();
    EXPECT_EQ(store().getInt(".gold", 0), 10000);
    EXPECT_EQ(store().getString("name"), "Ann");
    EXPECT_EQ(store().getInt(".soundOff", 0), 1) << "a key the file lacked is added";
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_NE(errors[1].find("its saved values are kept"), std::string::npos) << errors[1];
}
