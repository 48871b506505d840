#include "app/Run.h"
#include "app/NoticePainter.h"
#include "app/Autopilot.h"
#include "app/Replay.h"
#include "content/Content.h"
#include "engine/core/Engine.h"
#include "engine/core/FrameClock.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "engine/core/Trace.h"
#include "engine/input/Devices.h"
#include "engine/input/Script.h"
#include "engine/platform/Paths.h"
#include "engine/platform/Screen.h"
#include "engine/platform/SettingsStore.h"
#include "engine/render/Display.h"
#include "engine/scene/Scene.h"
#include "game/race/Game.h"
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <array>
#include <memory>
#include <string>
#include <thread>
#ifdef __EMSCRIPTEN__
#include <emscripten/emscripten.h>
#endif

#ifndef NITRO_SOURCE_ASSETS
#define NITRO_SOURCE_ASSETS "assets"
#endif
#ifndef NITRO_DATA_FROM_BIN
#define NITRO_DATA_FROM_BIN "../share/nitro-lanes"
#endif

namespace app {

namespace {
constexpr double kFrame = 1.0 / 30.0;

// The desktop's ways of ending the game: a signal only notes itself; the loop then ends the run
// as an orderly quit does (the settings store is saved in one transaction, the exit status is 0).
volatile std::sig_atomic_t g_endSignal = 0;
extern "C" void onEndSignal(int sig) { g_endSignal = sig; }

class EndSignals {
public:
    EndSignals() {
        g_endSignal = 0;
        struct sigaction sa {};
        sa.sa_handler = onEndSignal;
        sigemptyset(&sa.sa_mask);
        for (size_t i = 0; i < kSignals.size(); ++i) sigaction(kSignals[i], &sa, &m_old[i]);
    }
    ~EndSignals() {
        for (size_t i = 0; i < kSignals.size(); ++i) sigaction(kSignals[i], &m_old[i], nullptr);
    }
    EndSignals(const EndSignals&) = delete;
    EndSignals& operator=(const EndSignals&) = delete;
    // Says once which signal ended the run; false while none came.
    static bool received() {
        const int sig = g_endSignal;
        if (!sig) return false;
        static int said = 0;
        if (said != sig) {
            said = sig;
            engine::Log::info(std::string("signal ") + (sig == SIGTERM ? "SIGTERM" : sig == SIGINT ? "SIGINT" : "SIGHUP") +
                              ": saving the settings and quitting");
        }
        return true;
    }

private:
    // Termination (the session ending, a service manager), Ctrl+C, and the terminal going away.
    static constexpr std::array<int, 3> kSignals{SIGTERM, SIGINT, SIGHUP};
    std::array<struct sigaction, 3> m_old{};
};

// The shipped files: beside an installed executable (PREFIX/bin/nitro-lanes finds
// PREFIX/share/nitro-lanes), else the source tree's (a run from the build tree). $NITRO_ASSETS,
// when set, wins over both (Paths).
std::string shippedFiles() {
    const std::string exeDir = engine::Paths::executableDir();
    if (!exeDir.empty()) {
        const std::filesystem::path installed = std::filesystem::path(exeDir) / NITRO_DATA_FROM_BIN;
        std::error_code ec;
        if (std::filesystem::is_regular_file(installed / "StreamingAssets" / "appconfig.json", ec))
            return installed.lexically_normal().string();
    }
    return NITRO_SOURCE_ASSETS;
}

// Saves the settings store when the window goes to the background: the game does not run there,
// and a player who never comes back loses nothing.
void onBackground(bool hidden) {
    if (!hidden) {
        engine::Log::info("window shown again: the game goes on");
        return;
    }
    engine::Log::info("window hidden or minimised: the game stops; settings saved");
    engine::SettingsStore::instance().save();
}

bool reachedEnd(const Options& o, int frames) {
    if (engine::Engine::quitRequested() || EndSignals::received()) return true;
    if (o.frames && frames >= *o.frames) return true;
    if (o.seconds && frames * kFrame >= *o.seconds - 1e-9) return true;
    return false;
}

// A folder of its own under the system's temporary folder, removed when the replay ends: a
// replay's saved settings never touch the player's.
struct TempDataDir {
    std::string path;
    TempDataDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "nitro-lanes-replay-XXXXXX").string();
        if (mkdtemp(tmpl.data())) path = tmpl;
    }
    ~TempDataDir() {
        std::error_code ec;
        if (!path.empty()) std::filesystem::remove_all(path, ec);
    }
};

