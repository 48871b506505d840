// The desktop's ways of ending or hiding the game: a signal during a race ends the run as an
// orderly quit (exit status 0, the race's gold in the store); a minimised window stops the game
// and saves the store as it goes; closing the window or the session ending quits.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include "app/Run.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/platform/Paths.h"
#include "engine/platform/SettingsStore.h"
#include "engine/render/Display.h"
#include "game/persistence/LocalDB.h"
#include <SDL2/SDL.h>
#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The process id keeps test programs that run at the same time apart, and clearing first lets a
// loop ask for the same name again and start empty. Runs get only the inner "data" folder as their
// store; traces and captured output lie beside it.
fs::path freshDir(const std::string& name) {
    const fs::path d = fs::temp_directory_path() / ("nitro-end-" + name + "-" + std::to_string(::getpid()));
    fs::remove_all(d);
    fs::create_directories(d / "data");
    return d;
}

std::string readFile(const fs::path& p) {
    std::ifstream f(p);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// The gold of the race's latest once-a-second line in a trace, or -1 before the race has any.
int raceGold(const fs::path& trace) {
    std::ifstream f(trace);
    std::string line;
    int gold = -1;
    while (std::getline(f, line)) {
        if (line.find("\"ev\":\"race\"") == std::string::npos) continue;
        // The game may still be writing the trace, so its last line can be half there. With
        // exceptions turned off such a line comes back discarded, and the gold of the line before
        // it stands.
        const auto j = nlohmann::json::parse(line, nullptr, false);
        if (!j.is_discarded() && j.contains("gold")) gold = j["gold"].get<int>();
    }
    return gold;
}

// Forks and runs the real executable, because the exit status of a whole process is part of what
// is checked. The gold is then compared in three places: the trace, the printed summary and the
// store.
TEST(DesktopEnd, ASignalDuringARaceSavesTheRacesGoldAndExitsZero) {
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        const fs::path dir = freshDir("signal");
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            setenv("SDL_VIDEODRIVER", "offscreen", 1);
            setenv("ALSOFT_DRIVERS", "null", 1);
            const std::string out = (dir / "out.txt").string();
            // Output goes to files because the parent reads the summary and the signal's message
            // only after the child has ended.
            freopen(out.c_str(), "w", stdout);
            freopen((dir / "err.txt").c_str(), "w", stderr);
            execl(NITRO_BINARY, NITRO_BINARY, "--headless", "--autopilot", "--seed", "7", "--seconds", "100000", "--summary",
                  "--data-dir", (dir / "data").c_str(), "--trace", (dir / "trace.jsonl").c_str(), static_cast<char*>(nullptr));
            // Reached only when execl failed. _exit skips the exit handlers and buffered output
            // copied from the test program, and 127 fails the status check in the parent.
            _exit(127);
        }
        // Wait until the race has picked up some gold.
        bool racing = false;
        // At most 1500 looks, 10 ms apart, so the wait gives up after some 15 seconds.
        for (int i = 0; i < 1500 && !racing; ++i) {
            std::this_thread::sleep_for(10ms);
            racing = raceGold(dir / "trace.jsonl") > 0;
        }
        // The signal and waitpid come before racing is asserted, so a child that never got any
        // gold is still ended and reaped.
        kill(pid, sig);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(racing) << readFile(dir / "err.txt");
        ASSERT_TRUE(WIFEXITED(status)) << "ended by the signal itself";
        EXPECT_EQ(WEXITSTATUS(status), 0);
        // sigabbrev_np leaves out the prefix, giving TERM for SIGTERM, so the text looked for
        // starts with "signal SIGTERM:".
        EXPECT_NE(readFile(dir / "err.txt").find(std::string("signal SIG") + sigabbrev_np(sig) + ": saving the settings and quitting"),
                  std::string::npos);
        // The summary printed at the end says what the race had; the store on disk holds it.
        const auto summary = nlohmann::json::parse(readFile(dir / "out.txt"), nullptr, false);
        ASSERT_FALSE(summary.is_discarded()) << readFile(dir / "out.txt");
        ASSERT_EQ(summary["scene"], "Game");
        const int saved = summary["savedGold"].get<int>();
        // The trace has a line only once a second, so gold picked up after the last line can make
        // the saved sum larger.
        EXPECT_GE(saved, raceGold(dir / "trace.jsonl"));
        EXPECT_GT(saved, 0);
        // This store is opened after the child has gone, so it can only show what reached the
        // disk.
        engine::SettingsStore store((dir / "data").string());
        EXPECT_EQ(store.getInt(game::LocalDB::GOLD, 0), saved);
        fs::remove_all(dir);
    }
}

// Pushes window events into a windowed run from inside its frames, as the desktop would.
struct WindowDriver : engine::EngineSystem {
    // Atomic because the desktop thread of the minimise test reads it while the run counts it up.
    std::atomic<int> frames{0};
    void input() override {
        const int f = ++frames;
        if (f == 10) engine::SettingsStore::instance().setInt("probe", 7);  // not saved by anyone yet
        if (f == 12) push(SDL_WINDOWEVENT_MINIMIZED);
    }
    static void push(Uint8 what) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = what;
        e.window.windowID = SDL_GetWindowID(SDL_GL_GetCurrentWindow());
        // SDL copies the event into its queue, so the local may go out of scope at once.
        SDL_PushEvent(&e);
    }
};

