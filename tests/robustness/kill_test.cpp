// Killed at any moment, the game loses nothing the player finished and never leaves a damaged
// settings file. The real game is started headless with a script that plays as a player would
// (buy a car, choose another, race and collect coins, pause and switch the sound off, crash,
// submit a score under a name, leave for the menu, switch the sound on again) and is killed
// with SIGKILL at many moments of that flow. After each kill the settings file must open as
// it is, and hold exactly what the same run had saved by some frame at or after the last frame
// it finished: every save of a finished frame is there, and nothing half-written.
//
// What the run had saved by each frame comes from the same flow run once in this process (the
// same build, seed and script give the same run, frame for frame; the traces of the killed runs
// are checked against its trace line by line), with the file read back at the end of each frame.
#include <gtest/gtest.h>
#include "app/RunGame.h"
#include "app/Run.h"
#include "content/Content.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/platform/Paths.h"
#include "engine/platform/SettingsStore.h"
#include "engine/ui/UICamera.h"
#include "game/persistence/LocalDB.h"
#include "game/persistence/RankObj.h"
#include "game/screens/BasePopupUI.h"
#include "game/screens/BaseUI.h"
#include "game/screens/MainMenu.h"
#include "engine/ads/AdPlugin.h"
#include "game/services/AdBridge.h"
#include "game/services/InitZelmi.h"
#include "game/services/TolvoSdkListener.h"
#include "scenario/RaceFixture.h"
#include <sqlite3.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>


