// The game's own process, running in a window in real time, stopped with SIGSTOP in the middle of
// a race and continued a few seconds later with SIGCONT: the frame that spans the stop moves the
// race on by one bounded frame, the stopped time is not paid back, the frames after it are
// ordinary again (no spiral of long frames), and the distance over the gap is that of about a
// second of racing, not of the seconds the process stood still.
#include <gtest/gtest.h>
#include "app/RunGame.h"
#include "app/Replay.h"
#include "engine/core/FrameClock.h"
#include <nlohmann/json.hpp>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>


namespace {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr double kStopSeconds = 2.5;
constexpr int kStopAtRaceMs = 1000;  // stopped once the race has run a second
constexpr int kRunSeconds = 9;       // of game time: the countdown takes about five

std::vector<nlohmann::json> readTrace(const fs::path& p) {
    std::vector<nlohmann::json> out;
    std::ifstream f(p);
    for (std::string line; std::getline(f, line);) {
        nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
        if (!j.is_discarded()) out.push_back(std::move(j));
    }
    return out;
}

bool raceHasRun(const fs::path& trace, int ms) {
    for (const auto& j : readTrace(trace))
        if (j.value("ev", "") == "race" && j.value("time", 0) >= ms) return true;
    return false;
}

class StoppedProcess : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "nitro-stop-XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
    }
    void TearDown() override {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    // The game in a window (SDL's offscreen driver), autopilot racing, with its trace and the
    // replay that records every frame's length.
    void start() {
        std::vector<std::string> args = {NITRO_BINARY, "--autopilot", "--scene", "Game", "--seed", "5",
                                         "--seconds", std::to_string(kRunSeconds), "--trace", (dir / "trace.jsonl").string(),
                                         "--record", (dir / "run.nlr").string(), "--data-dir", (dir / "data").string()};
        apptest::SpawnCommand command(std::move(args));
        posix_spawn_file_actions_t io;
        posix_spawn_file_actions_init(&io);
        posix_spawn_file_actions_addopen(&io, 1, (dir / "out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&io, 1, 2);
        const int rc = posix_spawn(&pid, NITRO_BINARY, &io, nullptr, command.argv.data(), command.envp.data());
        posix_spawn_file_actions_destroy(&io);
        ASSERT_EQ(rc, 0);
        started = Clock::now();
    }
    // Waits at most `limit` for the game to end by itself; its exit status, -1 if it did not.
    int wait(std::chrono::seconds limit) {
        const Clock::time_point until = Clock::now() + limit;
        int status = 0;
        while (Clock::now() < until) {
            if (waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                ended = Clock::now();
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return -1;
    }
    std::string output() const {
        std::ifstream f(dir / "out.txt");
        return std::string(std::istreambuf_iterator<char>(f), {});
    }

    fs::path dir;
    pid_t pid = -1;
    Clock::time_point started, ended;
};

TEST_F(StoppedProcess, ResumesWithOneBoundedFrameAndNoJump) {
    start();
    const Clock::time_point giveUp = Clock::now() + std::chrono::seconds(30);
    while (!raceHasRun(dir / "trace.jsonl", kStopAtRaceMs) && Clock::now() < giveUp && waitpid(pid, nullptr, WNOHANG) == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (output().find("no window could be opened") != std::string::npos)
        GTEST_SKIP() << "the game could not open a window here (SDL offscreen driver, EGL, Mesa): it ran headless, "
                        "on a fixed frame time, so a stop cannot show";
    ASSERT_TRUE(raceHasRun(dir / "trace.jsonl", kStopAtRaceMs)) << output();
    ASSERT_EQ(kill(pid, SIGSTOP), 0);
    std::this_thread::sleep_for(std::chrono::duration<double>(kStopSeconds));
    ASSERT_EQ(kill(pid, SIGCONT), 0);
    ASSERT_EQ(wait(std::chrono::seconds(60)), 0) << output();
    const double wall = std::chrono::duration<double>(ended - started).count();

    // Said after the frame it spanned, so the trace gives it that frame's number.
    std::string error;
    const std::optional<app::ReplayFile> replay = app::loadReplay((dir / "run.nlr").string(), error);
    ASSERT_TRUE(replay) << error;
    const std::vector<nlohmann::json> trace = readTrace(dir / "trace.jsonl");

    // The frame that spans the stop is said once, with the real time it spanned.
    int stopFrame = 0;
    double stopReal = 0;
    for (const auto& j : trace) {
        if (j.value("ev", "") != "log") continue;
        const std::string msg = j.value("msg", "");
        double real = 0, moved = 0;
        if (std::sscanf(msg.c_str(), "frame clock: %lf s of real time since the last frame (stopped or stalled); the game moved on by %lf",
                        &real, &moved) != 2 ||
            real < kStopSeconds - 0.1)
            continue;
        EXPECT_EQ(stopFrame, 0) << "a second frame as long as the stop: " << msg;
        stopFrame = j.value("f", 0);
        stopReal = real;
        EXPECT_DOUBLE_EQ(moved, engine::FrameClock::seconds(engine::FrameClock::MAX_TICKS)) << msg;
    }
    ASSERT_GT(stopFrame, 0) << "no frame spanned the stop";
    EXPECT_LT(stopReal, kStopSeconds + 5.0);

    // It lasted the longest frame the clock gives (a quarter second), whatever the stop was.
    EXPECT_EQ(replay->ticksAt(stopFrame), engine::FrameClock::MAX_TICKS);
    // The frames after it are ordinary again: as long as the ones before the stop, not a run of
    // long frames paying the stop back or feeding on each other.
    const int n = 30;
    ASSERT_GT(stopFrame, n);
    ASSERT_GE(replay->summary.frames, stopFrame + n) << "the run ended too soon after the stop";
    int before = 0, after = 0, longAfter = 0, longBefore = 0;
    for (int i = 1; i <= n; ++i) {
        const int b = replay->ticksAt(stopFrame - i), a = replay->ticksAt(stopFrame + i);
        before += b;
        after += a;
        longBefore += b == engine::FrameClock::MAX_TICKS;
        longAfter += a == engine::FrameClock::MAX_TICKS;
    }
    EXPECT_LE(longAfter, longBefore + 1);
    EXPECT_LE(after, 2 * before + 15) << "ticks of the " << n << " frames after the stop, against " << before << " before";
    // The stop is not paid back: game time stayed behind real time by about the time stopped.
    int ticks = 0;
    for (int f = 1; f <= replay->summary.frames; ++f) ticks += replay->ticksAt(f);
    const double gameSeconds = engine::FrameClock::seconds(ticks);
    EXPECT_GE(wall - gameSeconds, kStopSeconds - 0.3) << "wall " << wall << " s, game " << gameSeconds << " s";

    // The race over the gap: the game second that holds the stop lasts a second and a quarter
    // at most, and its distance is that of an ordinary second plus at most one frame of a
    // quarter second counted whole. (Distance is counted from every fifth frame, that frame's
    // length times the speed, so on a steady clock it grows at a fifth of the road's pace; the
    // frame over the stop can be one of those.)
    constexpr double kRoadPerSpeed = 0.6;  // world units a second per unit of speed
    std::vector<const nlohmann::json*> race;
    for (const auto& j : trace)
        if (j.value("ev", "") == "race") race.push_back(&j);
    const auto gap = std::find_if(race.begin(), race.end(), [&](const nlohmann::json* j) { return j->value("f", 0) >= stopFrame; });
    ASSERT_NE(gap, race.end());
    ASSERT_NE(gap, race.begin());
    ASSERT_NE(gap + 1, race.end()) << "no second of racing after the stop";
    // The distance of each ordinary traced second against the speed over it.
    double fastest = 0;
    for (auto it = race.begin() + 1; it != race.end(); ++it) {
        const nlohmann::json &a = **(it - 1), &b = **it;
        const double seconds = (b.value("time", 0) - a.value("time", 0)) / 1000.0;
        const double speed = std::max(a.value("speed", 0.0), b.value("speed", 0.0));
        ASSERT_GT(seconds, 0.0);
        ASSERT_GT(speed, 0.0);
        if (it != gap) fastest = std::max(fastest, (b.value("distance", 0.0) - a.value("distance", 0.0)) / seconds / speed);
    }
    const nlohmann::json &a = **(gap - 1), &b = **gap;
    const double seconds = (b.value("time", 0) - a.value("time", 0)) / 1000.0;
    const double speed = std::max(a.value("speed", 0.0), b.value("speed", 0.0));
    const double distance = b.value("distance", 0.0) - a.value("distance", 0.0);
    EXPECT_LE(seconds, 1.0 + 0.25 + 0.1) << "game time over the stop";
    EXPECT_GT(distance, 0.0);
    EXPECT_LE(distance, fastest * speed * seconds + kRoadPerSpeed * speed * 0.25 * 1.05)
        << "the distance over the stop, at speed " << speed << ", against " << fastest * speed << " in an ordinary second";
}

}  // namespace
