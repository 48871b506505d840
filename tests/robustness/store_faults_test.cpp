// The saved game against the faults of a real machine and of damaged files: a file SQLite
// opens read-only, rows that break the one-row-per-key order, a file cut short, random bytes, a
// data folder that cannot be made, a disk that fills during a save. Whatever happens the
// player is told, the damaged file is kept byte for byte, and nothing saved before is lost.
#include "persistence/PersistFixture.h"
#include "engine/core/Notices.h"
#include "game/persistence/RankObj.h"
#include <sqlite3.h>
#include <sys/resource.h>
#include <csignal>
#include <functional>

namespace {
namespace fs = std::filesystem;
using engine::Notices;
using engine::SettingsStore;
using game::LocalDB;
using game::RankObj;

const std::vector<RankObj> kRanks = {{"Ann", 880}, {"Player1", 70}};

class StoreFaults : public PersistFixture {
protected:
    void SetUp() override {
        PersistFixture::SetUp();
        Notices::reset();
    }
    void TearDown() override {
        Notices::reset();
        PersistFixture::TearDown();
    }

    // A player's progress, saved the way the game saves it.
    static void saveProgress() {
        LocalDB::Init();
        LocalDB::setGold(1234);
        LocalDB::setUnlockCar(0b1011);
        LocalDB::setSelectCar(3);
        for (const RankObj& r : kRanks) LocalDB::addScore(r.name(), r.score());
        LocalDB::save();
    }
    static void expectProgress(const char* when) {
        SCOPED_TRACE(when);
        LocalDB::reset();
        LocalDB::Init();
        EXPECT_EQ(LocalDB::gold(), 1234);
        EXPECT_EQ(LocalDB::unlockCar(), 0b1011);
        EXPECT_EQ(LocalDB::selectCar(), 3);
        EXPECT_EQ(LocalDB::rankList(), kRanks);
    }
    static bool noticed(const std::string& part) {
        for (const std::string& n : Notices::posted())
            if (n.find(part) != std::string::npos) return true;
        return false;
    }
    static void exec(const std::string& path, const std::string& sql) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        char* msg = nullptr;
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &msg), SQLITE_OK) << (msg ? msg : "");
        sqlite3_free(msg);
        sqlite3_close(db);
    }
    // A file whose table is laid out as `create` and filled by `fill`, then declared in the
    // store's own layout (as a damaged or foreign writer can leave it).
    void damagedTable(const std::string& create, const std::string& fill) {
        SettingsStore::shutdown();
        fs::remove(settingsFile());
        exec(settingsFile(), create + "; PRAGMA user_version = 1; " + fill +
                                 "; PRAGMA writable_schema = ON; UPDATE sqlite_master SET sql = "
                                 "'CREATE TABLE settings(key TEXT PRIMARY KEY NOT NULL, value NOT NULL) WITHOUT ROWID' "
                                 "WHERE name = 'settings'");
    }
    std::vector<std::string> asideFiles() const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(dataDir)) {
            const std::string n = e.path().filename().string();
            if (n.find(".corrupt-") != std::string::npos && n.find("-wal") == std::string::npos &&
                n.find("-shm") == std::string::npos && n.find("-journal") == std::string::npos)
                out.push_back(e.path().string());
        }
        return out;
    }
};

// Readable, but not writable as it is: what it holds is saved in a new file, the old file is
// kept, and a value saved afterwards is the value read at the next start.
TEST_F(StoreFaults, AFileThatCannotBeWrittenAsItIsIsSavedAnew) {
    struct Case {
        const char* what;
        std::function<void()> damage;
        int goldRead;  // what the damaged file's gold reads as
    };
    const Case cases[] = {
        // Byte 18 of the header is the file format a writer must know: above 2, SQLite opens the
        // file read-only.
        {"the header asks for a newer writer",
         [this] {
             saveProgress();
             SettingsStore::shutdown();
             std::string bytes = readFile(settingsFile());
             bytes[18] = 3;
             writeFile(settingsFile(), bytes);
         },
         1234},
        {"a key twice",
         [this] {
             damagedTable("CREATE TABLE settings(key TEXT NOT NULL, value NOT NULL, PRIMARY KEY(key, value)) WITHOUT ROWID",
                            "INSERT INTO settings VALUES('.gold', 700), ('.gold', 1234), ('.unlockCar', 11)");
         },
         700},
        {"rows out of key order",
         [this] {
             damagedTable("CREATE TABLE settings(key TEXT NOT NULL, value NOT NULL, PRIMARY KEY(key DESC)) WITHOUT ROWID",
                            "INSERT INTO settings VALUES('.gold', 1234), ('.selectCar', 3), ('.unlockCar', 11)");
         },
         1234},
        {"a blob key beside the text key",
         [this] {
             damagedTable("CREATE TABLE settings(key TEXT PRIMARY KEY NOT NULL, value NOT NULL) WITHOUT ROWID",
                            "INSERT INTO settings VALUES('.gold', 1234), (CAST('.gold' AS BLOB), 5)");
         },
         1234},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SettingsStore::shutdown();
        useDataDir(root + "/case" + std::to_string(n++));
        c.damage();
        const std::string before = readFile(settingsFile());
        Notices::reset();
        errors.clear();

        restart();
        EXPECT_TRUE(store().hasFile());
        EXPECT_EQ(store().getInt(LocalDB::GOLD), c.goldRead);
        ASSERT_EQ(asideFiles().size(), 1u);
        EXPECT_EQ(readFile(asideFiles()[0]), before) << "kept byte for byte";
        EXPECT_TRUE(noticed("kept as " + asideFiles()[0])) << (Notices::posted().empty() ? "" : Notices::posted()[0]);
        ASSERT_FALSE(errors.empty());
        EXPECT_NE(errors[0].find(asideFiles()[0]), std::string::npos) << errors[0];
        EXPECT_FALSE(store().hasUnsavedChanges()) << "written to the new file at once";

        // A new value saved now is the one the next start reads, with no complaint.
        store().setInt(LocalDB::GOLD, 4321);
        ASSERT_TRUE(store().save());
        errors.clear();
        restart();
        EXPECT_EQ(store().getInt(LocalDB::GOLD), 4321);
        EXPECT_EQ(errors, std::vector<std::string>{});
        EXPECT_EQ(asideFiles().size(), 1u);
    }
}