namespace {
namespace fs = std::filesystem;
using game::LocalDB;

constexpr uint64_t kSeed = 6;
constexpr const char* kPlayer = "Kim";
constexpr int kWeaveUntil = 2400;  // weaving across the lanes ends in a crash well before this
// Frames after the game over: the score submitted, the menu, quit.
constexpr int kYes = 90;
constexpr int kMenu = kYes + 90;  // the dialog left up for three seconds after "Yes"
constexpr int kQuit = 250;

// The flow up to the crash: the menu, a purchase, another car chosen, the race with its coins,
// a pause with the sound switched off, then weaving across the lanes into the traffic.
std::string raceScript() {
    std::ostringstream s;
    s << "5 click play\n"
         "25 click RightBtn\n"   // car 1, not owned
         "45 click buyBtn\n"     // bought
         "65 click LeftBtn\n"    // car 0 again: one life, so one crash ends the race
         "85 click playBtn\n"
         "140 tap 0.5 0.5\n"     // through the countdown
         "300 key back\n"        // pause, with an interstitial over it
         "340 click AdClose\n"
         "355 click SoundOn\n"   // sound off
         "365 click Continue\n";
    for (int f = 450; f < kWeaveUntil; f += 40) s << f << " tilt " << ((f / 40) % 2 == 0 ? "0.35" : "-0.35") << "\n";
    return s.str();
}

// The rest, from the frame the game-over dialog opened: the score submitted under a name, the
// dialog left up for two seconds, the menu, the main menu's sound switch, quit.
std::string fullScript(int gameOverFrame) {
    std::ostringstream s;
    std::istringstream in(raceScript());
    for (std::string line; std::getline(in, line);)
        if (std::stoi(line) < gameOverFrame) s << line << "\n";
    const int g = gameOverFrame;
    s << g + 1 << " tilt 0\n"
      << g + 40 << " click AdClose\n"  // the interstitial over the game-over dialog
      << g + 60 << " click Submit\n"
      << g + 80 << " type " << kPlayer << "\n"
      << g + kYes << " click Yes\n"
      << g + kMenu << " click Menu\n"
      << g + 220 << " click backBtn\n"
      << g + 235 << " click SoundOff\n"
      << g + kQuit << " quit\n";
    return s.str();
}

// A click on a name no control has changes nothing but logs a line: with one in every frame
// that has no other script line, the trace shows how far a killed run got (frames of a paused
// race or of a dialog left open have no lines of their own).
std::string withHeartbeat(const std::string& script, int until) {
    std::set<int> used;
    std::istringstream in(script);
    for (std::string line; std::getline(in, line);) used.insert(std::stoi(line));
    std::ostringstream s;
    s << script;
    for (int f = 1; f < until; ++f)
        if (!used.count(f)) s << f << " click heartbeat\n";
    return s.str();
}

// The settings file's rows, "key=value" one a line in key order; empty when it cannot be read.
class FileReader {
public:
    explicit FileReader(const std::string& file) {
        if (sqlite3_open_v2(file.c_str(), &m_db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            sqlite3_close(m_db);
            m_db = nullptr;
        }
    }
    ~FileReader() { sqlite3_close(m_db); }
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;

    std::string rows() const {
        if (!m_db) return {};
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(m_db, "SELECT key, value FROM settings ORDER BY key", -1, &st, nullptr) != SQLITE_OK)
            return {};
        std::string out;
        while (sqlite3_step(st) == SQLITE_ROW) {
            out += reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
            out += "=";
            out += reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
            out += "\n";
        }
        sqlite3_finalize(st);
        return out;
    }
    std::string integrity() const {
        if (!m_db) return "cannot be opened";
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(m_db, "PRAGMA integrity_check", -1, &st, nullptr);
        std::string out = sqlite3_step(st) == SQLITE_ROW ? reinterpret_cast<const char*>(sqlite3_column_text(st, 0)) : "?";
        sqlite3_finalize(st);
        return out;
    }

private:
    sqlite3* m_db = nullptr;
};

// What the game remembers, as the file's rows would list it.
const char* const kKeys[] = {LocalDB::GOLD, LocalDB::RANK_LIST, LocalDB::SELECT_CAR, LocalDB::SOUND_OFF,
                             LocalDB::UNLOCK_CAR, LocalDB::FIRST_OPEN, "playName"};

std::string rowsInMemory() {
    std::map<std::string, std::string> rows;
    engine::SettingsStore& store = engine::SettingsStore::instance();
    for (const char* key : kKeys) {
        if (!store.hasKey(key)) continue;
        const std::string text = store.getString(key, "\x01");
        rows[key] = text != "\x01" ? text : std::to_string(store.getInt(key, 0));
    }
    std::string out;
    for (auto& [k, v] : rows) out += k + "=" + v + "\n";
    return out;
}

// A key's value in a list of rows; an absent key reads as its default, as the game reads it.
std::string rowValue(const std::string& rows, const char* key) {
    std::istringstream in(rows);
    const std::string head = std::string(key) + "=";
    for (std::string line; std::getline(in, line);)
        if (line.rfind(head, 0) == 0) return line.substr(head.size());
    static const std::map<std::string, std::string> defaults = {
        {LocalDB::GOLD, "0"}, {LocalDB::SELECT_CAR, "0"}, {LocalDB::SOUND_OFF, "0"}, {LocalDB::UNLOCK_CAR, "1"},
        {LocalDB::FIRST_OPEN, "1"}, {LocalDB::RANK_LIST, ""}};
    const auto it = defaults.find(key);
    return it != defaults.end() ? it->second : "<none>";
}

// Reads the file, and what the game holds in memory, at the end of every frame of the run in
// this process.
struct SavedByFrame : engine::EngineSystem {
    explicit SavedByFrame(const std::string& file) : reader(file) {}
    void endFrame() override {
        const auto f = static_cast<size_t>(engine::Time::frameCount());
        if (saved.size() <= f) saved.resize(f + 1), held.resize(f + 1);
        saved[f] = reader.rows();
        held[f] = rowsInMemory();
    }
    FileReader reader;
    std::vector<std::string> saved;  // by frame
    std::vector<std::string> held;
};

std::vector<std::string> completeLines(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1) out.push_back(text.substr(start, nl - start));
    return out;
}

