// Cost of drawing the game's own scenes through the software rasterizer (offscreen EGL over
// Mesa), and the memory of a drawn race.
//
// Each figure comes from a child process of this program that loads a real scene made by the
// content, at one size of the drawing surface:
//  - "race-day" and "race-night": the race scene "Game" in that weather, driven into steady
//    running at the traffic limit (common/race_run.h) with nitro held, so the flames, the
//    speed lines and the nitro camera are on; at night every car's headlight beams are drawn;
//  - "menu": the menu scene "MainMenu" on its main screen;
//  - "showroom": the same scene on car selection, the turntable with the chosen car in view.
// The child runs the frames' game logic undrawn, then times the drawing of each frame alone
// (Display::renderNow, which waits for the rasterizer): median and 95th percentile in ms, the
// draw calls of a frame, the CPU time of the whole process per frame (every thread, the
// rasterizer's included, logic and drawing), and the allocations made while drawing (every
// malloc, calloc, realloc and operator new of the process, common/alloc_counter.h).
//
// The memory figure: a child plays the race scene with the game's autopilot for 60 s (or
// --race-memory-child SECONDS), drawing every frame offscreen at 540 x 960, and samples its
// resident memory every 10 s of race: peak resident set, the steady figure (the largest
// resident set of the second half of the run), how much of it is the GL driver's code (Mesa's
// rasterizer and the LLVM it compiles shaders with), the heap in use, and the rasterizer's
// threads.
//
// Budgets: a race frame drawn in at most 8 ms at 540 x 960 and 14 ms at 1080 x 1920, a menu frame
// in no more than a race frame; at most 120 MB resident in a drawn race, flat over time.
#include <benchmark/benchmark.h>
#include "app/Autopilot.h"
#include "common/alloc_counter.h"
#include "common/race_run.h"
#include "content/Content.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/platform/Paths.h"
#include "engine/platform/SettingsStore.h"
#include "engine/render/Display.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"
#include "game/world/Car.h"
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_START_INSTRUMENTATION
#define CALLGRIND_STOP_INSTRUMENTATION
#endif

extern char** environ;

