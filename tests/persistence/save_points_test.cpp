// What the player finishes is on disk at once: each completed action (a score submitted, a car
// bought or chosen, the sound switched, a race paused, ended, restarted or left) saves the
// settings in its own frame, and the gold of a running race follows at most a second behind.
// The file is watched through a connection of its own, as another process would see it.
#include "flow/FlowFixture.h"
#include "menu/MenuFixture.h"
#include "engine/platform/SettingsStore.h"
#include "game/persistence/LocalDB.h"
#include "game/screens/SubmitScore.h"
#include <sqlite3.h>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

using game::LocalDB;

// A reader of the settings file beside the game's own connection: what is committed and how
// many commits there have been.
class DiskWatch {
public:
    explicit DiskWatch(const std::string& file) {
        if (sqlite3_open_v2(file.c_str(), &m_db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            ADD_FAILURE() << "cannot open " << file;
            sqlite3_close(m_db);
            m_db = nullptr;
        }
        m_version = dataVersion();
    }
    ~DiskWatch() { sqlite3_close(m_db); }
    DiskWatch(const DiskWatch&) = delete;
    DiskWatch& operator=(const DiskWatch&) = delete;

    // Commits by other connections since the last call.
    int newCommits() {
        const int64_t v = dataVersion();
        const int n = v != m_version ? 1 : 0;  // one or more: each frame saves at most once
        m_version = v;
        return n;
    }
    std::optional<std::string> value(const char* key) const {
        if (!m_db) return std::nullopt;
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(m_db, "SELECT value FROM settings WHERE key = ?1", -1, &st, nullptr);
        sqlite3_bind_text(st, 1, key, -1, SQLITE_STATIC);
        std::optional<std::string> out;
        if (sqlite3_step(st) == SQLITE_ROW) out = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        sqlite3_finalize(st);
        return out;
    }
    int intValue(const char* key, int fallback) const {
        const auto v = value(key);
        return v ? std::stoi(*v) : fallback;
    }

private:
    int64_t dataVersion() const {
        if (!m_db) return -1;
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(m_db, "PRAGMA data_version", -1, &st, nullptr);
        const int64_t v = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : -1;
        sqlite3_finalize(st);
        return v;
    }
    sqlite3* m_db = nullptr;
    int64_t m_version = -1;
};

std::string memoryValue(const char* key) {
    engine::SettingsStore& s = engine::SettingsStore::instance();
    if (!s.hasKey(key)) return "<none>";
    const std::string text = s.getString(key, "\x01");
    return text != "\x01" ? text : std::to_string(s.getInt(key, 0));
}

// ---- The race's dialogs ----------------------------------------------------------------------

class RaceSavePoints : public flowtest::FlowFixture {
protected:
    void SetUp() override {
        flowtest::FlowFixture::SetUp();
        LocalDB::setGold(100);
        LocalDB::setSoundOff(false);
        LocalDB::save();
    }
    // A coin just taken: gold in memory that is not on disk yet.
    static void coinTaken() { LocalDB::setGold(LocalDB::gold() + game::Global::COIN); }
    std::string settingsFile() const { return root + "/data/settings.db"; }
};

struct RaceAction {
    const char* what;
    std::vector<std::string> before;  // "@run", "@hint", "@pause", "@over N" or script lines
    std::string action;               // the script line of the action itself
    std::vector<const char*> keys;    // what the action changed, besides the gold
};

[[maybe_unused]] void PrintTo(const RaceAction& a, std::ostream* os) { *os << a.what; }

TEST_F(RaceSavePoints, EachActionIsOnDiskInItsOwnFrame) {
    const std::vector<RaceAction> cases = {
        {"pause by the back key", {"@run"}, "key back", {}},
        {"pause by the HUD's button", {"@run"}, "click PauseBtn", {}},
        {"pause during the countdown", {"@hint"}, "click PauseBtn", {}},
        {"sound switched off in the pause dialog", {"@run", "@pause"}, "click SoundOn", {LocalDB::SOUND_OFF}},
        {"restart from the pause dialog", {"@run", "@pause"}, "click Restart", {}},
        {"menu from the pause dialog", {"@run", "@pause"}, "click Menu", {}},
        {"game over", {"@run", "@crash 1234"}, "", {}},
        {"restart from the game-over dialog", {"@run", "@over 300"}, "click Restart", {}},
        {"menu from the game-over dialog", {"@run", "@over 300"}, "click Menu", {}},
        {"score submitted with a typed name",
         {"@run", "@over 700", "click Submit", "@frames 20", "type Ann"},
         "click Yes",
         {LocalDB::RANK_LIST, game::SubmitScore::PLAY_NAME}},
        {"score submitted under the placeholder", {"@run", "@over 700", "click Submit", "@frames 20"}, "click Yes",
         {LocalDB::RANK_LIST}},
    };
    for (const RaceAction& c : cases) {
        SCOPED_TRACE(c.what);
        engine::SceneManager::unloadAll();
        LocalDB::setSoundOff(false);
        LocalDB::save();
        loadRace();
        bool crashInAction = false;
        for (const std::string& step : c.before) {
            if (step == "@run") {
                tapThroughCountdown();
            } else if (step == "@hint") {
                waitForHint();
            } else if (step == "@pause") {
                act("key back");
                frames(12);  // the buttons slide in
            } else if (step.rfind("@over ", 0) == 0) {
                crashToGameOver(std::stoi(step.substr(6)));
                frames(12);
            } else if (step.rfind("@crash ", 0) == 0) {
                crashInAction = true;
            } else if (step.rfind("@frames ", 0) == 0) {
                frames(std::stoi(step.substr(8)));
            } else {
                act(step);
            }
        }
        DiskWatch disk(settingsFile());
        coinTaken();
        ASSERT_NE(disk.intValue(LocalDB::GOLD, -1), LocalDB::gold());
        std::vector<std::string> diskBefore;
        for (const char* key : c.keys) diskBefore.push_back(disk.value(key).value_or("<none>"));

        if (crashInAction) {
            // The race ends by itself: the frame that opens the game-over dialog saves.
            const int goldBefore = LocalDB::gold();
            crashToGameOver(1234);
            EXPECT_EQ(LocalDB::gold(), goldBefore + 12) << "the bonus for 1,234 points";
        } else {
            act(c.action);
        }
        EXPECT_EQ(disk.newCommits(), 1);
        EXPECT_FALSE(engine::SettingsStore::instance().hasUnsavedChanges());
        EXPECT_EQ(disk.intValue(LocalDB::GOLD, -1), LocalDB::gold());
        for (size_t i = 0; i < c.keys.size(); ++i) {
            SCOPED_TRACE(c.keys[i]);
            EXPECT_NE(diskBefore[i], memoryValue(c.keys[i])) << "the action changes the key";
            EXPECT_EQ(disk.value(c.keys[i]).value_or("<none>"), memoryValue(c.keys[i]));
        }
    }
    EXPECT_EQ(flowErrors(), std::vector<std::string>{});
}

// In a running race the gold follows the coins at most a second behind, one save a second at
// most, and never a save while the gold stands still.
TEST_F(RaceSavePoints, RaceGoldIsSavedAtMostOnceASecondAndOnlyWhenItChanged) {
    loadRace();
    tapThroughCountdown();
    DiskWatch disk(settingsFile());
    const float interval = game::Game::GOLD_SAVE_INTERVAL;
    const float kSlack = 0.01f;  // well under a frame: the clock is a float sum of frame times
    float lastCommit = engine::Time::time();  // the race's start counts as the last save
    float unsavedSince = -1.0f;               // when the gold in memory first differed from disk
    int commits = 0, coinsAfterSave = 0, lastGold = LocalDB::gold();
    for (int i = 0; i < 30 * 40 && state() != game::Game::ST_OVER; ++i) {
        // Weave across the lanes for the coins; a crash ends the run early but that is fine.
        game::Global::isShowGod = true;
        act(std::string("tilt ") + ((i / 45) % 3 == 0 ? "-0.5" : (i / 45) % 3 == 1 ? "0" : "0.5"));
        const float now = engine::Time::time();
        const int gold = LocalDB::gold();
        const bool changed = gold != lastGold;
        lastGold = gold;
        if (disk.newCommits()) {
            ++commits;
            EXPECT_GE(now - lastCommit, interval - kSlack) << "two saves within a second at t=" << now;
            EXPECT_TRUE(changed || unsavedSince >= 0.0f) << "a save at t=" << now << " without new gold";
            EXPECT_EQ(disk.intValue(LocalDB::GOLD, -1), gold);
            lastCommit = now;
            unsavedSince = -1.0f;
            continue;
        }
        if (changed) {
            if (unsavedSince < 0.0f) unsavedSince = now;
            if (now - lastCommit < interval - kSlack) ++coinsAfterSave;  // held back, as it must be
        }
        if (unsavedSince >= 0.0f) {
            // Not on disk yet: only while the second since the last save has not run out.
            EXPECT_LT(now - lastCommit, interval - kSlack) << "gold left unsaved at t=" << now;
        }
    }
    EXPECT_GE(commits, 3) << "the run took too few coins to show anything";
    EXPECT_GE(coinsAfterSave, 3) << "no coin came soon after a save";
}

// ---- The menu ---------------------------------------------------------------------------------

class MenuSavePoints : public menutest::MenuFixture {
protected:
    std::string settingsFile() const { return root + "/data/settings.db"; }
};

TEST_F(MenuSavePoints, BrowsingToAnOwnedCarAndTheSoundSwitchAreOnDiskAtOnce) {
    struct Case {
        const char* what;
        std::vector<const char*> before;
        const char* click;
        const char* key;
        int expected;
    };
    const Case cases[] = {
        {"an owned car browsed to", {"play"}, "RightBtn", LocalDB::SELECT_CAR, 1},
        {"the last car, browsed to leftwards", {"play"}, "LeftBtn", LocalDB::SELECT_CAR, 3},
        {"a car bought", {"play", "RightBtn", "RightBtn"}, "buyBtn", LocalDB::UNLOCK_CAR, 0b1111},
        {"sound switched off on the main menu", {}, "SoundOn", LocalDB::SOUND_OFF, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        engine::SceneManager::unloadAll();
        resetMenuState();
        saved(20000, 0b1011, 0);
        LocalDB::setSoundOff(false);
        LocalDB::save();
        loadMenu();
        for (const char* b : c.before) click(b);
        DiskWatch disk(settingsFile());
        ASSERT_NE(disk.intValue(c.key, 0), c.expected);
        act(std::string("click ") + c.click);
        EXPECT_EQ(disk.newCommits(), 1);
        EXPECT_EQ(disk.intValue(c.key, 0), c.expected);
        EXPECT_FALSE(engine::SettingsStore::instance().hasUnsavedChanges());
    }
    EXPECT_EQ(errors, std::vector<std::string>{});
}

}  // namespace
