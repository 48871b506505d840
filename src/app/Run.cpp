#include "app/Run.h"
#include "app/Autopilot.h"
#include "content/Content.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "engine/core/Trace.h"
#include "engine/input/Script.h"
#include "engine/platform/Paths.h"
#include "engine/platform/SettingsStore.h"
#include "engine/render/Display.h"
#include "engine/scene/Scene.h"
#include <chrono>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#ifdef __EMSCRIPTEN__
#include <emscripten/emscripten.h>
#endif

#ifndef NITRO_SOURCE_ASSETS
#define NITRO_SOURCE_ASSETS "assets"
#endif

namespace app {

namespace {
constexpr double kFrame = 1.0 / 30.0;

bool reachedEnd(const Options& o, int frames) {
    if (engine::Engine::quitRequested()) return true;
    if (o.frames && frames >= *o.frames) return true;
    if (o.seconds && frames * kFrame >= *o.seconds - 1e-9) return true;
    return false;
}
using Clock = std::chrono::steady_clock;

// One pass of the frame loop a call: false once the run has ended.
struct Loop {
    const Options& o;
    bool windowed;
    bool bounded;
    int defaultLimit;
    int frames = 0;
    Clock::time_point last = Clock::now();

    bool step() {
        if (reachedEnd(o, frames)) return false;
        if (!bounded && frames >= defaultLimit) return false;
        if (windowed) {
            if (engine::Display::closeRequested()) return false;
            if (engine::Display::paused()) {  // the game does not run in the background
                engine::Display::pumpEvents();
#ifndef __EMSCRIPTEN__
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
#endif
                last = Clock::now();
                return true;
            }
        }
#ifdef __EMSCRIPTEN__
        // The browser calls at its display's rate; frames run at the game's target rate.
        if (windowed && engine::Time::targetFrameRate() > 0) {
            const double since = std::chrono::duration<double>(Clock::now() - last).count();
            if (since < 1.0 / engine::Time::targetFrameRate() - 0.004) return true;
        }
#endif
        // Screenshots of frame N are asked for just before frame N runs.
        for (const auto& shot : o.screenshots)
            if (shot.frame == frames + 1 && engine::Display::isOpen()) engine::Display::requestScreenshot(shot.file);
        double dt = kFrame;
        if (windowed) {
            const Clock::time_point now = Clock::now();
            dt = std::chrono::duration<double>(now - last).count();
            last = now;
        }
        engine::Engine::runFrame(dt);
        ++frames;
#ifndef __EMSCRIPTEN__
        if (windowed) engine::Display::waitForNextFrame(engine::Time::targetFrameRate());
#endif
        return true;
    }
};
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
    if (!o.trace.empty() && !engine::Trace::open(o.trace)) return 1;

    engine::Paths::setAssetsDir(NITRO_SOURCE_ASSETS);
    if (!o.dataDir.empty()) engine::Paths::setDataDir(o.dataDir);
    const uint64_t seed = o.seed ? *o.seed
                                 : static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    engine::Random::seed(seed);
    engine::Time::reset();
    if (script) engine::Engine::setScript(&*script);

    content::registerAll();
    const std::string first = o.scene.empty() ? content::startupScene() : o.scene;
    if (!engine::SceneManager::hasScene(first)) {
        std::fprintf(stderr, "nitro-lanes: there is no scene \"%s\"\n%s", first.c_str(), usage());
        engine::Trace::close();
        return 2;
    }
    std::unique_ptr<Autopilot> autopilot;
    if (o.autopilot) {
        autopilot = std::make_unique<Autopilot>();
        engine::Engine::addSystem(autopilot.get());
    }
    engine::SceneManager::loadSceneNow(first);

    // A window unless headless; without a display the run goes on headless and says so.
    bool windowed = !o.headless;
    if (windowed && !engine::Display::open({true, 540, 960, "Nitro Lanes"})) {
        std::fprintf(stderr, "nitro-lanes: no window could be opened (no display?); running headless instead\n");
        windowed = false;
    }
    if (!windowed && !o.screenshots.empty()) {
        if (engine::Display::open({false, 540, 960, "Nitro Lanes"})) engine::Display::setRenderEveryFrame(false);
        else std::fprintf(stderr, "nitro-lanes: no offscreen drawing is possible here; no screenshots will be written\n");
    }

    int frames = 0;
    // A headless run without a limit of its own stops after a minute of frame time, or after the
    // script's last line when that comes later, so a script that never says quit still ends.
    const bool bounded = o.frames || o.seconds || windowed;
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
    if (windowed) {
        // In a browser the page's animation frames drive the loop and the run never returns: what
        // the frames use moves off this stack, which the browser's loop unwinds.
        struct Kept {
            Options o;
            std::optional<engine::Script> script;
            std::unique_ptr<Autopilot> autopilot;
            std::optional<Loop> loop;
        };
        auto* kept = new Kept{o, std::move(script), std::move(autopilot), std::nullopt};
        engine::Engine::setScript(kept->script ? &*kept->script : nullptr);
        kept->loop.emplace(Loop{kept->o, windowed, bounded, defaultLimit});
        emscripten_set_main_loop_arg([](void* l) {
            if (!static_cast<Loop*>(l)->step()) emscripten_cancel_main_loop();
        }, &*kept->loop, 0, 1);
    }
#endif
    Loop loop{o, windowed, bounded, defaultLimit};
    while (loop.step()) {
    }
    frames = loop.frames;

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
    engine::SceneManager::unloadAll();
    engine::Display::close();
    engine::SettingsStore::shutdown();  // an orderly quit saves
    if (autopilot) engine::Engine::removeSystem(autopilot.get());
    engine::Engine::setScript(nullptr);
    engine::Trace::close();
    return 0;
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
