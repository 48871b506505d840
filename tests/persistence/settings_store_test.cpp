// The settings store: defaults, saving in one go, losing only unsaved writes, and recovering
// from a file it cannot read.
#include "PersistFixture.h"
#include <sqlite3.h>
#include <climits>
#include <csignal>
#include <functional>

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
    ASSERT_TRUE(store().save());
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
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_TRUE(store().hasUnsavedChanges());
}