// Says how a replay ended; returns the exit status.
int verdict(const ReplaySummary& got, const ReplaySummary& want, int frames) {
    if (got == want) {
        std::printf("replay verified\n");
        return 0;
    }
    std::string what;
    auto diff = [&](const char* name, const std::string& a, const std::string& b) {
        if (a != b) what += std::string(what.empty() ? "" : ", ") + name + " " + a + " (recorded " + b + ")";
    };
    diff("frames", std::to_string(got.frames), std::to_string(want.frames));
    diff("score", got.score, want.score);
    diff("distance", got.distance, want.distance);
    diff("gold", got.gold, want.gold);
    diff("crashes", got.crashes, want.crashes);
    diff("best", got.best, want.best);
    diff("trace", hex16(got.trace), hex16(want.trace));
    std::printf("replay diverged at frame %d: the run ended with %s\n", frames, what.c_str());
    return 3;
}
#ifdef __EMSCRIPTEN__
// In a browser the page's animation frames drive the loop and the run never returns: what the
// frames use lives on the heap (the browser's loop unwinds the stack run() was on). Frames are
// whole ticks of real time as in a desktop window, at the game's target rate however often the
// browser calls.
struct BrowserLoop {
    Options o;
    std::optional<engine::Script> script;
    std::unique_ptr<Autopilot> autopilot;
    engine::FrameClock frameClock;
    std::chrono::steady_clock::time_point last = std::chrono::steady_clock::now();
    bool first = true;

    void step() {
        using Clock = std::chrono::steady_clock;
        const Clock::time_point now = Clock::now();
        if (engine::Engine::quitRequested()) {
            engine::SettingsStore::shutdown();  // an orderly quit saves
            emscripten_cancel_main_loop();
            return;
        }
        if (engine::Display::paused()) {  // a hidden tab: the game does not run
            engine::Display::pumpEvents();
            last = now;
            return;
        }
        const double since = std::chrono::duration<double>(now - last).count();
        const int fps = engine::Time::targetFrameRate();
        if (fps > 0 && !first && since < 1.0 / fps - 0.004) return;  // the first frame is drawn at once
        first = false;
        last = now;
        engine::Engine::runFrame(engine::FrameClock::seconds(frameClock.ticks(since)));
        tellScene();
    }

    // The page shows its steering zones only in a race: it hears of each change of scene.
    std::string sceneShown;
    void tellScene() {
        const engine::Scene* scene = engine::SceneManager::activeScene();
        const std::string& name = scene ? scene->name() : sceneShown;
        if (name == sceneShown) return;
        sceneShown = name;
        EM_ASM({ if (Module['onScene']) Module['onScene'](UTF8ToString($0)); }, sceneShown.c_str());
    }
};
#endif
}  // namespace

