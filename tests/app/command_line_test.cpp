// The executable's command line and run modes, run as a player or a tool would run them.
#include <gtest/gtest.h>
#include "app/RunGame.h"
#include <nlohmann/json.hpp>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {
namespace fs = std::filesystem;

using apptest::readFile;
using apptest::Result;
using apptest::runGame;

// Runs the game executable with different options and checks its exit status, its printed text and
// the files it leaves. A test makes its own folder with tempDir, writes a script there if it needs
// one, and passes the paths on the command line to runGame, which returns the status with standard
// output and standard error joined. Traces and summaries are then read back as JSON, one object to
// a line. The folder is removed at the end of the test.
fs::path tempDir(const std::string& name) {
    fs::path d = fs::temp_directory_path() / ("nitro-cli-" + name + "-" + std::to_string(::getpid()));
    // A folder left by an earlier run with the same process id would make the checks for missing
    // files unreliable, so it is emptied first.
    fs::remove_all(d);
    fs::create_directories(d);
    return d;
}
}  // namespace

TEST(CommandLine, BadOptionsExitWithStatus2AndSayWhy) {
    struct Case { const char* args; const char* says; };
    // Each row pairs one command line with a part of its message. "1x" starts with a valid number,
    // so it shows that trailing characters are refused, and "nan" compares false with both 0.25
    // and 1, so it tests more than a plain range check.
    const Case cases[] = {
        {"--bogus", "unknown option \"--bogus\""},
        {"--frames", "--frames needs a value"},
        {"--frames -3", "--frames needs a whole number"},
        {"--seconds abc", "--seconds needs a number"},
        {"--seed 1x", "--seed needs a whole number"},
        {"--screenshot a.png", "needs --at-frame"},
        {"--at-frame 3", "--at-frame must follow --screenshot"},
        {"--screenshot a.png --at-frame 0", "--at-frame needs a frame number >= 1"},
        {"--render-scale 0.2", "--render-scale needs a share of the screen from 0.25 to 1"},
        {"--render-scale 1.5", "--render-scale needs a share"},
        {"--render-scale nan", "--render-scale needs a share"},
    };
    for (const auto& c : cases) {
        Result r = runGame(c.args);
        EXPECT_EQ(r.status, 2) << c.args;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << c.args << "\n" << r.out;
        EXPECT_NE(r.out.find("usage:"), std::string::npos) << c.args;
    }
}

TEST(CommandLine, MalformedScriptIsRefusedBeforeAnythingRuns) {
    const fs::path d = tempDir("script");
    std::ofstream(d / "bad.txt") << "10 tilt 0.2\n20 nitro maybe\n";
    Result r = runGame("--headless --frames 30 --data-dir " + (d / "data").string() + " --trace " +
                       (d / "t.jsonl").string() + " --script " + (d / "bad.txt").string());
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.out.find("bad.txt:2: nitro takes down or up"), std::string::npos) << r.out;
    // The run would create the trace, so its absence shows that the valid first line was not
    // played either.
    EXPECT_FALSE(fs::exists(d / "t.jsonl")) << "nothing ran";
    fs::remove_all(d);
}

TEST(CommandLine, AScriptThatCannotBeReadIsAnErrorNotAnEmptyScript) {
    const fs::path d = tempDir("script-unreadable");
    fs::create_directories(d / "folder");
    struct Case { std::string script; const char* says; };
    // The script path passes through a shell, so the empty one is written as two quotes. Without
    // them the argument would vanish and the option would have no value at all.
    const Case cases[] = {
        {(d / "folder").string(), "is a folder, not a script file"},
        {(d / "missing.txt").string(), "missing.txt: cannot be read"},
        // Opens fine, even for root, and every read of it fails.
        {"/proc/self/mem", "/proc/self/mem: cannot be read"},
        {"''", "--script needs a file"},
    };
    for (const auto& c : cases) {
        Result r = runGame("--headless --frames 30 --data-dir " + (d / "data").string() + " --trace " +
                           (d / "t.jsonl").string() + " --script " + c.script);
        EXPECT_EQ(r.status, 2) << c.script << "\n" << r.out;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << c.script << "\n" << r.out;
        EXPECT_FALSE(fs::exists(d / "t.jsonl")) << c.script << ": nothing ran";
    }
    fs::remove_all(d);
}