TEST(DesktopEnd, AMinimisedWindowStopsTheGameAndSavesAsItGoesThere) {
    const fs::path dir = freshDir("minimise");
    engine::Log::setQuiet(true);
    engine::Engine::reset();
    WindowDriver driver;
    engine::Engine::addSystem(&driver);
    // While the window is down: the frames stand still and the store on disk has the probe.
    int framesWhileHidden[2] = {0, 0};
    int probeOnDisk = -1;
    // app::run keeps the test's own thread busy, and the driver's input() is not called while
    // frames stand still, so bringing the window back needs a second thread.
    std::thread desktop([&] {
        while (driver.frames < 12) std::this_thread::sleep_for(5ms);
        std::this_thread::sleep_for(200ms);
        framesWhileHidden[0] = driver.frames;
        probeOnDisk = engine::SettingsStore(( dir / "data").string()).getInt("probe", -1);
        // A game still running would count further frames in this pause; at 30 a second that is
        // about nine. Equal readings before and after show that it stood still.
        std::this_thread::sleep_for(300ms);
        framesWhileHidden[1] = driver.frames;
        WindowDriver::push(SDL_WINDOWEVENT_RESTORED);
    });
    app::Options o;
    o.headless = false;  // a window, on SDL's offscreen driver in tests
    o.frames = 30;
    o.seed = 3;
    o.dataDir = (dir / "data").string();
    const int rc = app::run(o);
    // Joining comes before the plain ints are read: only then are the thread's writes complete and
    // visible here.
    desktop.join();
    // The engine was given the address of a local, so it has to let go of it before the test
    // returns.
    engine::Engine::removeSystem(&driver);
    // A run that nothing stopped gets through all 30 frames, so a count strictly between 0 and 30
    // means that the minimise took effect.
    const bool hadWindow = framesWhileHidden[0] > 0 && framesWhileHidden[0] < 30;
    engine::Engine::reset();
    if (!hadWindow && probeOnDisk == -1) GTEST_SKIP() << "no window could be opened here";
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(framesWhileHidden[0], 12) << "no frame runs while minimised";
    EXPECT_EQ(framesWhileHidden[1], 12);
    EXPECT_EQ(probeOnDisk, 7) << "saved when the window went down";
    EXPECT_GE(driver.frames.load(), 30) << "the game went on when it came back";
    fs::remove_all(dir);
}

// Closes the window of a windowed run after it set a value nobody saved yet.
struct WindowCloser : engine::EngineSystem {
    std::atomic<int> frames{0};
    Uint32 closeWith = SDL_QUIT;
    void input() override {
        const int f = ++frames;
        if (f == 5) engine::SettingsStore::instance().setInt("probe", 9);
        if (f == 6) {
            SDL_Event e{};
            e.type = closeWith;
            // A window's close is a kind of SDL_WINDOWEVENT and needs the inner event and the
            // window's id; the other two cases are told by their type alone.
            if (closeWith == SDL_WINDOWEVENT) {
                e.window.event = SDL_WINDOWEVENT_CLOSE;
                e.window.windowID = SDL_GetWindowID(SDL_GL_GetCurrentWindow());
            }
            SDL_PushEvent(&e);
        }
    }
};

TEST(DesktopEnd, ClosingTheWindowSavesAndEndsTheRunWithStatusZero) {
    const std::pair<Uint32, const char*> cases[] = {{SDL_WINDOWEVENT, "the window's close button"},
                                                    {SDL_QUIT, "the desktop asks the app to quit"},
                                                    {SDL_APP_TERMINATING, "the session ends"}};
    for (const auto& [type, what] : cases) {
        SCOPED_TRACE(what);
        const fs::path dir = freshDir("close");
        engine::Log::setQuiet(true);
        engine::Engine::reset();
        WindowCloser closer;
        closer.closeWith = type;
        engine::Engine::addSystem(&closer);
        app::Options o;
        o.headless = false;
        // Far more frames than the close at frame 6 needs, so reaching this limit would show in
        // the frame count below.
        o.frames = 300;
        o.seed = 3;
        o.dataDir = (dir / "data").string();
        const int rc = app::run(o);
        engine::Engine::removeSystem(&closer);
        engine::Engine::reset();
        if (closer.frames < 6) GTEST_SKIP() << "no window could be opened here";
        EXPECT_EQ(rc, 0);
        // The close is pushed during frame 6; the bound leaves two more frames for it to be
        // noticed.
        EXPECT_LE(closer.frames.load(), 8) << "the run ends with the close";
        EXPECT_EQ(engine::SettingsStore((dir / "data").string()).getInt("probe", -1), 9) << "saved on the way out";
        fs::remove_all(dir);
    }
}

TEST(DesktopEnd, ClosingTheWindowOrTheSessionEndingQuits) {
    for (Uint32 type : {static_cast<Uint32>(SDL_QUIT), static_cast<Uint32>(SDL_APP_TERMINATING)}) {
        SCOPED_TRACE(type);
        engine::Log::setQuiet(true);
        engine::Engine::reset();
        if (!engine::Display::open(engine::DisplayOptions{true, 540, 960, "end test"})) GTEST_SKIP() << "no window";
        // Checked before the event is pushed, so that the true further down can only come from the
        // event, not from the round before.
        EXPECT_FALSE(engine::Display::closeRequested());
        SDL_Event e{};
        e.type = type;
        SDL_PushEvent(&e);
        // No game loop runs here, so the test has to take the event off SDL's queue itself.
        engine::Display::pumpEvents();
        EXPECT_TRUE(engine::Display::closeRequested());
        EXPECT_TRUE(engine::Engine::quitRequested());
        engine::Display::close();
        engine::Engine::reset();
    }
}

}  // namespace
