// The saved game against the faults of a real machine and of damaged files: a file SQLite
// opens read-only, rows that break the one-row-per-key order, a file cut short, random bytes, a
// data folder that cannot be made, a disk that fills during a save. Whatever happens the
// player is told, the damaged file is kept byte for byte, and nothing saved before is lost.
#include "persistence/PersistFixture.h"
#include "engine/core/Notices.h"
#include "game/persistence/RankObj.h"
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sched.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstring>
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
    EXPECT_TRUE(noticed("Progress cannot be saved in " + dataDir));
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

// ---- Permissions and mounts as a player's machine has them ---------------------------------

// The tests run as root, whom no permission stops. For a read-only folder or file to be what a
// player's account meets, the effective user becomes nobody while the game runs (the saved user
// stays root, so it comes back). Run as an ordinary user, permissions already apply.
class AsNobody {
public:
    static constexpr uid_t kUid = 65534;
    AsNobody() {
        if (geteuid() != 0) return;
        if (setegid(kUid) != 0 || seteuid(kUid) != 0) {
            m_failed = std::string("seteuid(") + std::to_string(kUid) + "): " + std::strerror(errno);
            setegid(0);
            return;
        }
        m_dropped = true;
    }
    ~AsNobody() { back(); }
    void back() {
        if (!m_dropped) return;
        m_dropped = false;
        if (seteuid(0) != 0 || setegid(0) != 0) std::abort();  // nothing after this could be trusted
    }
    const std::string& failed() const { return m_failed; }
    // Gives a path to the user the game runs as (as root; an ordinary user owns it already).
    static void own(const std::string& path) {
        if (geteuid() == 0) {
            ASSERT_EQ(::chown(path.c_str(), kUid, kUid), 0) << path << ": " << std::strerror(errno);
        }
    }

private:
    bool m_dropped = false;
    std::string m_failed;
};

class StorePermissions : public StoreFaults {
protected:
    // The player's progress saved in a folder of its own, then the folder's and the file's modes
    // set: 0 leaves the file out (a first start).
    void prepare(const std::string& dir, mode_t folderMode, mode_t fileMode) {
        SettingsStore::shutdown();
        useDataDir(dir);
        if (fileMode) saveProgress();
        SettingsStore::shutdown();
        LocalDB::reset();
        ASSERT_EQ(::chmod(root.c_str(), 0755), 0);  // made private by mkdtemp
        for (const auto& e : fs::directory_iterator(dir)) fs::remove(e.path());
        if (fileMode) {
            writeFile(settingsFile(), saved);
            AsNobody::own(settingsFile());
            ASSERT_EQ(::chmod(settingsFile().c_str(), fileMode), 0);
        }
        AsNobody::own(dir);
        ASSERT_EQ(::chmod(dir.c_str(), folderMode), 0);
    }
    std::string saved;  // the settings file as the last session left it
};

