// Allocations in the wasm heap per steady race frame, in the Node build of the game (the web
// build's measuring program; bench/web_figures.py runs it): the race scene "Game" at night at
// the traffic limit, driven into steady running as bench_race drives it (common/race_run.h),
// then 6,000 frames (200 s of race) run one by one through Engine::runFrame(1/30 s), counting
// every malloc, calloc, realloc and aligned allocation of the wasm heap
// (web/alloc_counter.cc).
//
// Prints one JSON line: "allocs" over the measured frames, "allocs_per_frame",
// "frames_allocating", "warmup_frames", whether the race was still running, and the first
// frames that allocated (frame number after the warm-up, count).
#include "common/alloc_counter.h"
#include "common/race_run.h"
#include "engine/core/Engine.h"
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

int main() {
    using namespace racebench;
    constexpr int kMeasuredFrames = 6000;
    constexpr double kFrame = 1.0 / 30.0;
    RaceRun run;
    if (!startRace(run, "Weather_Night")) {
        std::printf("{\"error\": \"the race scene did not load (or has no night weather)\"}\n");
        endRace(run);
        return 1;
    }
    const int warmUpFrames = warmUp();
    if (warmUpFrames < 0) {
        std::printf("{\"error\": \"the race is not running at the traffic limit after the warm-up\"}\n");
        endRace(run);
        return 1;
    }
    std::vector<std::pair<int, uint64_t>> allocating;
    allocating.reserve(kMeasuredFrames);
    const uint64_t allocs0 = bench::allocationCount();
    for (int i = 0; i < kMeasuredFrames; ++i) {
        const uint64_t a0 = bench::allocationCount();
        engine::Engine::runFrame(kFrame);
        const uint64_t a1 = bench::allocationCount();
        if (a1 != a0) allocating.emplace_back(i + 1, a1 - a0);
    }
    const uint64_t allocs = bench::allocationCount() - allocs0;
    const bool running = raceRunning();
    std::string first;
    for (size_t i = 0; i < allocating.size() && i < 24; ++i)
        first += (i ? ", " : "") + std::string("[") + std::to_string(allocating[i].first) + ", " +
                 std::to_string(allocating[i].second) + "]";
    std::printf("{\"frames\": %d, \"warmup_frames\": %d, \"allocs\": %llu, \"allocs_per_frame\": %.4f, "
                "\"frames_allocating\": %zu, \"still_running\": %s, \"allocating\": [%s]}\n",
                kMeasuredFrames, warmUpFrames, static_cast<unsigned long long>(allocs),
                static_cast<double>(allocs) / kMeasuredFrames, allocating.size(), running ? "true" : "false",
                first.c_str());
    endRace(run);
    return 0;
}