// A store cut in half after a good start (an interrupted copy, a sync tool, a failing disk):
// the last good copy comes back. Random bytes with no good copy: defaults. Either way the bad
// file is kept and the player is told.
TEST_F(StoreFaults, AStoreThatCannotBeReadComesBackFromTheLastGoodCopy) {
    saveProgress();
    restart();  // a good start: the copy is made
    ASSERT_TRUE(fs::is_regular_file(settingsFile() + ".last-good"));
    EXPECT_FALSE(fs::exists(settingsFile() + ".last-good.part"));
    SettingsStore::shutdown();
    std::string bytes = readFile(settingsFile());
    ASSERT_GT(bytes.size(), 4096u);
    bytes.resize(bytes.size() / 2);
    writeFile(settingsFile(), bytes);
    errors.clear();

    restart();
    expectProgress("after the cut");
    ASSERT_EQ(asideFiles().size(), 1u);
    EXPECT_EQ(readFile(asideFiles()[0]), bytes);
    EXPECT_TRUE(noticed("The last good copy is back"));
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(errors[0].find("restored the last good copy"), std::string::npos) << errors[0];

    // Random bytes where both the store and its copy were.
    SettingsStore::shutdown();
    std::string noise;
    for (int i = 0; i < 6000; ++i) noise += static_cast<char>((i * 197 + 11) % 256);
    writeFile(settingsFile(), noise);
    writeFile(settingsFile() + ".last-good", noise.substr(0, 3000));
    Notices::reset();
    restart();
    EXPECT_TRUE(store().hasFile());
    EXPECT_EQ(LocalDB::gold(), 0);
    EXPECT_TRUE(noticed("Starting anew"));
    ASSERT_EQ(asideFiles().size(), 2u);
    bool kept = false;
    for (const std::string& f : asideFiles()) kept = kept || readFile(f) == noise;
    EXPECT_TRUE(kept) << "the random bytes are kept as they were";
    store().setInt(LocalDB::GOLD, 5);
    ASSERT_TRUE(store().save());
    restart();
    EXPECT_EQ(LocalDB::gold(), 5);
}

// No data folder can be made: the game plays on in memory, says so once, and every save tries
// again; once the folder can be made, everything held is written.
TEST_F(StoreFaults, WithoutAFolderTheGamePlaysOnAndSavesWhenItCan) {
    writeFile(root + "/blocked", "a file where the folder should be");
    useDataDir(root + "/blocked/data");
    EXPECT_FALSE(store().hasFile());
    EXPECT_TRUE(noticed("Progress cannot be saved in " + root + "/blocked/data"));
    EXPECT_EQ(Notices::posted().size(), 1u);
    saveProgress();
    EXPECT_FALSE(store().hasFile());
    const size_t lines = errors.size();
    LocalDB::setGold(1234);
    LocalDB::save();
    LocalDB::save();
    EXPECT_EQ(errors.size(), lines) << "said once, not at every save";
    EXPECT_EQ(Notices::posted().size(), 1u);

    fs::remove(root + "/blocked");
    LocalDB::setGold(1234);  // a later action saves
    LocalDB::save();
    EXPECT_TRUE(store().hasFile());
    EXPECT_FALSE(store().hasUnsavedChanges());
    restart();
    expectProgress("once the folder could be made");
}

// The disk fills during a save: the save is one transaction, so the data saved before stays
// whole; the player is told; the next save after space is back writes everything.
TEST_F(StoreFaults, ADiskFullDuringASaveKeepsTheSavedDataWhole) {
    saveProgress();
    ASSERT_TRUE(store().save());
    LocalDB::setGold(9999);
    LocalDB::addScore("Zed", 5000);

    // No file may grow past one byte: every write of the save fails as on a full disk.
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit tiny = old;
    tiny.rlim_cur = 1;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tiny), 0);
    const bool saved = store().save();
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(saved);
    EXPECT_TRUE(store().hasUnsavedChanges());
    EXPECT_TRUE(noticed("Progress cannot be saved"));
    EXPECT_EQ(LocalDB::gold(), 9999) << "the game goes on with what it holds";

    // What a crash now would find: the data of the last good save, whole.
    {
        SettingsStore other(dataDir);
        EXPECT_EQ(other.getInt(LocalDB::GOLD), 1234);
        std::vector<RankObj> ranks;
        std::string error;
        EXPECT_TRUE(RankObj::listFromJson(other.getString(LocalDB::RANK_LIST), ranks, error)) << error;
        EXPECT_EQ(ranks, kRanks);
    }
    // Space again: the next save writes it all.
    ASSERT_TRUE(store().save());
    restart();
    EXPECT_EQ(LocalDB::gold(), 9999);
    EXPECT_EQ(LocalDB::rankList().front(), RankObj("Zed", 5000));
}

}  // namespace
