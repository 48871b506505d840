// Start-up of the game as a whole process: the game's own program (build/nitro-lanes of this
// build tree) is started as a player starts it, with no options but its data folder, and the
// time runs from the exec to the first frame of the splash presented on screen (the game writes
// one line to the pipe named by NITRO_FIRST_FRAME_FD once that frame is drawn and swapped), and
// on to the process's exit after three frames.
//
// "offscreen": SDL's offscreen video driver (EGL over Mesa's software rasterizer, no window
// system). "windowed": a real window on the display named by DISPLAY (skipped when none is set).
// Every measure is the median of 10 runs after one that is not counted (it also makes the data
// folder, so the counted runs find saved settings, as a player's second start does).
//
// Budgets: the first frame at most 150 ms offscreen and 200 ms in a window.
#include <benchmark/benchmark.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

constexpr int kRuns = 10;

struct Timing {
    double firstFrameMs = -1, exitMs = -1;
};

// One start of the game; false when it did not present a frame or did not end well.
bool startOnce(bool offscreen, const std::string& dataDir, Timing& t) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string kv = *e;
        if (kv.rfind("SDL_VIDEODRIVER=", 0) == 0 || kv.rfind("NITRO_FIRST_FRAME_FD=", 0) == 0 ||
            kv.rfind("ALSOFT_DRIVERS=", 0) == 0)
            continue;
        env.push_back(kv);
    }
    if (offscreen) env.push_back("SDL_VIDEODRIVER=offscreen");
    env.push_back("ALSOFT_DRIVERS=null");  // no sound card needed; the sound system starts all the same
    env.push_back("NITRO_FIRST_FRAME_FD=" + std::to_string(fds[1]));
    std::vector<char*> envp;
    for (auto& kv : env) envp.push_back(kv.data());
    envp.push_back(nullptr);
    std::vector<std::string> args{NITRO_GAME_BINARY, "--data-dir", dataDir, "--frames", "3"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const auto t0 = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, NITRO_GAME_BINARY, &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    char buf[32] = {};
    const ssize_t got = rc == 0 ? read(fds[0], buf, sizeof buf - 1) : -1;
    const auto t1 = std::chrono::steady_clock::now();
    close(fds[0]);
    int status = 0;
    if (rc == 0) waitpid(pid, &status, 0);
    const auto t2 = std::chrono::steady_clock::now();
    if (got <= 0 || std::strncmp(buf, "presented", 9) != 0) return false;
    t.firstFrameMs = std::chrono::duration<double, std::milli>(t1 - t0).count();
    t.exitMs = std::chrono::duration<double, std::milli>(t2 - t0).count();
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

void BM_StartToFirstFrame(benchmark::State& state, bool offscreen) {
    if (!offscreen && !std::getenv("DISPLAY")) {
        state.SkipWithError("no DISPLAY: run under a display (for example xvfb-run -a) for the windowed figure");
        return;
    }
    std::string dataDir = (std::filesystem::temp_directory_path() / "nitro-bench-start-XXXXXX").string();
    if (!mkdtemp(dataDir.data())) {
        state.SkipWithError("no temporary folder");
        return;
    }
    std::vector<double> first, exit;
    for (auto _ : state) {
        Timing t;
        if (!startOnce(offscreen, dataDir, t)) {  // the run not counted
            state.SkipWithError("the game did not present a frame");
            break;
        }
        for (int i = 0; i < kRuns; ++i) {
            if (!startOnce(offscreen, dataDir, t)) {
                state.SkipWithError("the game did not present a frame");
                break;
            }
            first.push_back(t.firstFrameMs);
            exit.push_back(t.exitMs);
        }
    }
    std::error_code ec;
    std::filesystem::remove_all(dataDir, ec);
    if (first.empty()) return;
    state.counters["median_ms"] = median(first);
    state.counters["min_ms"] = *std::min_element(first.begin(), first.end());
    state.counters["max_ms"] = *std::max_element(first.begin(), first.end());
    state.counters["to_exit_median_ms"] = median(exit);
}

}  // namespace

BENCHMARK_CAPTURE(BM_StartToFirstFrame, offscreen, true)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_StartToFirstFrame, windowed, false)->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
