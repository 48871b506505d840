// Cost of one race frame of game logic and physics, headless (no window, nothing drawn): the race
// scene "Game" driven through Engine::runFrame at 1/30 s, in steady running at the traffic limit.
//
// Budgets: at most 20 us per frame on one core, and 0 heap allocations per frame.
//
// The race is the game's own scene at night, kept in steady running at the traffic limit as
// common/race_run.h describes.
//
// Figures: "us_median" (median microseconds of one frame), "us_p99", "allocs_per_frame" (every
// malloc, calloc, realloc and operator new of the process, Bullet's and the libraries' included),
// "main_thread_allocs" (the part of them the game's thread made) and "frames_allocating" (frames
// with at least one allocation), the number of cars on the road
// (mean and max), the share of frames with the police car on it, and the live components.
// BM_RaceFramePaced: the same logic with a pause before each frame (0.5 ms, 8 ms), as a drawn
// run has its drawing between frames; "us_median" and "us_p99" of the logic alone.
#include <benchmark/benchmark.h>
#include "app/Replay.h"
#include "common/alloc_counter.h"
#include "common/race_run.h"
#include "content/Content.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "engine/core/Trace.h"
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
#include <thread>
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
using namespace racebench;

constexpr double kFrame = 1.0 / 30.0;

// The p-th percentile of sorted figures (p 50: the median); 0 for none.
double percentile(const std::vector<double>& sorted, int p) {
    if (sorted.empty()) return 0.0;
    return sorted[std::min(sorted.size() - 1, sorted.size() * static_cast<size_t>(p) / 100)];
}
constexpr int kMeasuredFrames = 6000;  // 200 s of race

// With the argument 1 the measured frames are recorded for a replay, as every windowed race is:
// the input goes into a replay file, the trace into the replay's hash (no trace file).
struct Recording {
    app::ReplayRecorder recorder;
    std::string path;
    bool begin(const std::string& root) {
        path = root + "/race.nlr";
        engine::Trace::setHashing(true);
        if (!recorder.begin(path, app::headerFromStore(7, "Game"))) return false;
        engine::Engine::setInputObserver(&recorder);
        return true;
    }
    void frame() {
        const int f = engine::Time::frameCount() + 1;
        recorder.frameStart(f, app::DEFAULT_TICKS);
        engine::Engine::runFrame(kFrame);
        recorder.frameEnd(f);
    }
    void end(int frames) {
        if (!recorder.active()) return;
        engine::Engine::setInputObserver(nullptr);
        recorder.finish(app::currentSummary(engine::Time::frameCount()));
        engine::Trace::setHashing(false);
        std::error_code ec;
        std::printf("replay of the measured frames: %ju bytes for %d frames\n",
                    static_cast<uintmax_t>(std::filesystem::file_size(path, ec)), frames);
    }
};

