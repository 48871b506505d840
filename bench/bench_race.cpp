// Cost of one race frame of game logic and physics, headless (no window, nothing drawn): the race
// scene "Game" driven through Engine::runFrame at 1/30 s, in steady running at the traffic limit.
//
// Budgets: at most 20 us per frame on one core, and 0 heap allocations per frame.
//
// How the race is kept in steady running:
//  - The race is at night, the heaviest of the three weathers (headlight beams on every car).
//  - The player is invincible through the game's own invincibility flag (Global::isShowGod), set
//    again before every frame, so traffic and the police car never end the race. Everything else
//    runs as in a real race: the car weaves across the three lanes by tilt input (collecting coins
//    and power-ups on the way), nitro is held now and then, speed pads fire, the cruising speed
//    rises, the police car comes and goes, and the road streams.
//  - The traffic limit Global::maxNpcCarNum is raised to its top value (15) at the start and the
//    warm-up drives on until the scored distance keeps it there by itself (2400 units, which the
//    score counts at a fifth of the distance travelled: about 5,500 frames). The pools
//    hold two cars of each of the five traffic kinds, so at the limit the road carries up to ten
//    traffic cars plus the police car; the run reports how many were on the road.
//
// Figures: "us_median" (median microseconds of one frame), "us_p99", "allocs_per_frame" and
// "frames_allocating" (frames with at least one allocation), the number of cars on the road
// (mean and max), the share of frames with the police car on it, and the live components.
#include <benchmark/benchmark.h>
#include "common/alloc_counter.h"
#include "content/Content.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/platform/Paths.h"
#include "engine/platform/Screen.h"
#include "engine/platform/SettingsStore.h"
#include "engine/scene/Scene.h"
#include "engine/scene/World.h"
#include "game/race/Game.h"
#include "game/world/Car.h"
#include "game/world/Global.h"
#include "game/world/PoliceCar.h"
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_START_INSTRUMENTATION
#define CALLGRIND_STOP_INSTRUMENTATION
#endif

// Markers around the measured frames: callgrind's instrumentation is switched on and off here
// (run it with --instr-atstart=no), and a debugger can break on them (bench/README.md).
namespace racebench {
[[gnu::noinline]] void measuredFramesBegin() {
    CALLGRIND_START_INSTRUMENTATION;
    asm volatile("");
}
[[gnu::noinline]] void measuredFramesEnd() {
    CALLGRIND_STOP_INSTRUMENTATION;
    asm volatile("");
}
}  // namespace racebench