std::string readFile(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

int frameOf(const std::string& traceLine) {
    // Every line starts with {"f":N,
    if (traceLine.rfind("{\"f\":", 0) != 0) return -1;
    return std::atoi(traceLine.c_str() + 5);
}

struct KillRun {
    int target = 0;                  // kill once the trace shows this frame
    int delayUs = 0;                 // and this long after (not reading the trace meanwhile)
    fs::path dir;
    bool killed = false;             // died by our SIGKILL (not before)
    int exitStatus = 0;
    std::vector<std::string> trace;  // the lines it wrote before it died
};

// Starts the game on its own folder, reads its trace through a pipe as it is written, and
// kills it once the trace reaches the target frame. The pipe holds one page: the game cannot
// run far ahead of what has been read.
void runAndKill(KillRun& r, const std::string& scriptFile, const fs::path& seedData) {
    fs::create_directories(r.dir);
    fs::copy(seedData, r.dir / "data", fs::copy_options::recursive);
    const std::string data = (r.dir / "data").string();
    const std::string seed = std::to_string(kSeed);
    std::vector<std::string> args = {NITRO_BINARY, "--headless", "--seed", seed, "--scene", "MainMenu",
                                     "--script", scriptFile, "--trace", "/dev/fd/3", "--data-dir", data};
    apptest::SpawnCommand command(std::move(args));

    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        r.exitStatus = -1;
        return;
    }
    fcntl(fds[0], F_SETPIPE_SZ, 4096);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, NITRO_BINARY, &actions, nullptr, command.argv.data(), command.envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        r.exitStatus = -rc;
        return;
    }
    std::string pending;
    char buf[4096];
    bool reached = false;
    while (!reached) {
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, 20000) <= 0) break;  // silent for 20 s: something is wrong; kill it
        const ssize_t n = read(fds[0], buf, sizeof buf);
        if (n <= 0) break;  // it ended before the kill point
        pending.append(buf, static_cast<size_t>(n));
        for (size_t nl; (nl = pending.find('\n')) != std::string::npos;) {
            r.trace.push_back(pending.substr(0, nl));
            pending.erase(0, nl + 1);
            if (frameOf(r.trace.back()) >= r.target) reached = true;
        }
    }
    if (reached && r.delayUs > 0) std::this_thread::sleep_for(std::chrono::microseconds(r.delayUs));
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    // What it wrote before it died and was not read yet still counts.
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) pending.append(buf, static_cast<size_t>(n));
    for (const std::string& line : completeLines(pending)) r.trace.push_back(line);
    close(fds[0]);
    r.exitStatus = status;
    r.killed = reached && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

class KillTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Log::setQuiet(true);
        std::string tmpl = (fs::temp_directory_path() / "nitro-kill-XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        root = tmpl;
        previousDataDir = engine::Paths::dataDir();
        engine::Log::setSink([this](engine::Log::Level level, std::string_view msg) {
            if (level == engine::Log::Level::Error) errors.emplace_back(msg);
        });
        // The player's saved state before the flow: gold for one car, only car 0 owned.
        {
            engine::SettingsStore seed((root / "seed").string());
            seed.setInt(LocalDB::GOLD, 6000);
            seed.setInt(LocalDB::UNLOCK_CAR, 1);
            ASSERT_TRUE(seed.save());
        }
    }
    void TearDown() override {
        freshProcessState();
        engine::Log::setSink(nullptr);
        engine::Paths::setDataDir(previousDataDir);
        engine::SettingsStore::reopen();
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    // What a new process starts with.
    static void freshProcessState() {
        engine::SettingsStore::shutdown();
        engine::Engine::reset();
        racetest::resetRaceClassState();
        LocalDB::reset();
        game::MainMenu::showFree = 0;
        game::MainMenu::firstEnter = true;
        game::BaseUI::ClearShowList();
        game::BasePopupUI::_back = nullptr;
        game::Global::freeCoinSuccess = nullptr;
        engine::UICamera::resetState();
        engine::Ads::reset();
        game::admobdemo::ResetClassState();
        game::InitZelmi::hasInit = false;
    }

    // The flow run in this process, on a copy of the seed: its trace, and the file by frame.
    struct Reference {
        std::vector<std::string> trace;
        std::vector<std::string> saved;  // the file's rows at the end of each frame
        std::vector<std::string> held;   // what the game held in memory then
    };
    Reference runHere(const std::string& name, const std::string& script) {
        freshProcessState();
        const fs::path dir = root / name;
        fs::create_directories(dir);
        fs::copy(root / "seed", dir / "data", fs::copy_options::recursive);
        std::ofstream(dir / "script.txt") << script;
        SavedByFrame watch((dir / "data" / engine::SettingsStore::FILE_NAME).string());
        engine::Engine::addSystem(&watch);
        app::Options o;
        o.headless = true;
        o.seed = kSeed;
        o.scene = "MainMenu";
        o.script = (dir / "script.txt").string();
        o.trace = (dir / "trace.jsonl").string();
        o.dataDir = (dir / "data").string();
        EXPECT_EQ(app::run(o), 0);
        engine::Engine::removeSystem(&watch);
        freshProcessState();
        return {completeLines(readFile(dir / "trace.jsonl")), std::move(watch.saved), std::move(watch.held)};
    }

    fs::path root;
    std::string previousDataDir;
    std::vector<std::string> errors;
};