int run(const Options& o) {
    std::optional<engine::Script> script;
    if (!o.script.empty()) {
        std::string err;
        script = engine::Script::load(o.script, err);
        if (!script) {
            std::fprintf(stderr, "nitro-lanes: bad script: %s\n", err.c_str());
            return 2;
        }
    }
    std::optional<ReplayFile> replay;
    if (!o.replay.empty()) {
        std::string err;
        replay = loadReplay(o.replay, err);
        if (!replay) {
            std::fprintf(stderr, "nitro-lanes: bad replay: %s\n", err.c_str());
            return 2;
        }
        if (replay->header.game != NITRO_GAME_VERSION)
            engine::Log::info("the replay was recorded by version " + replay->header.game + " of the game, this is " +
                              NITRO_GAME_VERSION + "; it may not play the same");
    }
    content::registerAll();
    installNoticePainter();
    if (replay && !engine::SceneManager::hasScene(replay->header.scene)) {
        std::fprintf(stderr, "nitro-lanes: bad replay: %s:%d: there is no scene \"%s\"\n", o.replay.c_str(),
                     replay->header.sceneLine, replay->header.scene.c_str());
        return 2;
    }
    // Said before the trace opens: the folder differs from one checkout or install to another.
    engine::Paths::setAssetsDir(shippedFiles());
    engine::Log::info("shipped files: " + engine::Paths::assetsDir());
    if (!o.trace.empty() && !engine::Trace::open(o.trace)) return 1;
    const EndSignals endSignals;

    std::optional<TempDataDir> replayData;
    if (replay) {
        replayData.emplace();
        if (replayData->path.empty()) {
            std::fprintf(stderr, "nitro-lanes: no temporary folder for the replay's saved settings\n");
            return 1;
        }
        engine::Paths::setDataDir(replayData->path);
        engine::SettingsStore::reopen();
        restoreSettings(replay->header);
        engine::Screen::setSize(replay->header.screenW, replay->header.screenH);
        engine::Devices::setPlayback(true);
    } else if (!o.dataDir.empty()) {
        engine::Paths::setDataDir(o.dataDir);
    }
    const uint64_t seed = replay ? replay->header.seed
                          : o.seed ? *o.seed
                                   : static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    engine::Random::seed(seed);
    engine::Time::reset();
    if (script) engine::Engine::setScript(&*script);
    if (replay) engine::Engine::setScript(&replay->script);

    const std::string first = replay ? replay->header.scene : o.scene.empty() ? content::startupScene() : o.scene;
    if (!engine::SceneManager::hasScene(first)) {
        std::fprintf(stderr, "nitro-lanes: there is no scene \"%s\"\n%s", first.c_str(), usage());
        engine::Trace::close();
        return 2;
    }
    // The settings the run starts from, read before the first scene can change them.
    const ReplayHeader header = headerFromStore(seed, first);
    // Windowed runs and --record runs hash their trace for the replay; so does a replay.
#ifdef __EMSCRIPTEN__
    const bool mayRecord = !replay && !o.record.empty() && o.headless;  // a page's run never ends
#else
    const bool mayRecord = !replay && (!o.record.empty() || !o.headless);
#endif
    if (mayRecord || replay) engine::Trace::setHashing(true);
    std::unique_ptr<Autopilot> autopilot;
    if (o.autopilot) {
        autopilot = std::make_unique<Autopilot>();
        engine::Engine::addSystem(autopilot.get());
    }
    engine::SceneManager::loadSceneNow(first);

    // A window unless headless; without a display the run goes on headless and says so.
    bool windowed = !o.headless;
    const int openW = replay ? replay->header.screenW : 540, openH = replay ? replay->header.screenH : 960;
    if (windowed && !engine::Display::open({true, openW, openH, "Nitro Lanes"})) {
#ifdef __EMSCRIPTEN__
        // A page without a WebGL 2 context: the page says so, and a race played unseen would
        // only run a minute of frames and save them.
        if (emscripten_run_script_int("typeof window !== 'undefined'")) {
            std::fprintf(stderr, "nitro-lanes: no WebGL 2 context could be made\n");
            engine::Trace::close();
            return 3;
        }
#endif
        std::fprintf(stderr, "nitro-lanes: no window could be opened (no display?); running headless instead\n");
        windowed = false;
    }
    engine::Display::setRenderScale(o.renderScale);
    if (windowed) engine::Display::setBackgroundHandler(onBackground);
    if (!windowed && !o.screenshots.empty()) {
        if (engine::Display::open({false, openW, openH, "Nitro Lanes"})) engine::Display::setRenderEveryFrame(false);
        else std::fprintf(stderr, "nitro-lanes: no offscreen drawing is possible here; no screenshots will be written\n");
    }

    // The replay of this run: --record FILE, and every windowed run into the data folder.
    ReplayRecorder recorder;
    std::string windowedPart;
    if (mayRecord) {
        std::string path = o.record;
        if (windowed && path.empty()) {
            const std::string dir = engine::Paths::dataDir() + "/replays";
            if (engine::Paths::ensureDir(dir)) path = windowedPart = dir + "/last.nlr.part";
            else engine::Log::error("no folder for replays at " + dir + "; this run is not recorded");
        }
        if (!path.empty() && recorder.begin(path, header)) engine::Engine::setInputObserver(&recorder);
        else if (!o.record.empty()) std::fprintf(stderr, "nitro-lanes: cannot write the replay file %s\n", o.record.c_str());
    }
    bool sawRace = false;
    std::optional<int> bestScore;

    int frames = 0;
    // A headless run without a limit of its own stops after a minute of frame time, or after the
    // script's last line when that comes later, so a script that never says quit still ends.
    const bool bounded = o.frames || o.seconds || windowed || replay;
    int defaultLimit = 60 * 30;
    if (!bounded) {
        const int lastScripted = script && !script->events().empty() ? script->events().back().frame : 0;
        if (lastScripted > defaultLimit) {
            defaultLimit = lastScripted;
            engine::Log::info("headless run without --frames or --seconds: stopping after the script's last line (frame " +
                              std::to_string(lastScripted) + ")");
        } else {
            engine::Log::info("headless run without --frames or --seconds: stopping after 60 s of frame time");
        }
    }
#ifdef __EMSCRIPTEN__
    if (windowed && !replay) {
        auto* loop = new BrowserLoop{o, std::move(script), std::move(autopilot)};
        engine::Engine::setScript(loop->script ? &*loop->script : nullptr);
        emscripten_set_main_loop_arg([](void* l) { static_cast<BrowserLoop*>(l)->step(); }, loop, 0, 1);
    }
#endif
    using Clock = std::chrono::steady_clock;
    Clock::time_point last = Clock::now();
    Clock::time_point due = last;  // a windowed replay's next frame
    engine::FrameClock frameClock;
    size_t nextSync = 0;
    std::array<char, 64> codes{};  // the replay's frame digests, by frame number modulo 64
    int divergedAt = 0;
    while (!reachedEnd(o, frames)) {
        if (!bounded && frames >= defaultLimit) break;
        if (replay && frames >= replay->summary.frames) break;
        if (windowed) {
            if (engine::Display::closeRequested()) break;
            if (engine::Display::paused()) {  // the game does not run in the background
                if (EndSignals::received()) break;
                engine::Display::pumpEvents();
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                last = due = Clock::now();
                continue;
            }
        }
        // Screenshots of frame N are asked for just before frame N runs.
        for (const auto& shot : o.screenshots)
            if (shot.frame == frames + 1 && engine::Display::isOpen()) engine::Display::requestScreenshot(shot.file);
        const int frame = engine::Time::frameCount() + 1;
        // Windowed frames last whole ticks of real time; headless ones 1/30 s; a replay's as recorded.
        int ticks = DEFAULT_TICKS;
        double real = 0;  // seconds since the last windowed frame
        if (replay) {
            ticks = replay->ticksAt(frame);
        } else if (windowed) {
            const Clock::time_point now = Clock::now();
            real = std::chrono::duration<double>(now - last).count();
            ticks = frameClock.ticks(real);
            last = now;
        }
        recorder.frameStart(frame, ticks);
        engine::Engine::runFrame(engine::FrameClock::seconds(ticks));
        ++frames;
        // A frame a player notices (the process stopped, the machine stalled) is said once.
        if (real >= 1.0) {
            char line[200];
            std::snprintf(line, sizeof line,
                          "frame clock: %.2f s of real time since the last frame (stopped or stalled); the game moved "
                          "on by %.2f s and dropped the rest",
                          real, engine::FrameClock::seconds(ticks));
            engine::Log::info(line);
        }
        // The trace on disk is whole up to the frame just run, so a run killed from outside
        // leaves a trace that tells how far it got.
        engine::Trace::flush();
        recorder.frameEnd(frame);
        sawRace = sawRace || game::Game::Instance() != nullptr;
        if (const std::optional<int> score = raceScore()) bestScore = std::max(bestScore.value_or(*score), *score);
        if (replay) {
            codes[static_cast<size_t>(frame) % codes.size()] = frameCode();
            while (nextSync < replay->syncs.size() && replay->syncs[nextSync].frame <= frame) {
                const ReplaySync& sync = replay->syncs[nextSync++];
                if (sync.frame != frame) continue;
                const int n = static_cast<int>(sync.codes.size());
                for (int i = 0; i < n && !divergedAt; ++i) {
                    const int f = frame - n + 1 + i;
                    if (codes[static_cast<size_t>(f) % codes.size()] != sync.codes[static_cast<size_t>(i)]) divergedAt = f;
                }
            }
            if (divergedAt) break;
        }
        if (windowed && replay) {
            // The recorded frame times in real time, unless the fast-forward key is held.
            due += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(engine::FrameClock::seconds(ticks)));
            const Clock::time_point now = Clock::now();
            if (engine::Devices::fastForwardHeld() || due < now - std::chrono::milliseconds(250)) due = now;
            else std::this_thread::sleep_until(due);
        } else if (windowed) {
            engine::Display::waitForNextFrame(engine::Time::targetFrameRate());
        }
    }

    // A screenshot of a frame the run never reached is said, not silently skipped.
    for (const auto& shot : o.screenshots)
        if (shot.frame > frames)
            engine::Log::error("screenshot " + shot.file + " was not written: the run stopped after " + std::to_string(frames) +
                               " frames, before frame " + std::to_string(shot.frame));

    if (o.summary) {
        nlohmann::ordered_json s;
        s["frames"] = frames;
        s["scene"] = engine::SceneManager::activeSceneName();
        content::fillSummary(s);
        std::cout << s.dump() << std::endl;
    }
    const ReplaySummary summary = currentSummary(frames, bestScore);
    int status = 0;
    if (replay) {
        if (divergedAt) {
            std::printf("replay diverged at frame %d: the recorded run's state differs from there on\n", divergedAt);
            status = 3;
        } else if (frames < replay->summary.frames) {
            std::printf("replay stopped at frame %d, before its end at frame %d: not verified\n", frames,
                        replay->summary.frames);
            status = 3;
        } else {
            status = verdict(summary, replay->summary, frames);
        }
        std::fflush(stdout);
    }
    engine::Engine::setInputObserver(nullptr);
    if (recorder.active()) {
        if (!windowedPart.empty() && !sawRace) {
            recorder.abandon();  // no race in this run: the last one's replay stays
        } else if (recorder.finish(summary) && !windowedPart.empty()) {
            keepReplay(windowedPart, summary);
        }
    }
    engine::SceneManager::unloadAll();
    engine::Display::setBackgroundHandler(nullptr);
    engine::Display::close();
    engine::SettingsStore::shutdown();  // an orderly quit saves
    if (autopilot) engine::Engine::removeSystem(autopilot.get());
    engine::Engine::setScript(nullptr);
    engine::Devices::setPlayback(false);
    engine::Trace::setHashing(false);
    engine::Trace::close();
    return status;
}

int runCommandLine(int argc, const char* const* argv) {
    Options o;
    std::string err;
    if (!parseOptions(argc, argv, o, err)) {
        std::fprintf(stderr, "nitro-lanes: %s\n%s", err.c_str(), usage());
        return 2;
    }
    if (o.help) {
        std::fputs(usage(), stdout);
        return 0;
    }
    return run(o);
}

}  // namespace app