namespace {

using game::Game;
using game::Global;

constexpr double kFrame = 1.0 / 30.0;
constexpr int kMinWarmUpFrames = 2400;  // 80 s of race at least
constexpr int kMaxWarmUpFrames = 30000;
constexpr int kMeasuredFrames = 6000; // 200 s of race

// The player: taps through the countdown, then weaves from side to side with the tilt and holds
// nitro for three seconds out of every ten. Runs in the input phase, as a device would.
class BenchDriver : public engine::EngineSystem {
public:
    void input() override {
        ++m_frame;
        Game* g = Game::Instance();
        if (!g) return;
        Global::isShowGod = true;  // invincible: the race never ends
        const int st = g->state();
        if (st == Game::ST_COUNTDOWN || st == Game::ST_DEMO) {
            engine::Input::setTilt(0.0f);
            if (m_frame % 15 == 0)
                engine::Input::tap(glm::vec2(engine::Screen::width() * 0.5f, engine::Screen::height() * 0.5f));
            return;
        }
        const float phase = static_cast<float>(m_frame) * (2.0f * 3.14159265f / 150.0f);
        engine::Input::setTilt(0.45f * std::sin(phase));
        engine::Input::setKey(engine::Key::Nitro, m_frame % 300 < 90);
    }

private:
    long m_frame = 0;
};

struct RaceRun {
    std::string root;
    BenchDriver driver;
    bool ok = false;
};

bool startRace(RaceRun& run) {
    engine::Log::setQuiet(true);
    setenv("ALSOFT_DRIVERS", "null", 0);  // no sound card needed
    std::string tmpl = (std::filesystem::temp_directory_path() / "nitro-bench-race-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) return false;
    run.root = tmpl;
    engine::Paths::setDataDir(run.root + "/data");
    engine::SettingsStore::reopen();
    engine::Engine::reset();
    engine::Random::seed(7);
    content::registerAll();
    engine::Engine::addSystem(&run.driver);
    if (!engine::SceneManager::loadSceneNow("Game")) return false;
    Global::maxNpcCarNum = Global::MAX_NPCCAR_ON_SCENE;
    // Night, the heaviest of the three weathers: every car's headlight beams turn and fade.
    Game* g = Game::Instance();
    if (!g) return false;
    bool night = false;
    for (auto& w : g->weather)
        if (engine::Node* n = w.get()) {
            const bool on = n->name() == "Weather_Night";
            night = night || on;
            n->setActive(on);
        }
    return night;
}

void endRace(RaceRun& run) {
    engine::Engine::removeSystem(&run.driver);
    engine::Engine::reset();
    engine::SettingsStore::shutdown();
    std::error_code ec;
    if (!run.root.empty()) std::filesystem::remove_all(run.root, ec);
}

bool policeOnRoad() {
    Game* g = Game::Instance();
    return g && g->police && g->police->active();
}

void BM_RaceFrame(benchmark::State& state) {
    RaceRun run;
    if (!startRace(run)) {
        state.SkipWithError("the race scene did not load (or has no night weather)");
        endRace(run);
        return;
    }
    // Warm up until the distance keeps the limit at 15 and the police car has been on the road.
    bool policeSeen = false;
    int warmUp = 0;
    for (; warmUp < kMaxWarmUpFrames; ++warmUp) {
        if (warmUp >= kMinWarmUpFrames && policeSeen && Global::m_distance >= 2400.0f) break;
        engine::Engine::runFrame(kFrame);
        policeSeen = policeSeen || policeOnRoad();
    }
    Game* g = Game::Instance();
    if (!g || g->state() != Game::ST_RUN || Global::maxNpcCarNum != Global::MAX_NPCCAR_ON_SCENE || !policeSeen) {
        std::printf("after the warm-up: state %d, traffic limit %d, police car seen %d\n", g ? g->state() : -100,
                    Global::maxNpcCarNum, policeSeen ? 1 : 0);
        state.SkipWithError("the race is not running at the traffic limit after the warm-up");
        endRace(run);
        return;
    }

    std::vector<double> us;
    us.reserve(static_cast<size_t>(kMeasuredFrames) + 16);
    long carSum = 0;
    size_t carMax = 0;
    long policeFrames = 0;
    racebench::measuredFramesBegin();
    const uint64_t allocs0 = bench::allocationCount();
    long framesAllocating = 0;
    // Frames that saved the gold collected (at most one a second) apart from the others.
    std::vector<double> saveUs, otherUs;
    saveUs.reserve(static_cast<size_t>(kMeasuredFrames) / 20 + 16);
    otherUs.reserve(static_cast<size_t>(kMeasuredFrames) + 16);
    const engine::SettingsStore& store = engine::SettingsStore::instance();
    for (auto _ : state) {
        const uint64_t a0 = bench::allocationCount();
        const uint64_t saves0 = store.commits();
        const auto t0 = std::chrono::steady_clock::now();
        engine::Engine::runFrame(kFrame);
        const auto t1 = std::chrono::steady_clock::now();
        framesAllocating += bench::allocationCount() != a0 ? 1 : 0;
        us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
        (store.commits() != saves0 ? saveUs : otherUs).push_back(us.back());
        const size_t cars = game::Car::activeCars.size();
        carSum += static_cast<long>(cars);
        carMax = std::max(carMax, cars);
        policeFrames += policeOnRoad() ? 1 : 0;
    }
    const uint64_t allocs = bench::allocationCount() - allocs0;
    racebench::measuredFramesEnd();
    state.counters["warmup_frames"] = warmUp;
    state.counters["components"] = static_cast<double>(engine::World::componentCount());
    const bool stillRunning = Game::Instance() && Game::Instance()->state() == Game::ST_RUN;

    const double frames = static_cast<double>(us.size());
    std::sort(us.begin(), us.end());
    state.counters["us_median"] = us.empty() ? 0.0 : us[us.size() / 2];
    state.counters["us_p99"] = us.empty() ? 0.0 : us[std::min(us.size() - 1, us.size() * 99 / 100)];
    state.counters["allocs_per_frame"] = frames > 0 ? static_cast<double>(allocs) / frames : 0.0;
    state.counters["frames_allocating"] = static_cast<double>(framesAllocating);
    state.counters["cars_mean"] = frames > 0 ? static_cast<double>(carSum) / frames : 0.0;
    state.counters["cars_max"] = static_cast<double>(carMax);
    state.counters["police_share"] = frames > 0 ? static_cast<double>(policeFrames) / frames : 0.0;
    std::printf("race frame: median %.2f us, p99 %.2f us, %.3f allocations per frame (%llu in %.0f frames, "
                "%ld frames allocating); cars on the road: mean %.1f, max %zu; police car on the road in %.0f%% "
                "of frames (budgets: 20 us, 0 allocations)\n",
                state.counters["us_median"].value, state.counters["us_p99"].value,
                state.counters["allocs_per_frame"].value, static_cast<unsigned long long>(allocs), frames,
                framesAllocating, state.counters["cars_mean"].value, carMax,
                100.0 * state.counters["police_share"].value);
    std::sort(saveUs.begin(), saveUs.end());
    std::sort(otherUs.begin(), otherUs.end());
    state.counters["save_frames"] = static_cast<double>(saveUs.size());
    state.counters["save_frame_us_median"] = saveUs.empty() ? 0.0 : saveUs[saveUs.size() / 2];
    state.counters["save_frame_us_max"] = saveUs.empty() ? 0.0 : saveUs.back();
    state.counters["other_us_p99"] =
        otherUs.empty() ? 0.0 : otherUs[std::min(otherUs.size() - 1, otherUs.size() * 99 / 100)];
    std::printf("frames that saved the gold: %zu, median %.0f us, max %.0f us; the other frames: p99 %.2f us\n",
                saveUs.size(), state.counters["save_frame_us_median"].value, state.counters["save_frame_us_max"].value,
                state.counters["other_us_p99"].value);
    if (!stillRunning) state.SkipWithError("the race left the running state while measured");
    endRace(run);
}
BENCHMARK(BM_RaceFrame)->Iterations(kMeasuredFrames)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
