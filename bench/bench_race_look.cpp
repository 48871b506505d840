// Cost of drawing the race as it looks at its busiest: the game's own race scene "Game" at night
// (every car's headlights, halos and beams), at 540 x 960 through the software rasterizer
// (offscreen EGL on Mesa), while the player boosts, takes speed pads and crashes into a car again
// and again. Each frame runs the game one step (not timed) and then draws it (timed).
//
// The player: taps through the countdown, then holds nitro for 90 frames of every 150; a speed
// pad is laid under the car 30 frames into each cycle, and a stopped car is put 9 units ahead of
// it 100 frames in, so every cycle has a crash (sparks, smoke and the flash, then the reset and
// the drive-in). The car's lives are topped up after each crash so the race goes on.
//
// Figures: "ms_median" and "ms_p90" of the drawn frame over all measured frames, the same for the
// frames with crash effects on screen ("crash_ms_median"), "draw_calls_max", and
// "allocs_per_frame" of the drawing.
#include <benchmark/benchmark.h>
#include "common/alloc_counter.h"
#include "content/Content.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/input/Input.h"
#include "engine/platform/Paths.h"
#include "engine/platform/Screen.h"
#include "engine/platform/SettingsStore.h"
#include "engine/render/Components.h"
#include "engine/render/Display.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"
#include "game/persistence/LocalDB.h"
#include "game/race/Game.h"
#include "game/world/Car.h"
#include "game/world/Global.h"
#include "game/world/NpcCar.h"
#include "game/world/SpeedItem.h"
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

// Markers round each timed draw, for a debugger to find what allocates in it (bench/README.md).
namespace lookbench {
[[gnu::noinline]] void drawBegin() { asm volatile(""); }
[[gnu::noinline]] void drawEnd() { asm volatile(""); }
}  // namespace lookbench