void BM_RaceFrame(benchmark::State& state) {
    RaceRun run;
    Recording rec;
    const bool record = state.range(0) != 0;
    if (!startRace(run, "Weather_Night")) {
        state.SkipWithError("the race scene did not load (or has no night weather)");
        endRace(run);
        return;
    }
    const int warmUpFrames = warmUp();
    if (warmUpFrames < 0) {
        state.SkipWithError("the race is not running at the traffic limit after the warm-up");
        endRace(run);
        return;
    }
    if (record && !rec.begin(run.root)) {
        state.SkipWithError("the replay file could not be written");
        endRace(run);
        return;
    }

    std::vector<double> us;
    us.reserve(static_cast<size_t>(kMeasuredFrames) + 16);
    long carSum = 0;
    size_t carMax = 0;
    long policeFrames = 0;
    // Frames that saved the gold collected (at most one a second) apart from the others.
    std::vector<double> saveUs, otherUs;
    saveUs.reserve(static_cast<size_t>(kMeasuredFrames) / 20 + 16);
    otherUs.reserve(static_cast<size_t>(kMeasuredFrames) + 16);
    const engine::SettingsStore& store = engine::SettingsStore::instance();
    // The benchmark's own lists are made before the count starts: it counts the game's allocations.
    racebench::measuredFramesBegin();
    const uint64_t allocs0 = bench::allocationCount();
    const uint64_t threadAllocs0 = bench::threadAllocationCount();
    long framesAllocating = 0;
    for (auto _ : state) {
        const uint64_t a0 = bench::allocationCount();
        const uint64_t saves0 = store.commits();
        const auto t0 = std::chrono::steady_clock::now();
        if (record) rec.frame();
        else engine::Engine::runFrame(kFrame);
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
    const uint64_t threadAllocs = bench::threadAllocationCount() - threadAllocs0;
    racebench::measuredFramesEnd();
    rec.end(static_cast<int>(us.size()));
    state.counters["warmup_frames"] = warmUpFrames;
    state.counters["components"] = static_cast<double>(engine::World::componentCount());
    const bool stillRunning = raceRunning();

    const double frames = static_cast<double>(us.size());
    std::sort(us.begin(), us.end());
    state.counters["us_median"] = percentile(us, 50);
    state.counters["us_p99"] = percentile(us, 99);
    state.counters["allocs_per_frame"] = frames > 0 ? static_cast<double>(allocs) / frames : 0.0;
    state.counters["main_thread_allocs"] = static_cast<double>(threadAllocs);
    state.counters["frames_allocating"] = static_cast<double>(framesAllocating);
    state.counters["cars_mean"] = frames > 0 ? static_cast<double>(carSum) / frames : 0.0;
    state.counters["cars_max"] = static_cast<double>(carMax);
    state.counters["police_share"] = frames > 0 ? static_cast<double>(policeFrames) / frames : 0.0;
    std::printf("%srace frame: median %.2f us, p99 %.2f us, %.3f allocations per frame (%llu in %.0f frames, "
                "%ld frames allocating); cars on the road: mean %.1f, max %zu; police car on the road in %.0f%% "
                "of frames (budgets: 20 us, 0 allocations)\n",
                record ? "recorded " : "", state.counters["us_median"].value, state.counters["us_p99"].value,
                state.counters["allocs_per_frame"].value, static_cast<unsigned long long>(allocs), frames,
                framesAllocating, state.counters["cars_mean"].value, carMax,
                100.0 * state.counters["police_share"].value);
    std::sort(saveUs.begin(), saveUs.end());
    std::sort(otherUs.begin(), otherUs.end());
    state.counters["save_frames"] = static_cast<double>(saveUs.size());
    state.counters["save_frame_us_median"] = percentile(saveUs, 50);
    state.counters["save_frame_us_max"] = saveUs.empty() ? 0.0 : saveUs.back();
    state.counters["other_us_p99"] = percentile(otherUs, 99);
    std::printf("frames that saved the gold: %zu, median %.0f us, max %.0f us; the other frames: p99 %.2f us\n",
                saveUs.size(), state.counters["save_frame_us_median"].value, state.counters["save_frame_us_max"].value,
                state.counters["other_us_p99"].value);
    if (!stillRunning) state.SkipWithError("the race left the running state while measured");
    endRace(run);
}
BENCHMARK(BM_RaceFrame)->Arg(0)->Arg(1)->Iterations(kMeasuredFrames)->Unit(benchmark::kMicrosecond);

// The same frames at a display's pace: the thread sleeps the argument's microseconds before each
// frame, as a drawn run's game thread waits between its frames, and only the logic is timed. On a
// machine whose idle cores lose their caches this is the headless figure to hold a drawn run's
// logic against.
void BM_RaceFramePaced(benchmark::State& state) {
    RaceRun run;
    if (!startRace(run, "Weather_Night") || warmUp() < 0) {
        state.SkipWithError("the race scene did not reach steady running at the traffic limit");
        endRace(run);
        return;
    }
    const auto pause = std::chrono::microseconds(state.range(0));
    std::vector<double> us;
    us.reserve(static_cast<size_t>(state.max_iterations));
    for (auto _ : state) {
        std::this_thread::sleep_for(pause);
        const auto t0 = std::chrono::steady_clock::now();
        engine::Engine::runFrame(kFrame);
        const auto t1 = std::chrono::steady_clock::now();
        us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    }
    std::sort(us.begin(), us.end());
    state.counters["us_median"] = percentile(us, 50);
    state.counters["us_p99"] = percentile(us, 99);
    std::printf("race frame after a %.1f ms pause: median %.2f us, p99 %.2f us\n", state.range(0) / 1000.0,
                state.counters["us_median"].value, state.counters["us_p99"].value);
    if (!raceRunning()) state.SkipWithError("the race left the running state while measured");
    endRace(run);
}
BENCHMARK(BM_RaceFramePaced)->Arg(500)->Arg(8000)->Iterations(1200)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