TEST_F(KillTest, NothingFinishedIsLostAndTheFileIsNeverDamaged) {
    int gameOver = -1;
    // Where the race ends with this seed decides when the name is entered: the game run to
    // its quit, as a new process.
    {
        const fs::path dir = root / "race";
        fs::create_directories(dir);
        std::ofstream(dir / "script.txt") << raceScript() << kWeaveUntil << " quit\n";
        KillRun whole;
        whole.target = INT32_MAX;
        whole.dir = dir;
        runAndKill(whole, (dir / "script.txt").string(), root / "seed");
        ASSERT_TRUE(WIFEXITED(whole.exitStatus) && WEXITSTATUS(whole.exitStatus) == 0) << whole.exitStatus;
        for (const std::string& line : whole.trace)
            if (line.find("\"name\":\"GAME_OVER\"") != std::string::npos) {
                gameOver = frameOf(line);
                break;
            }
    }
    ASSERT_GT(gameOver, 400) << "the weaving car did not crash into the traffic";

    const std::string script = withHeartbeat(fullScript(gameOver), gameOver + kQuit);
    const Reference ref = runHere("reference", script);
    ASSERT_FALSE(ref.saved.empty());
    const int lastFrame = static_cast<int>(ref.saved.size()) - 1;
    // The flow did what it is for: the purchase, the name in the rank list, the sound on again.
    const std::string& end = ref.saved.back();
    EXPECT_NE(end.find(std::string(LocalDB::UNLOCK_CAR) + "=3\n"), std::string::npos) << end;
    EXPECT_NE(end.find(std::string(LocalDB::RANK_LIST) + "=[{\"name\":\"" + kPlayer + "\""), std::string::npos) << end;
    EXPECT_NE(end.find(std::string(LocalDB::SOUND_OFF) + "=0\n"), std::string::npos) << end;
    int distinctStates = 0;
    for (int f = 1; f <= lastFrame; ++f) distinctStates += ref.saved[f] != ref.saved[f - 1] ? 1 : 0;
    EXPECT_GE(distinctStates, 10) << "too few saves in the flow to show anything";

    // The run saves what the player finished: at the end of each frame with a click or a key,
    // and of the frame the race ended in, the file holds what the game holds (only the keys the
    // game keeps; the file has them all).
    std::set<int> actionFrames = {gameOver};
    {
        std::istringstream in(script);
        for (std::string line; std::getline(in, line);)
            if ((line.find(" click ") != std::string::npos && line.find("heartbeat") == std::string::npos) ||
                line.find(" key ") != std::string::npos)
                actionFrames.insert(std::stoi(line));
    }
    for (int f : actionFrames) {
        if (f > lastFrame) continue;
        for (const char* key : kKeys)
            EXPECT_EQ(rowValue(ref.saved[f], key), rowValue(ref.held[f], key)) << key << " at the end of action frame " << f;
    }
    // And the gold of a race is on disk at most a second (thirty frames) after it was collected.
    for (int f = 31; f <= lastFrame; ++f) {
        bool recent = false;
        for (int g = f - 31; g <= f && !recent; ++g) recent = rowValue(ref.saved[f], LocalDB::GOLD) == rowValue(ref.held[g], LocalDB::GOLD);
        EXPECT_TRUE(recent) << "frame " << f << ": the file's gold " << rowValue(ref.saved[f], LocalDB::GOLD)
                            << " is older than a second (held " << rowValue(ref.held[f], LocalDB::GOLD) << ")";
    }

    // Kill points: every few frames over the whole flow, and the frames of the actions.
    const fs::path scriptFile = root / "reference" / "script.txt";
    std::vector<KillRun> runs;
    const int lastTraced = frameOf(ref.trace.back());  // a later target would never be seen
    auto killAt = [&runs](int frame, int delayUs) {
        KillRun r;
        r.target = frame;
        r.delayUs = delayUs;
        runs.push_back(std::move(r));
    };
    for (int f = 2; f < lastTraced; f += 18) killAt(f, (f * 37) % 400);
    for (int f : {25, 45, 65, 300, 355, gameOver, gameOver + kMenu, gameOver + 235}) killAt(f, 0);
    for (int f = gameOver + kYes; f < gameOver + kMenu; f += 10) killAt(f, 150);  // the name just saved
    for (size_t i = 0; i < runs.size(); ++i) runs[i].dir = root / ("kill-" + std::to_string(i));

    // The runs wait on the disk's syncs more than they compute: three at a time even on two cores.
    const unsigned workers = std::clamp(std::thread::hardware_concurrency() / 2, 3u, 6u);
    std::atomic<size_t> next{0};
    std::vector<std::thread> pool;
    for (unsigned w = 0; w < workers; ++w)
        pool.emplace_back([&] {
            for (size_t i; (i = next++) < runs.size();) runAndKill(runs[i], scriptFile.string(), root / "seed");
        });
    for (auto& t : pool) t.join();

    // Each kill, by the part of the flow it fell in.
    struct Tally { int kills = 0, opened = 0, lost = 0, damaged = 0; };
    std::map<std::string, Tally> table;
    int raceLoaded = 0;
    for (const std::string& line : ref.trace)
        if (line.find("\"ev\":\"scene\",\"name\":\"Game\"") != std::string::npos) {
            raceLoaded = frameOf(line);
            break;
        }
    auto part = [&](int f) -> std::string {
        if (f < raceLoaded) return "1 menu: purchase, car chosen";
        if (f < gameOver) return "2 race: coins, pause, sound off";
        if (f < gameOver + kYes) return "3 game over, name typed";
        if (f < gameOver + kMenu) return "4 score submitted, dialog up";
        return "5 menu again, sound on";
    };
    std::vector<int> lateness;  // frames between a run's kill point and its last traced frame
    for (const KillRun& r : runs) {
        SCOPED_TRACE("kill at frame " + std::to_string(r.target));
        ASSERT_TRUE(r.killed) << "the run was not killed (status " << r.exitStatus << ")";
        const std::vector<std::string>& trace = r.trace;
        ASSERT_FALSE(trace.empty());
        ASSERT_LE(trace.size(), ref.trace.size());
        for (size_t i = 0; i < trace.size(); ++i) ASSERT_EQ(trace[i], ref.trace[i]) << "line " << i;
        const int finished = frameOf(trace.back()) - 1;  // the frames before it ran to their end
        lateness.push_back(finished + 1 - r.target);
        Tally& t = table[part(finished)];
        ++t.kills;

        // It opens as it is: no error, nothing moved aside.
        const fs::path data = r.dir / "data";
        const std::string file = (data / engine::SettingsStore::FILE_NAME).string();
        errors.clear();
        {
            engine::SettingsStore reopened(data.string());
            EXPECT_TRUE(reopened.hasFile());
            std::string ignored;
            std::vector<game::RankObj> ranks;
            const std::string rankText = reopened.getString(LocalDB::RANK_LIST, "");
            EXPECT_TRUE(rankText.empty() || game::RankObj::listFromJson(rankText, ranks, ignored)) << rankText;
        }
        bool asideFiles = false;
        for (auto& e : fs::directory_iterator(data))
            if (e.path().filename().string().find(".corrupt-") != std::string::npos) asideFiles = true;
        const FileReader reader(file);
        const std::string integrity = reader.integrity();
        const bool opened = errors.empty() && !asideFiles && integrity == "ok";
        EXPECT_TRUE(opened) << "integrity " << integrity << (errors.empty() ? "" : "; " + errors.front());
        t.opened += opened ? 1 : 0;

        // It holds what the run had saved by a frame at or after the last one it finished.
        const std::string rows = reader.rows();
        int match = -1;
        for (int f = lastFrame; f >= 0 && match < 0; --f)
            if (ref.saved[static_cast<size_t>(f)] == rows) match = f;
        if (match < 0) {
            ++t.damaged;
            ADD_FAILURE() << "the file holds a state the run never saved:\n" << rows;
        } else {
            bool laterMatch = false;
            for (int f = std::max(finished, 0); f <= lastFrame && !laterMatch; ++f)
                laterMatch = ref.saved[static_cast<size_t>(f)] == rows;
            if (!laterMatch) {
                ++t.lost;
                ADD_FAILURE() << "frame " << finished << " had finished but the file holds what frame " << match
                              << " had saved:\n" << rows << "instead of\n" << ref.saved[static_cast<size_t>(finished)];
            }
        }
    }
    std::printf("kill test: %zu kill points over %d frames (game over at %d)\n", runs.size(), lastFrame, gameOver);
    std::printf("  %-34s %6s %10s %5s %8s\n", "part of the flow", "kills", "recovered", "lost", "damaged");
    for (auto& [name, t] : table) std::printf("  %-34s %6d %10d %5d %8d\n", name.c_str(), t.kills, t.opened, t.lost, t.damaged);
    std::sort(lateness.begin(), lateness.end());
    if (!lateness.empty())
        std::printf("  last traced frame after the kill point: median %d, max %d frames\n", lateness[lateness.size() / 2],
                    lateness.back());
    EXPECT_GE(runs.size(), 50u);
}

}  // namespace