TEST(CommandLine, HeadlessRunWritesTraceAndSummary) {
    const fs::path d = tempDir("trace");
    Result r = runGame("--headless --frames 60 --seed 5 --summary --data-dir " + (d / "data").string() + " --trace " +
                       (d / "t.jsonl").string());
    ASSERT_EQ(r.status, 0) << r.out;
    std::istringstream lines(readFile(d / "t.jsonl"));
    int count = 0;
    for (std::string line; std::getline(lines, line);) {
        // With false as the last argument a malformed line gives a discarded value instead of an
        // exception, and is_object then fails with the line in the message.
        auto j = nlohmann::json::parse(line, nullptr, false);
        ASSERT_TRUE(j.is_object()) << line;
        // contains comes first because indexing a missing key of a non-const object would insert a
        // null.
        EXPECT_TRUE(j.contains("f") && j["f"].is_number_integer()) << line;
        EXPECT_TRUE(j.contains("ev") && j["ev"].is_string()) << line;
        ++count;
    }
    // With an empty or missing trace the loop body never runs, so the count proves that something
    // was checked.
    EXPECT_GT(count, 0);
    // The summary is the one line of standard output that is a JSON object with "frames".
    bool found = false;
    std::istringstream out(r.out);
    for (std::string line; std::getline(out, line);) {
        auto j = nlohmann::json::parse(line, nullptr, false);
        // r.out also holds log lines and error output; those do not parse as an object with
        // "frames" and are passed over.
        if (!j.is_object() || !j.contains("frames")) continue;
        found = true;
        EXPECT_EQ(j["frames"], 60);
        for (const char* k : {"scene", "state", "score", "distance", "gold", "savedGold", "time_ms", "lives", "crashes", "coins"})
            EXPECT_TRUE(j.contains(k)) << k;
    }
    EXPECT_TRUE(found) << r.out;
    fs::remove_all(d);
}

TEST(CommandLine, SameSeedAndScriptWriteTheSameTrace) {
    const fs::path d = tempDir("determinism");
    std::ofstream(d / "s.txt") << "30 tap 0.5 0.5\n60 tilt 0.3\n90 nitro down\n150 nitro up\n200 tilt -0.3\n";
    std::string traces[2];
    // Each run gets its own data folder. With a shared one the second run would start from what
    // the first had saved, and the traces could differ for that reason.
    for (int i = 0; i < 2; ++i) {
        const fs::path t = d / ("t" + std::to_string(i) + ".jsonl");
        // Twelve seconds are 360 frames at 30 a second, so the script's last line, at frame 200,
        // falls within the run.
        Result r = runGame("--headless --seconds 12 --seed 99 --data-dir " + (d / ("data" + std::to_string(i))).string() +
                           " --script " + (d / "s.txt").string() + " --trace " + t.string());
        ASSERT_EQ(r.status, 0) << r.out;
        traces[i] = readFile(t);
    }
    // readFile gives an empty string for a missing file, and two missing traces would compare
    // equal.
    EXPECT_FALSE(traces[0].empty());
    EXPECT_EQ(traces[0], traces[1]);
    fs::remove_all(d);
}

// The frame count of a run, read from its summary line; -1 without one.
static int summaryFrames(const std::string& out) {
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        auto j = nlohmann::json::parse(line, nullptr, false);
        // Returns at the first match, so a later line with "frames" would not count.
        if (j.is_object() && j.contains("frames")) return j["frames"].get<int>();
    }
    return -1;
}

TEST(CommandLine, AHeadlessScriptWithoutQuitStillEnds) {
    struct Case { const char* script; int frames; };
    // Without a quit the run lasts a minute, 60 s at 30 frames a second or 1800 frames, or up to
    // the last script line if that is later: 2400 in the second row. A quit at 90 overrides both.
    const Case cases[] = {
        {"30 tap 0.5 0.5\n", 1800},                    // a minute of frame time
        {"30 tap 0.5 0.5\n2400 key back\n", 2400},    // up to the script's last line
        {"30 tap 0.5 0.5\n90 quit\n", 90},            // a quit still ends it at once
    };
    const fs::path d = tempDir("script-end");
    for (const auto& c : cases) {
        std::ofstream(d / "s.txt") << c.script;
        // No --frames or --seconds is given, so the script alone decides where the run ends.
        Result r = runGame("--headless --seed 3 --summary --data-dir " + (d / "data").string() + " --script " + (d / "s.txt").string());
        EXPECT_EQ(r.status, 0) << c.script << r.out;
        EXPECT_EQ(summaryFrames(r.out), c.frames) << c.script;
    }
    fs::remove_all(d);
}

TEST(CommandLine, AScreenshotPastTheEndOfTheRunIsReported) {
    const fs::path d = tempDir("late-shot");
    // An --at-frame belongs to the --screenshot before it: frame 1 lies inside the ten-frame run
    // and frame 50 outside it.
    Result r = runGame("--headless --frames 10 --data-dir " + (d / "data").string() + " --screenshot " + (d / "early.png").string() +
                       " --at-frame 1 --screenshot " + (d / "late.png").string() + " --at-frame 50");
    // A screenshot that was not reached is reported in the output but leaves the exit status at 0.
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(fs::exists(d / "early.png")) << r.out;
    EXPECT_FALSE(fs::exists(d / "late.png"));
    EXPECT_NE(r.out.find("late.png was not written: the run stopped after 10 frames, before frame 50"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("early.png was not written"), std::string::npos) << r.out;
    fs::remove_all(d);
}