namespace {

using game::Game;
using game::Global;

constexpr double kFrame = 1.0 / 30.0;
constexpr int kCycle = 150;
constexpr int kMeasuredFrames = 900;  // six cycles, six crashes

class LookDriver : public engine::EngineSystem {
public:
    void input() override {
        Game* g = Game::Instance();
        if (!g) return;
        const int st = g->state();
        if (st == Game::ST_COUNTDOWN || st == Game::ST_DEMO) {
            if (++m_tap % 15 == 0)
                engine::Input::tap(glm::vec2(engine::Screen::width() * 0.5f, engine::Screen::height() * 0.5f));
            return;
        }
        engine::Input::setKey(engine::Key::Nitro, cycleFrame < 90);
    }
    int cycleFrame = 0;

private:
    long m_tap = 0;
};

void BM_RaceLookFrame(benchmark::State& state) {
    engine::Log::setQuiet(true);
    setenv("ALSOFT_DRIVERS", "null", 0);
    if (!engine::Display::isOpen() && !engine::Display::open(engine::DisplayOptions{false, 540, 960, "bench"})) {
        state.SkipWithError("no offscreen GL context");
        return;
    }
    engine::Display::setRenderEveryFrame(false);
    std::string root = (std::filesystem::temp_directory_path() / "nitro-bench-look-XXXXXX").string();
    if (!mkdtemp(root.data())) {
        state.SkipWithError("no temporary folder");
        return;
    }
    engine::Paths::setDataDir(root + "/data");
    engine::SettingsStore::reopen();
    engine::Engine::reset();
    engine::Random::seed(11);
    content::registerAll();
    game::LocalDB::setUnlockCar(static_cast<uint8_t>(0xFF));
    game::LocalDB::setSelectCar(3);
    LookDriver driver;
    engine::Engine::addSystem(&driver);
    Game* g = nullptr;
    bool ok = engine::SceneManager::loadSceneNow("Game") && (g = Game::Instance());
    if (ok) {
        bool night = false;
        for (auto& w : g->weather)
            if (engine::Node* n = w.get()) n->setActive(false);
        for (auto& w : g->weather)
            if (engine::Node* n = w.get(); n && n->name() == "Weather_Night") n->setActive(true), night = true;
        ok = night;
    }
    for (int i = 0; ok && i < 600 && g->state() != Game::ST_RUN; ++i) engine::Engine::runFrame(kFrame);
    ok = ok && g->state() == Game::ST_RUN;
    for (int i = 0; ok && i < 300; ++i) engine::Engine::runFrame(kFrame);  // traffic on the road
    if (!ok) {
        state.SkipWithError("the race did not start at night");
        engine::Engine::removeSystem(&driver);
        engine::Engine::reset();
        return;
    }
    // LOOK_WITHOUT_LIGHTS=1: the same race with the cars' night lights and the crash effects
    // switched off, and the particles drawn as plain soft dots (no sprite, no stretch): the
    // figure to compare with, in the same build, for what those looks cost.
    if (getenv("LOOK_WITHOUT_LIGHTS")) {
        std::vector<engine::Node*> stack;
        for (const auto& scene : engine::SceneManager::scenes())
            for (size_t i = 0; i < scene->rootCount(); ++i) stack.push_back(scene->root(i));
        while (!stack.empty()) {
            engine::Node* n = stack.back();
            stack.pop_back();
            if (n->name() == "NightLights" || n->name() == "CrashEffects") n->setActive(false);
            if (auto* ps = n->getComponent<engine::ParticleSystem>()) {
                ps->texture.reset();
                ps->stretch = 0.0f;
            }
            for (size_t i = 0; i < n->childCount(); ++i) stack.push_back(n->child(i));
        }
        std::printf("without the night lights, crash effects and sprites\n");
    }
    for (int i = 0; i < 10; ++i) engine::Display::renderNow();  // buffers and textures warm

    std::vector<double> ms, crashMs;
    ms.reserve(kMeasuredFrames + 8);
    crashMs.reserve(kMeasuredFrames + 8);
    int drawMax = 0, crashes = 0, sinceCrash = 1000;
    uint64_t drawAllocs = 0;
    const int startCrashes = Game::crashCount;
    for (auto _ : state) {
        const int f = driver.cycleFrame;
        engine::Node* car = g->mycarTrans.get();
        if (f == 30 && car && !g->speedItems.empty() && g->state() == Game::ST_RUN)
            g->speedItems.front()->getTrans()->setPosition(car->position() + glm::vec3(0.0f, 0.0f, 1.0f));
        if (f == 100 && car && g->state() == Game::ST_RUN) {
            if (game::NpcCar* npc = game::NpcCar::CreateInstance(Global::CAR_GREEN)) {
                npc->transform->setPosition(glm::vec3(car->position().x, npc->transform->position().y, car->position().z + 9.0f));
                npc->Speed = 0.0f;
            }
        }
        const int before = Game::crashCount;
        engine::Engine::runFrame(kFrame);
        if (Game::crashCount != before) {
            sinceCrash = 0;
            g->setCarLife(99);  // clamped to the car's lives: the race goes on
        }
        driver.cycleFrame = (f + 1) % kCycle;
        const uint64_t a0 = bench::allocationCount();
        lookbench::drawBegin();
        const auto t0 = std::chrono::steady_clock::now();
        engine::Display::renderNow();
        const auto t1 = std::chrono::steady_clock::now();
        lookbench::drawEnd();
        drawAllocs += bench::allocationCount() - a0;
        if (getenv("LOOK_ALLOCS") && bench::allocationCount() != a0)
            std::printf("frame %zu: %llu allocations while drawing (state %d, %d frames after a crash)\n", ms.size(),
                        static_cast<unsigned long long>(bench::allocationCount() - a0), g->state(), sinceCrash);
        const double t = std::chrono::duration<double, std::milli>(t1 - t0).count();
        ms.push_back(t);
        if (sinceCrash < 40) crashMs.push_back(t);  // sparks, smoke and flash live up to 1.3 s
        ++sinceCrash;
        drawMax = std::max(drawMax, engine::Display::drawCalls());
    }
    crashes = Game::crashCount - startCrashes;
    auto pct = [](std::vector<double> v, int p) {
        if (v.empty()) return 0.0;
        std::sort(v.begin(), v.end());
        return v[std::min(v.size() - 1, v.size() * static_cast<size_t>(p) / 100)];
    };
    state.counters["ms_median"] = pct(ms, 50);
    state.counters["ms_p90"] = pct(ms, 90);
    state.counters["crash_ms_median"] = pct(crashMs, 50);
    state.counters["draw_calls_max"] = drawMax;
    state.counters["crashes"] = crashes;
    state.counters["allocs_per_frame"] = ms.empty() ? 0.0 : static_cast<double>(drawAllocs) / static_cast<double>(ms.size());
    std::printf("drawn race frame at night with nitro, speed pads and crashes: median %.2f ms, p90 %.2f ms; "
                "crash frames median %.2f ms (%zu frames, %d crashes); at most %d draw calls; %.3f allocations "
                "per drawn frame\n",
                state.counters["ms_median"].value, state.counters["ms_p90"].value, state.counters["crash_ms_median"].value,
                crashMs.size(), crashes, drawMax, state.counters["allocs_per_frame"].value);
    engine::Engine::removeSystem(&driver);
    engine::Engine::reset();
    engine::SettingsStore::shutdown();
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
}
BENCHMARK(BM_RaceLookFrame)->Iterations(kMeasuredFrames)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