// A folder or a file the player's account may not write: the game starts with what the file
// holds, plays on in memory, says where progress cannot be saved (once, on screen and in the
// log), tries again at every save, and writes everything once it can. A read-only file in a
// folder that can be written is set aside and saved anew.
TEST_F(StorePermissions, AReadOnlyFolderOrFileKeepsTheGameInMemoryUntilItCanSave) {
    // Made once, by the game as root, so every case starts from the same saved bytes.
    saveProgress();
    SettingsStore::shutdown();
    saved = readFile(settingsFile());
    ASSERT_FALSE(saved.empty());

    struct Case {
        const char* what;
        mode_t folder, file;  // file 0: none yet
        bool savesAtOnce;     // a read-only file in a folder that can be written is saved anew
    };
    const Case cases[] = {
        {"a read-only folder", 0555, 0644, false},
        {"a read-only file", 0755, 0444, true},
        {"a read-only folder and file", 0555, 0444, false},
        {"a read-only folder, no file yet", 0555, 0, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        prepare(root + "/case" + std::to_string(n++), c.folder, c.file);
        Notices::reset();
        errors.clear();
        AsNobody nobody;
        if (!nobody.failed().empty()) GTEST_SKIP() << "cannot run as an unprivileged user here: " << nobody.failed();

        restart();  // the game starts
        LocalDB::Init();
        EXPECT_EQ(LocalDB::gold(), c.file ? 1234 : 0) << "what the file holds is read";
        EXPECT_EQ(LocalDB::rankList(), c.file ? kRanks : std::vector<RankObj>{});
        // A race is won: gold and a score to keep.
        LocalDB::setGold(5678);
        LocalDB::addScore("Zed", 5000);
        LocalDB::save();
        EXPECT_EQ(LocalDB::gold(), 5678) << "the game goes on with what it holds";
        if (c.savesAtOnce) {
            EXPECT_TRUE(store().hasFile());
            EXPECT_FALSE(store().hasUnsavedChanges());
            ASSERT_EQ(asideFiles().size(), 1u);
            EXPECT_EQ(readFile(asideFiles()[0]), saved) << "kept byte for byte";
            EXPECT_TRUE(noticed("kept as " + asideFiles()[0]));
        } else {
            EXPECT_TRUE(store().hasUnsavedChanges());
            EXPECT_TRUE(noticed("Progress cannot be saved in " + dataDir)) << (Notices::posted().empty() ? "" : Notices::posted()[0]);
            ASSERT_FALSE(errors.empty());
            bool where = false;
            for (const std::string& e : errors) where = where || e.find(dataDir) != std::string::npos;
            EXPECT_TRUE(where) << errors[0];
            if (c.file) {
                EXPECT_EQ(readFile(settingsFile()), saved) << "the saved file is left as it was";
            }
            // Later saves try again without saying it again.
            const size_t lines = errors.size(), notices = Notices::posted().size();
            LocalDB::setGold(5679);
            LocalDB::save();
            LocalDB::setGold(5678);
            LocalDB::save();
            EXPECT_TRUE(store().hasUnsavedChanges());
            EXPECT_EQ(errors.size(), lines);
            EXPECT_EQ(Notices::posted().size(), notices);

            // The player makes the folder writable (the file stays as it was): the next save
            // writes everything the game held.
            ASSERT_EQ(::chmod(dataDir.c_str(), 0755), 0);
            LocalDB::addScore("Amy", 4000);  // the next race
            LocalDB::save();
            EXPECT_FALSE(store().hasUnsavedChanges());
        }
        restart();  // the next start reads what this session saved
        LocalDB::Init();
        EXPECT_EQ(LocalDB::gold(), 5678);
        ASSERT_FALSE(LocalDB::rankList().empty());
        EXPECT_EQ(LocalDB::rankList().front(), RankObj("Zed", 5000));
        EXPECT_EQ(LocalDB::rankList().size(), (c.file ? kRanks.size() : 0u) + (c.savesAtOnce ? 1u : 2u));
        if (c.file) {
            EXPECT_EQ(LocalDB::unlockCar(), 0b1011);
        }
        SettingsStore::shutdown();
        nobody.back();
    }
}

// A mount namespace of the test's own: what it mounts nobody else sees. Empty when in effect.
std::string privateMounts() {
    if (unshare(CLONE_NEWNS) != 0) return std::string("unshare(CLONE_NEWNS): ") + std::strerror(errno);
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return std::string("mount --make-rprivate /: ") + std::strerror(errno);
    return "";
}

class StoreMounts : public StoreFaults {
protected:
    void TearDown() override {
        SettingsStore::shutdown();
        for (auto it = mounted.rbegin(); it != mounted.rend(); ++it) umount2(it->c_str(), MNT_DETACH);
        StoreFaults::TearDown();
    }
    std::vector<std::string> mounted;
};

// The data folder on a file system mounted read-only (a card switched to read-only, a full disk
// remounted by the system): not even root may write there. The game plays on with what the file
// holds, says so, and once the file system can be written again the next save writes it all.
TEST_F(StoreMounts, AReadOnlyFileSystemKeepsTheGameInMemoryUntilItCanSave) {
    saveProgress();
    SettingsStore::shutdown();
    const std::string saved = readFile(settingsFile());
    if (const std::string why = privateMounts(); !why.empty()) GTEST_SKIP() << "needs a mount namespace of its own: " << why;
    ASSERT_EQ(mount(dataDir.c_str(), dataDir.c_str(), nullptr, MS_BIND, nullptr), 0) << std::strerror(errno);
    mounted.push_back(dataDir);
    ASSERT_EQ(mount(nullptr, dataDir.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr), 0) << std::strerror(errno);
    Notices::reset();
    errors.clear();

    restart();
    LocalDB::Init();
    EXPECT_EQ(LocalDB::gold(), 1234);
    EXPECT_EQ(LocalDB::rankList(), kRanks);
    LocalDB::setGold(5678);
    LocalDB::addScore("Zed", 5000);
    LocalDB::save();
    EXPECT_TRUE(store().hasUnsavedChanges());
    EXPECT_TRUE(noticed("Progress cannot be saved in " + dataDir)) << (Notices::posted().empty() ? "" : Notices::posted()[0]);
    EXPECT_FALSE(errors.empty());
    EXPECT_EQ(readFile(settingsFile()), saved);
    EXPECT_EQ(LocalDB::gold(), 5678);

    ASSERT_EQ(mount(nullptr, dataDir.c_str(), nullptr, MS_REMOUNT | MS_BIND, nullptr), 0) << std::strerror(errno);
    LocalDB::setSelectCar(1);
    LocalDB::save();
    EXPECT_FALSE(store().hasUnsavedChanges());
    restart();
    LocalDB::Init();
    EXPECT_EQ(LocalDB::gold(), 5678);
    EXPECT_EQ(LocalDB::selectCar(), 1);
    EXPECT_EQ(LocalDB::rankList().front(), RankObj("Zed", 5000));
}

// A disk that really fills (a small file system of its own) during a save: the saved data stays
// whole, the player is told, and once space is free again the next save writes it all.
TEST_F(StoreMounts, AFullDiskDuringASaveKeepsTheSavedDataWhole) {
    SettingsStore::shutdown();
    if (const std::string why = privateMounts(); !why.empty()) GTEST_SKIP() << "needs a mount namespace of its own: " << why;
    fs::create_directories(dataDir);
    ASSERT_EQ(mount("tmpfs", dataDir.c_str(), "tmpfs", 0, "size=1m"), 0) << std::strerror(errno);
    mounted.push_back(dataDir);
    restart();
    saveProgress();
    restart();  // a session begins: the last good copy is made, the log starts empty
    LocalDB::Init();

    // Everything left on the disk taken by another file.
    const std::string filler = dataDir + "/filler";
    {
        std::FILE* f = std::fopen(filler.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::setvbuf(f, nullptr, _IONBF, 0);
        const std::string block(4096, 'x');
        while (std::fwrite(block.data(), 1, block.size(), f) == block.size()) {}
        EXPECT_EQ(errno, ENOSPC);
        std::fclose(f);
    }
    LocalDB::setGold(9999);
    LocalDB::addScore("Zed", 5000);
    for (int i = 0; i < 40; ++i) store().setString("filler." + std::to_string(i), std::string(2000, 'a' + i % 26));
    EXPECT_FALSE(store().save());
    EXPECT_TRUE(store().hasUnsavedChanges());
    EXPECT_TRUE(noticed("Progress cannot be saved in " + dataDir)) << (Notices::posted().empty() ? "" : Notices::posted()[0]);
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(errors.back().find("full"), std::string::npos) << errors.back();
    EXPECT_EQ(LocalDB::gold(), 9999) << "the game goes on with what it holds";
    {
        SettingsStore other(dataDir);  // what a crash now would find
        EXPECT_EQ(other.getInt(LocalDB::GOLD), 1234);
        std::vector<RankObj> ranks;
        std::string error;
        EXPECT_TRUE(RankObj::listFromJson(other.getString(LocalDB::RANK_LIST), ranks, error)) << error;
        EXPECT_EQ(ranks, kRanks);
    }

    fs::remove(filler);
    EXPECT_TRUE(store().save());
    restart();
    LocalDB::Init();
    EXPECT_EQ(LocalDB::gold(), 9999);
    EXPECT_EQ(LocalDB::rankList().front(), RankObj("Zed", 5000));
    EXPECT_EQ(store().getString("filler.39"), std::string(2000, 'a' + 39 % 26));
}

}  // namespace