namespace {

using namespace engine;

constexpr double kFrame = 1.0 / 30.0;
constexpr int kMeasuredFrames = 300;  // 10 s of play, unless the child is told otherwise

struct Size {
    int w, h;
};
constexpr Size kSizes[] = {{540, 960}, {720, 1280}, {1080, 1920}};
const char* const kScenes[] = {"race-day", "race-night", "menu", "showroom"};

void useSourceAssets() {
    const std::string source = __FILE__;
    Paths::setAssetsDir(source.substr(0, source.find_last_of('/')) + "/../assets");
}

double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

// ---- The drawing child --------------------------------------------------------------------

struct MenuRun {
    std::string root;
};

bool startMenu(MenuRun& run, bool showroom) {
    Log::setQuiet(true);
    setenv("ALSOFT_DRIVERS", "null", 0);
    std::string tmpl = (std::filesystem::temp_directory_path() / "nitro-bench-menu-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) return false;
    run.root = tmpl;
    Paths::setDataDir(run.root + "/data");
    SettingsStore::reopen();
    Engine::reset();
    Random::seed(7);
    content::registerAll();
    if (!SceneManager::loadSceneNow("MainMenu")) return false;
    for (int f = 0; f < 90; ++f) Engine::runFrame(kFrame);  // the screen's entry tweens
    if (showroom) {
        Input::queueControlAction({ControlAction::Kind::Click, "play"});
        for (int f = 0; f < 90; ++f) Engine::runFrame(kFrame);
        if (!Node::findPath("/UIRoot/Camera/Anchor/MainUI/SelectCarDlg")) return false;
    }
    return true;
}

// Loads the scene, warms it up undrawn, then draws `frames` frames; prints one line:
// "render MEDIAN P95 DRAWCALLS CPU_MS ALLOCS LOGIC_US NITRO_SHARE CARS_MEAN THREADS".
// Under callgrind (--instr-atstart=no) only the drawing of the measured frames is counted.
int renderChild(const std::string& scene, int w, int h, const char* png, float renderScale, int frames = kMeasuredFrames) {
    useSourceAssets();
    Log::setQuiet(true);
    if (!Display::open(DisplayOptions{false, w, h, "bench"})) return 3;
    Display::setRenderScale(renderScale);
    const bool race = scene.rfind("race-", 0) == 0;
    racebench::RaceRun raceRun;
    MenuRun menuRun;
    Display::setRenderEveryFrame(false);
    if (race) {
        raceRun.driver.nitro = racebench::Nitro::Always;
        if (!racebench::startRace(raceRun, scene == "race-day" ? "Weather_Day" : "Weather_Night")) return 4;
        if (racebench::warmUp() < 0) return 5;
    } else if (!startMenu(menuRun, scene == "showroom")) {
        return 4;
    }
    for (int i = 0; i < 10; ++i) Display::renderNow();  // shaders compiled, buffers and glyphs made
    if (png) {
        int pw = 0, ph = 0;
        std::vector<unsigned char> px;
        return Display::readPixels(pw, ph, px) && Display::writePng(png, pw, ph, px) ? 0 : 1;
    }
    std::vector<double> ms, logicUs;
    ms.reserve(static_cast<size_t>(frames));
    logicUs.reserve(static_cast<size_t>(frames));
    uint64_t allocs = 0;
    long drawCalls = 0, nitroFrames = 0, cars = 0;
    const double cpu0 = cpuSeconds();
    for (int f = 0; f < frames; ++f) {
        const auto l0 = std::chrono::steady_clock::now();
        Engine::runFrame(kFrame);
        const uint64_t a0 = bench::allocationCount();
        const auto t0 = std::chrono::steady_clock::now();
        CALLGRIND_START_INSTRUMENTATION;
        Display::renderNow();
        CALLGRIND_STOP_INSTRUMENTATION;
        const auto t1 = std::chrono::steady_clock::now();
        allocs += bench::allocationCount() - a0;
        ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        logicUs.push_back(std::chrono::duration<double, std::micro>(t0 - l0).count());
        drawCalls += Display::drawCalls();
        nitroFrames += racebench::nitroOn() ? 1 : 0;
        cars += static_cast<long>(game::Car::activeCars.size());
    }
    const double cpuMs = (cpuSeconds() - cpu0) * 1000.0 / frames;
    if (race && !racebench::raceRunning()) return 6;
    std::sort(ms.begin(), ms.end());
    std::sort(logicUs.begin(), logicUs.end());
    int threads = 0;
    if (DIR* d = opendir("/proc/self/task")) {
        while (dirent* e = readdir(d)) threads += e->d_name[0] != '.' ? 1 : 0;
        closedir(d);
    }
    std::printf("render %.3f %.3f %.1f %.3f %.4f %.2f %.3f %.2f %d\n", ms[ms.size() / 2], ms[ms.size() * 95 / 100],
                static_cast<double>(drawCalls) / frames, cpuMs, static_cast<double>(allocs) / frames,
                logicUs[logicUs.size() / 2], static_cast<double>(nitroFrames) / frames, static_cast<double>(cars) / frames,
                threads);
    std::fflush(stdout);
    std::error_code ec;
    if (!raceRun.root.empty()) std::filesystem::remove_all(raceRun.root, ec);
    if (!menuRun.root.empty()) std::filesystem::remove_all(menuRun.root, ec);
    std::_Exit(0);  // the measure ends here; teardown is not part of it
}

// ---- Memory of a drawn race -----------------------------------------------------------------

// Resident figures of this process, in MB: current resident set, the resident code and data of
// the GL driver, and the heap in use (ours and the libraries').
struct MemoryFigures {
    double peakRss = 0, rss = 0, driver = 0, heap = 0;
};

MemoryFigures readMemory() {
    MemoryFigures m;
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        std::istringstream in(line);
        std::string key;
        double kb = 0;
        in >> key >> kb;
        if (key == "VmHWM:") m.peakRss = kb / 1024.0;
        else if (key == "VmRSS:") m.rss = kb / 1024.0;
    }
    std::ifstream smaps("/proc/self/smaps");
    bool driver = false;
    for (std::string line; std::getline(smaps, line);) {
        if (!line.empty() && std::isxdigit(static_cast<unsigned char>(line[0])) && line.find('-') < 17) {
            driver = line.find("libLLVM") != std::string::npos || line.find("/dri/") != std::string::npos ||
                     line.find("libgallium") != std::string::npos;
            continue;
        }
        std::istringstream in(line);
        std::string key;
        double kb = 0;
        in >> key >> kb;
        if (key == "Rss:" && driver) m.driver += kb / 1024.0;
    }
    const struct mallinfo2 mi = mallinfo2();
    m.heap = static_cast<double>(mi.uordblks + mi.hblkhd) / (1024.0 * 1024.0);
    return m;
}

// The game's race scene, driven by the autopilot, drawn every frame at 540 x 960. Prints a line
// "rss T MB HEAP_MB DRIVER_MB" every 10 s of race, then "memory PEAK STEADY DRIVER HEAP FRAMES
// THREADS".
int raceMemoryChild(int seconds) {
    setenv("ALSOFT_DRIVERS", "null", 1);
    Log::setQuiet(true);
    useSourceAssets();
    char dataDir[] = "/tmp/nitro-bench-XXXXXX";
    if (!mkdtemp(dataDir)) return 4;
    Paths::setDataDir(dataDir);
    Random::seed(7);
    Time::reset();
    content::registerAll();
    app::Autopilot pilot;
    Engine::addSystem(&pilot);
    SceneManager::loadSceneNow("Game");
    if (!Display::open(DisplayOptions{false, 540, 960, "bench"})) return 3;
    const int frames = seconds * 30;
    double steady = 0;
    for (int f = 1; f <= frames; ++f) {
        Engine::runFrame(kFrame);
        if (f % 300 == 0) {
            const MemoryFigures m = readMemory();
            std::printf("rss %d %.1f %.1f %.1f\n", f / 30, m.rss, m.heap, m.driver);
            std::fflush(stdout);
            if (f * 2 >= frames) steady = std::max(steady, m.rss);
        }
    }
    const MemoryFigures m = readMemory();
    int threads = 0;
    if (DIR* d = opendir("/proc/self/task")) {
        while (dirent* e = readdir(d)) threads += e->d_name[0] != '.' ? 1 : 0;
        closedir(d);
    }
    std::printf("memory %.2f %.2f %.2f %.2f %d %d\n", m.peakRss, steady, m.driver, m.heap, Display::framesDrawn(),
                threads);
    std::fflush(stdout);
    std::error_code ec;
    std::filesystem::remove_all(dataDir, ec);
    std::_Exit(0);
}

// ---- The parent: one child per figure -------------------------------------------------------

// Runs a child of this program with these arguments and returns what it printed.
bool runChild(const std::vector<std::string>& args, std::string& out) {
    char self[4096] = {};
    const ssize_t len = readlink("/proc/self/exe", self, sizeof self - 1);
    if (len <= 0) return false;
    int fds[2];
    if (pipe(fds) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::vector<std::string> argStore{"bench_render"};
    argStore.insert(argStore.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argStore) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, self, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    char buf[512];
    for (ssize_t got; rc == 0 && (got = read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(got));
    close(fds[0]);
    int status = 0;
    if (rc == 0) waitpid(pid, &status, 0);
    return rc == 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_Render(benchmark::State& state, const std::string& scene, Size size) {
    for (auto _ : state) {
        std::string out;
        if (!runChild({"--render-child", scene, std::to_string(size.w), std::to_string(size.h)}, out)) {
            state.SkipWithError("the drawing child failed");
            return;
        }
        std::istringstream in(out);
        std::string word;
        double median = 0, p95 = 0, calls = 0, cpu = 0, allocs = 0, logic = 0, nitro = 0, cars = 0;
        int threads = 0;
        in >> word >> median >> p95 >> calls >> cpu >> allocs >> logic >> nitro >> cars >> threads;
        if (word != "render") {
            state.SkipWithError("the drawing child printed no figures");
            return;
        }
        state.counters["median_ms"] = median;
        state.counters["p95_ms"] = p95;
        state.counters["draw_calls"] = calls;
        state.counters["cpu_ms_per_frame"] = cpu;
        state.counters["allocs_per_frame"] = allocs;
        state.counters["logic_us"] = logic;
        if (scene.rfind("race-", 0) == 0) {
            state.counters["nitro_share"] = nitro;
            state.counters["cars_mean"] = cars;
        }
        state.counters["threads"] = threads;
    }
}

void BM_RaceMemory(benchmark::State& state) {
    for (auto _ : state) {
        std::string out;
        if (!runChild({"--race-memory-child", "60"}, out)) {
            state.SkipWithError("the race child failed");
            return;
        }
        const size_t at = out.find("memory ");
        std::istringstream in(at == std::string::npos ? std::string() : out.substr(at));
        std::string word;
        double peak = 0, steady = 0, driver = 0, heap = 0;
        int drawn = 0, threads = 0;
        in >> word >> peak >> steady >> driver >> heap >> drawn >> threads;
        if (word != "memory" || drawn <= 0) {
            state.SkipWithError("the race child drew nothing");
            return;
        }
        state.counters["peak_rss_mb"] = peak;
        state.counters["steady_rss_mb"] = steady;
        state.counters["gl_driver_code_mb"] = driver;
        state.counters["heap_mb"] = heap;
        state.counters["frames_drawn"] = drawn;
        state.counters["threads"] = threads;
    }
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        // --render-child SCENE W H [SCALE [FRAMES]]: SCALE is the render scale (1, full size, by
        // default), FRAMES the frames measured (300 by default).
        if (std::strcmp(argv[i], "--render-child") == 0 && i + 3 < argc)
            return renderChild(argv[i + 1], std::atoi(argv[i + 2]), std::atoi(argv[i + 3]), nullptr,
                               i + 4 < argc ? static_cast<float>(std::atof(argv[i + 4])) : 1.0f,
                               i + 5 < argc ? std::max(1, std::atoi(argv[i + 5])) : kMeasuredFrames);
        if (std::strcmp(argv[i], "--race-memory-child") == 0)
            return raceMemoryChild(i + 1 < argc ? std::max(10, std::atoi(argv[i + 1])) : 60);
        // --scene-png SCENE W H FILE: the measured frame of that scene, to see what is drawn.
        if (std::strcmp(argv[i], "--scene-png") == 0 && i + 4 < argc)
            return renderChild(argv[i + 1], std::atoi(argv[i + 2]), std::atoi(argv[i + 3]), argv[i + 4], 1.0f);
    }
    for (const char* scene : kScenes)
        for (const Size& s : kSizes)
            benchmark::RegisterBenchmark(
                (std::string("BM_Render/") + scene + "/" + std::to_string(s.w) + "x" + std::to_string(s.h)).c_str(),
                [scene, s](benchmark::State& st) { BM_Render(st, scene, s); })
                ->Unit(benchmark::kMillisecond)
                ->Iterations(1);
    benchmark::RegisterBenchmark("BM_RaceMemory", BM_RaceMemory)->Unit(benchmark::kMillisecond)->Iterations(1);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
