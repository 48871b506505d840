// Replays: the input a run got from its devices, written down frame by frame and played back
// to the same input; files that are cut short or malformed are refused with their line; a run
// recorded and replayed ends the same, and one changed input line is found at its frame.
#include <gtest/gtest.h>
#include "app/Replay.h"
#include "app/RunGame.h"
#include "engine/core/Engine.h"
#include "engine/core/FrameClock.h"
#include "engine/core/Time.h"
#include "engine/core/Trace.h"
#include "engine/input/Devices.h"
#include "engine/input/Input.h"
#include "engine/platform/Screen.h"
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

namespace {
namespace fs = std::filesystem;
using engine::Devices;
using engine::Input;
using engine::Key;
using KC = Devices::KeyCode;

const char* kGoodHeader =
    "nitro-lanes replay 1\ngame 0.1\nseed 7\nscreen 540 960\nscene Splash\ncar 0\nowned 1\ngold 0\nsoundOff 0\n";
const char* kGoodFooter = "end\nframes 10\nscore null\ndistance null\ngold null\ncrashes null\nbest null\ntrace 0123456789abcdef\n";

// Each case spoils a good file in one place and expects the message to name that line, or the last
// line present when the file stops too early. A quit line is the exception: its message has the
// file's name but no line number.
TEST(ReplayFile, FaultsAreRefusedWithTheirFileAndLine) {
    struct Case {
        std::string text;
        const char* expect;
    };
    const std::string h = kGoodHeader, f = kGoodFooter;
    const Case cases[] = {
        {"", "r.nlr:1: the file is empty"},
        {"hello\n", "r.nlr:1: not a replay file"},
        {"nitro-lanes replay 2\n", "r.nlr:1: unknown replay format version 2 (this build reads version 1)"},
        {h.substr(0, h.find("car")), "r.nlr:5: the file ends in its header (truncated?)"},
        {h + "input\n5 tilt 0.1\n", "r.nlr:11: the file ends before its input's \"end\" line (truncated?)"},
        {h + "input\nend\nframes 10\nscore 5\n", "r.nlr:13: the footer has no distance line (truncated?)"},
        {h + "input\nend\nframes 10\nscore 5\ndistance 1.5\ngold 0\ncrashes 0\ntrace 0123456789abcdef\n",
         "r.nlr:17: the footer has no best line (truncated?)"},
        {h + "input\n" + f.substr(0, f.find("trace")), "r.nlr:17: the footer has no trace line (truncated?)"},
        {h + "car 4\ninput\n" + f, "r.nlr:10: car must be a whole number in 0..3, not \"4\""},
        {h + "owned 256\ninput\n" + f, "r.nlr:10: owned must be a whole number in 0..255"},
        {h + "gold -1\ninput\n" + f, "r.nlr:10: gold must be a whole number in 0..999999999"},
        {h + "soundOff 2\ninput\n" + f, "r.nlr:10: soundOff must be a whole number in 0..1"},
        {h + "screen 0 960\ninput\n" + f, "r.nlr:10: screen takes a width and a height"},
        {h + "seed x\ninput\n" + f, "r.nlr:10: seed must be a whole number >= 0"},
        {h + "name a\\qb\ninput\n" + f, "r.nlr:10: name: a backslash starts"},
        {h + "weather night\ninput\n" + f, "r.nlr:10: unknown header line \"weather\""},
        {"nitro-lanes replay 1\ngame 0.1\nscreen 540 960\nscene Splash\ncar 0\nowned 1\ngold 0\nsoundOff 0\ninput\n" + f,
         "r.nlr:9: the header has no seed line"},
        {h + "input\n5 tilt 0.1\n6 nitro maybe\n" + f, "r.nlr:12: nitro takes down or up"},
        {h + "input\n5 dt 0\n" + f, "r.nlr:11: dt takes the ticks of a frame, 1..15"},
        {h + "input\n5 dt 16\n" + f, "r.nlr:11: dt takes the ticks of a frame, 1..15"},
        {h + "input\n9 dt 3\n5 dt 2\n" + f, "r.nlr:12: dt lines must come in frame order"},
        {h + "input\n3 sync ABCD\n" + f, "r.nlr:11: sync takes up to 30 frame digests ending at its frame"},
        {h + "input\n30 sync AB?D\n" + f, "r.nlr:11: sync takes up to 30 frame digests"},
        {h + "input\n5 quit\n" + f, "r.nlr: a replay's input has no quit line"},
        {h + "input\nend\nframes 10\nscore high\n", "r.nlr:13: score must be a number or null, not \"high\""},
        {h + "input\nend\nframes 10\ntrace 12\n", "r.nlr:13: trace takes 16 lower-case hex digits"},
        {h + "input\n" + f + "more\n", "r.nlr:19: unknown footer line \"more\""},
    };
    for (const Case& c : cases) {
        std::string err;
        EXPECT_FALSE(app::parseReplay(c.text, "r.nlr", err)) << c.text;
        // rfind with position 0 matches only at the very start, so this is a prefix test and an
        // expected text may stop before the message does.
        EXPECT_EQ(err.rfind(c.expect, 0), 0u) << "got: " << err << "\nfor:\n" << c.text;
    }
    std::string err;
    // In a name \x20 stands for a space and \x23 for '#', so this one reads back as " Ann#" with
    // its leading space kept.
    auto ok = app::parseReplay(h + "firstOpen 0\nname \\x20Ann\\x23\ninput\n4 dt 3\n5 tilt 0.1 0.2\n30 sync ABCD\n" + f, "r.nlr", err);
    ASSERT_TRUE(ok) << err;
    EXPECT_EQ(ok->header.name.value_or("?"), " Ann#");
    EXPECT_EQ(ok->header.firstOpen, 0);
    // Frame 3 comes before the only dt line and gets the default; frame 4 gets the 3 ticks which
    // that line sets.
    EXPECT_EQ(ok->ticksAt(3), app::DEFAULT_TICKS);
    EXPECT_EQ(ok->ticksAt(4), 3);
    EXPECT_EQ(ok->script.events().size(), 2u);
    EXPECT_EQ(ok->summary.trace, 0x0123456789abcdefull);
}

TEST(FrameClock, FramesOnTimeLastTwoTicksAndLateOnesCatchUp) {
    struct Case {
        const char* what;
        std::vector<double> real;
        std::vector<int> ticks;
    };
    const Case cases[] = {
        {"on time", {1 / 30.0, 1 / 30.0, 1 / 30.0}, {2, 2, 2}},
        {"jitter is carried, not shown", {0.030, 0.037, 0.031, 0.036}, {2, 2, 2, 2}},
        {"a late frame takes a third tick, its rest carried", {0.050, 1 / 30.0, 0.045}, {3, 2, 3}},
        {"a burst of short frames still lasts a tick each", {0.002, 0.002, 0.002}, {1, 1, 1}},
        {"a stall is cut at a quarter second and not paid back", {1.0, 1 / 30.0}, {15, 2}},
    };
    for (const Case& c : cases) {
        // The clock carries time from frame to frame, so each case needs a new one.
        engine::FrameClock clock;
        std::vector<int> got;
        for (double r : c.real) got.push_back(clock.ticks(r));
        EXPECT_EQ(got, c.ticks) << c.what;
    }
    // An exact comparison of doubles on purpose: windowed and headless frames have to get the same
    // step to the last bit.
    EXPECT_EQ(engine::FrameClock::seconds(2), 1.0 / 30.0) << "as headless frames, exactly";
}

// Devices driven through a table of frames, recorded, then the file played back: the engine's
// input reads the same, frame by frame.
class RecordedDevices : public ::testing::Test {
protected:
    // What a game could read in one frame. The defaulted comparison takes the floats exactly, so a
    // value that lost digits on its way through the file counts as a difference.
    struct Seen {
        float tilt;
        bool nitro, nitroDown, back;
        glm::vec2 pointer;
        bool held, down, up;
        std::string typed;
        int screenW;
        bool operator==(const Seen&) const = default;
    };
    struct Feeder : engine::EngineSystem {
        std::function<void(int)> events;
        // Turned off for the playback, so that what is read then comes from the script and not
        // from the table of events.
        bool devices = true;
        void input() override {
            if (devices) {
                // The frame's events are handed over before the one update of that frame, so that
                // the update already has them.
                events(engine::Time::frameCount());
                Devices::update(engine::Time::unscaledDeltaTime());
            }
        }
    };
    // Engine, devices and screen are shared by the whole test program, so each test starts by
    // putting them back to a known state.
    void SetUp() override {
        engine::Engine::reset();
        Devices::reset();
        engine::Screen::setSize(540, 960);
        dir = fs::temp_directory_path() / ("nitro-replay-devices-" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override {
        // The feeder is a member of the fixture and the engine holds its address, so it is taken
        // out before the fixture is destroyed.
        engine::Engine::removeSystem(&feeder);
        engine::Engine::reset();
        Devices::reset();
        engine::Screen::setSize(540, 960);
        fs::remove_all(dir);
    }
    static Seen seen() {
        // The values are matched to Seen's fields by position, so their order here must follow the
        // order of the fields there.
        return {Input::tiltX(), Input::getKey(Key::Nitro), Input::getKeyDown(Key::Nitro), Input::getKeyDown(Key::Back),
                Input::pointerPosition(), Input::pointerHeld(), Input::pointerDown(), Input::pointerUp(),
                Input::typedText(), engine::Screen::width()};
    }
    // Runs `n` frames and keeps what the input read at each, in its update phase.
    std::vector<Seen> runFrames(int n, app::ReplayRecorder* rec) {
        std::vector<Seen> out;
        struct Probe : engine::InputObserver {
            std::vector<Seen>* out;
            app::ReplayRecorder* rec;
            void inputComplete() override {
                // The probe is set as the engine's observer in the recorder's place, so it has to
                // pass the call on; without this the recorder would not hear that a frame's input
                // is complete.
                if (rec) rec->inputComplete();
                out->push_back(seen());
            }
        } probe;
        probe.out = &out;
        probe.rec = rec;
        engine::Engine::setInputObserver(&probe);
        for (int i = 0; i < n; ++i) {
            // runFrame moves the count on, so the frame about to run is one past the current
            // count. The recorder must get the same number at the start and at the end of the
            // frame.
            const int frame = engine::Time::frameCount() + 1;
            if (rec) rec->frameStart(frame, app::DEFAULT_TICKS);
            engine::Engine::runFrame(1.0 / 30.0);
            if (rec) rec->frameEnd(frame);
        }
        // The probe lives on this function's stack, so the engine must not keep its address after
        // the return.
        engine::Engine::setInputObserver(nullptr);
        return out;
    }
    fs::path dir;
    Feeder feeder;
};

// Records 50 frames of device events, loads the file, plays it back with the devices silent and
// compares both runs frame by frame.
TEST_F(RecordedDevices, PlayBackAsTheGameReadThem) {
    // Keys held and tapped, a quick nitro press, a mouse drag at odd pixels that leaves the
    // window, a touch tap, text with spaces and '#', a window resize.
    feeder.events = [](int f) {
        switch (f) {
            case 3: Devices::keyEvent(KC::Right, true); break;
            case 9: Devices::keyEvent(KC::Right, false); break;
            case 12: Devices::keyEvent(KC::Space, true); break;
            case 20: Devices::keyEvent(KC::Space, false); break;
            // Pressed and released within one frame: the key is up again by the time the game
            // reads it, and the press still has to survive the recording.
            case 22: Devices::keyEvent(KC::Up, true); Devices::keyEvent(KC::Up, false); break;
            case 25: Devices::pointerButton(true, {133.0f, 401.5f}); break;
            case 26: Devices::pointerMoved({171.25f, 399.0f}); break;
            // Outside the 540 by 960 screen on both axes, with the button still held; the release
            // at frame 29 is outside too.
            case 27: Devices::pointerMoved({-40.0f, 1010.0f}); break;
            case 29: Devices::pointerButton(false, {-41.0f, 1011.0f}); break;
            case 31: Devices::pointerMoved({77.0f, 77.0f}); break;
            case 33: Devices::pointerButton(true, {539.0f, 1.0f}); Devices::pointerButton(false, {539.0f, 1.0f}); break;
            case 35:  // a click that may focus a text field, and text typed into it
                Devices::pointerButton(true, {300.0f, 300.0f});
                // A space, a '#' and a backslash are characters the file may have to write in an
                // escaped form, so the text has all three.
                Input::typeText(" a#b\\" + std::string(700, 'x'));  // longer than a line buffer
                break;
            case 36: Devices::keyEvent(KC::Escape, true); Devices::pointerButton(false, {300.0f, 300.0f}); break;
            case 37: Devices::keyEvent(KC::Escape, false); Devices::keyEvent(KC::A, true); break;
            case 38: engine::Screen::setSize(600, 1000); break;
            // Finer than a hundredth of g on purpose: the check after the recording wants the tilt
            // of all 50 frames in hundredths, these included.
            case 40: Devices::accelerometer(glm::vec3(-0.123456f * Devices::STANDARD_GRAVITY, 0, 9.0f)); break;
            case 45: Input::typeText("zz"); break;  // no text field could take it
            default: break;
        }
    };
    engine::Engine::addSystem(&feeder);
    app::ReplayRecorder rec;
    app::ReplayHeader h;
    h.game = "test";
    h.scene = "none";
    const std::string path = (dir / "d.nlr").string();
    ASSERT_TRUE(rec.begin(path, h));
    const std::vector<Seen> played = runFrames(50, &rec);
    app::ReplaySummary s;
    s.frames = 50;
    ASSERT_TRUE(rec.finish(s));

    // The keyboard's tilt steps by hundredths of g.
    for (const Seen& v : played) EXPECT_FLOAT_EQ(v.tilt, std::round(v.tilt * 100.0f) / 100.0f);

    std::string err;
    std::optional<app::ReplayFile> r = app::loadReplay(path, err);
    ASSERT_TRUE(r) << err;
    // Back to the state the recording began from. The script's events belong to frame numbers, so
    // the count has to start over for them to land on the same frames.
    engine::Engine::reset();
    Devices::reset();
    // Only the starting size is set here. The change to 600 by 1000 at frame 38 must come out of
    // the script, because Seen compares the width too.
    engine::Screen::setSize(r->header.screenW, r->header.screenH);
    feeder.devices = false;
    // The engine gets a pointer into r, so the loaded file has to stay alive while the frames are
    // played.
    engine::Engine::setScript(&r->script);
    std::vector<Seen> replayed = runFrames(50, nullptr);
    ASSERT_EQ(replayed.size(), played.size());
    ASSERT_EQ(played[44].typed, "zz");
    EXPECT_EQ(replayed[44].typed, "") << "text no field takes is not kept";
    // The one difference that is meant to be there has just been checked; evening it out lets the
    // loop below demand equality for all frames.
    replayed[44].typed = "zz";
    for (size_t i = 0; i < played.size(); ++i) {
        const Seen& a = played[i];
        const Seen& b = replayed[i];
        EXPECT_EQ(a, b) << "frame " << i + 1 << ": tilt " << a.tilt << "/" << b.tilt << " nitro " << a.nitro << "/" << b.nitro
                        << " pointer " << a.pointer.x << "," << a.pointer.y << "/" << b.pointer.x << "," << b.pointer.y
                        << " held " << a.held << "/" << b.held << " typed [" << a.typed << "]/[" << b.typed << "]";
    }
    // Steady frames write nothing: the file holds a line for each change only.
    std::ifstream in(path);
    // Counts the lines between "input" and "end". Sync lines are left out, as they hold digests of
    // frames and not changes of the input.
    int inputLines = 0;
    bool inInput = false;
    for (std::string l; std::getline(in, l);) {
        if (l == "input") inInput = true;
        else if (l == "end") inInput = false;
        else if (inInput && l.find(" sync ") == std::string::npos) ++inputLines;
    }
    EXPECT_LT(inputLines, 30);
}

// ---- The executable ---------------------------------------------------------------------------

using apptest::readFile;
using apptest::Result;
using apptest::runGame;

// These tests start the game as its own process and judge it by exit status and output: 0 for a
// good run, 2 for a file or command line it refuses, 3 for a replay that diverged.
class ReplayRun : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("nitro-replay-run-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

TEST_F(ReplayRun, AnAutopilotRaceReplaysVerifiedAndAChangedLineIsFoundAtItsFrame) {
    const fs::path rec = dir / "r.nlr";
    Result r = runGame("--headless --autopilot --seconds 300 --seed 11 --data-dir " + (dir / "data").string() +
                       " --record " + rec.string() + " --trace " + (dir / "t.jsonl").string());
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string text = readFile(rec);
    // 300 seconds at 30 frames a second make 9000. The newlines on both sides make the search
    // match a whole line and not the start of a longer number.
    ASSERT_NE(text.find("\nframes 9000\n"), std::string::npos);
    EXPECT_EQ(text.find("\nscore null\n"), std::string::npos) << "it ended in a race";

    // The footer's hash is the trace's, log lines aside.
    uint64_t h = engine::Trace::HASH_START;
    std::ifstream trace(dir / "t.jsonl");
    for (std::string l; std::getline(trace, l);) {
        // Log lines are not part of the recorded hash, so counting them here would give another
        // value.
        if (l.find("\"ev\":\"log\"") != std::string::npos) continue;
        // getline drops the newline, but the hash covers it, so it is put back before hashing.
        l += "\n";
        // Each line goes on from the hash of the lines before it, so their order matters as well
        // as their text.
        h = engine::Trace::hashBytes(h, l.data(), l.size());
    }
    EXPECT_NE(text.find("\ntrace " + app::hex16(h) + "\n"), std::string::npos);

    // No seed or other setting is given: the replay's header brings what the run started from.
    r = runGame("--headless --replay " + rec.string());
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("replay verified"), std::string::npos) << r.out;

    // One steering value changed in the middle of the race.
    std::istringstream in(text);
    std::string changed;
    int changedFrame = 0, tilts = 0;
    for (std::string l; std::getline(in, l);) {
        // changedFrame is also the flag that the change was made: once it is set, the test stops
        // short and later tilt lines are copied as they are. The line changed is the 60th tilt
        // line.
        if (!changedFrame && l.find(" tilt ") != std::string::npos && ++tilts == 60) {
            // stoi stops at the first space, so from "412 tilt 0.1 0.2" it takes the frame number
            // 412.
            changedFrame = std::stoi(l);
            // Swaps the first value and keeps the rest: "412 tilt 0.1 0.2" becomes "412 tilt 0.55
            // 0.2". A second value has to follow, because without a space after the first one find
            // gives npos and substr throws.
            l = std::to_string(changedFrame) + " tilt 0.55" + l.substr(l.find(' ', l.find(" tilt ") + 6));
        }
        changed += l + "\n";
    }
    ASSERT_GT(changedFrame, 300);
    // The unnamed stream is closed at the end of this statement, so the file is complete before
    // the game opens it.
    std::ofstream(dir / "changed.nlr") << changed;
    r = runGame("--headless --replay " + (dir / "changed.nlr").string());
    EXPECT_EQ(r.status, 3) << r.out;
    // The colon after the number keeps frame 41 from matching a message about frame 412.
    EXPECT_NE(r.out.find("replay diverged at frame " + std::to_string(changedFrame) + ":"), std::string::npos)
        << "changed at frame " << changedFrame << "\n" << r.out;
}

TEST_F(ReplayRun, BadFilesExitWith2AndAReplayNeverTouchesThePlayersStore) {
    // The player's own data folder, with gold saved.
    const fs::path home = dir / "xdg";
    // Points the default data folder into the test's own directory. No --data-dir is given below,
    // so these runs use the place a player's store would have.
    const std::string env = "XDG_DATA_HOME=" + home.string();
    Result r = runGame("--headless --frames 200 --seed 3 --record " + (dir / "ok.nlr").string(), env);
    ASSERT_EQ(r.status, 0) << r.out;
    const fs::path store = home / "nitro-lanes" / "settings.db";
    ASSERT_TRUE(fs::exists(store));
    const std::string before = readFile(store);

    std::string text = readFile(dir / "ok.nlr");
    // The first match is the header's line, as the footer, which has a gold line too, comes later.
    // The 8 characters replaced include both newlines.
    const size_t gold = text.find("\ngold 0\n");
    ASSERT_NE(gold, std::string::npos);
    text.replace(gold, 8, "\ngold 500\n");  // the replay starts from other savings
    std::ofstream(dir / "gold.nlr") << text;
    // Cuts just before "end" but keeps the newline in front of it, so the last input line is whole
    // and only the end line and the footer are gone.
    std::ofstream(dir / "cut.nlr") << text.substr(0, text.find("\nend\n") + 1);

    struct Case {
        std::string args;
        int status;
        std::string says;
    };
    const Case cases[] = {
        {"--headless --replay " + (dir / "gold.nlr").string(), 0, "replay verified"},
        {"--headless --replay " + (dir / "cut.nlr").string(), 2, "cut.nlr:"},
        {"--headless --replay " + (dir / "none.nlr").string(), 2, "none.nlr: cannot be read"},
        {"--headless --replay " + (dir / "ok.nlr").string() + " --autopilot", 2, "--replay takes no --autopilot"},
    };
    for (const Case& c : cases) {
        // Run with the same environment as the recording, so that a replay writing its 500 gold to
        // the player's store would change the file compared below.
        r = runGame(c.args, env);
        EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.out;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << c.args << "\n" << r.out;
    }
    EXPECT_EQ(readFile(store), before) << "the player's store is untouched";
    EXPECT_FALSE(fs::exists(home / "nitro-lanes" / "replays")) << "headless runs keep no replays of their own";
}

}  // namespace

namespace {

// Each step sets up a best.nlr, hands keepReplay a finished run and looks at which files are left.
// A tie keeps the older replay, and a best that cannot be read loses to any known score.
TEST(KeptReplays, LastIsTheNewestAndBestTheBestScoringRace) {
    const fs::path dir = fs::temp_directory_path() / ("nitro-kept-replays-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    auto replayWithBest = [](const std::string& best) {
        std::string f = kGoodFooter;
        // The 9 characters are the length of "best null". Only the score differs between two such
        // files, which is enough to tell them apart when they are compared.
        f.replace(f.find("best null"), 9, "best " + best);
        return std::string(kGoodHeader) + "input\n" + f;
    };
    struct Step {
        const char* what;
        std::string best;       // the new run's best race score ("null": no race finished... or none)
        std::string bestFile;   // best.nlr before, "" for none, "junk" for an unreadable one
        bool bestReplaced;
    };
    const Step steps[] = {
        {"the first race is the best so far", "100", "", true},
        {"a lower score leaves the best", "200", "500", false},
        {"an equal score leaves the best", "500", "500", false},
        {"a higher score replaces it", "900", "500", true},
        {"an unreadable best is replaced", "50", "junk", true},
        {"a run whose races scored nothing known keeps the best", "null", "500", false},
    };
    for (const Step& s : steps) {
        const std::string bestBefore = s.bestFile.empty() ? "" : s.bestFile == "junk" ? "junk\n" : replayWithBest(s.bestFile);
        // The step before may have left its own best.nlr, which would spoil a step that is meant
        // to start without one.
        fs::remove(dir / "best.nlr");
        if (!bestBefore.empty()) std::ofstream(dir / "best.nlr") << bestBefore;
        const std::string run = replayWithBest(s.best);
        std::ofstream(dir / "last.nlr.part") << run;
        app::ReplaySummary summary;
        // The new score is handed over in the summary as text, where "null" means that there is
        // none; the older score has to come from best.nlr itself.
        summary.best = s.best;
        app::keepReplay((dir / "last.nlr.part").string(), summary);
        EXPECT_FALSE(fs::exists(dir / "last.nlr.part")) << s.what;
        // last.nlr is not cleared between steps, so from the second step on this also shows that
        // an older one is overwritten.
        EXPECT_EQ(readFile(dir / "last.nlr"), run) << s.what;
        EXPECT_EQ(readFile(dir / "best.nlr"), s.bestReplaced ? run : bestBefore) << s.what;
    }
    fs::remove_all(dir);
}

}  // namespace

namespace {

// Only the recorder and the loader are at work here, with no engine frames: a list of frame
// lengths goes in and must come back unchanged from few lines.
TEST(RecordedFrameTimes, EveryFrameGetsBackItsTicksAndJitterGoesOnFewLines) {
    const fs::path dir = fs::temp_directory_path() / ("nitro-frame-times-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // Steady, one late frame, a jittery stretch (a busy machine), steady again, a stall.
    std::vector<int> ticks(400, app::DEFAULT_TICKS);
    // The list counts from 0 and frames from 1, so this is frame 11.
    ticks[10] = 3;
    // Multiples of 3 get 3 ticks, other multiples of 5 get 1 and the rest 2: from index 100 on
    // that is 1, 2, 3, 2, 2, 3. An index divisible by both, such as 105, gets 3.
    for (int f = 100; f < 220; ++f) ticks[static_cast<size_t>(f)] = f % 3 == 0 ? 3 : f % 5 == 0 ? 1 : 2;
    // 15 is the most a dt line accepts, the length of a stall after it has been cut.
    ticks[300] = 15;
    ticks[301] = 4;
    app::ReplayRecorder rec;
    app::ReplayHeader h;
    h.game = "test";
    h.scene = "none";
    const std::string path = (dir / "t.nlr").string();
    ASSERT_TRUE(rec.begin(path, h));
    for (size_t i = 0; i < ticks.size(); ++i) rec.frameStart(static_cast<int>(i) + 1, ticks[i]);
    app::ReplaySummary s;
    s.frames = static_cast<int>(ticks.size());
    ASSERT_TRUE(rec.finish(s));
    std::string err;
    std::optional<app::ReplayFile> r = app::loadReplay(path, err);
    ASSERT_TRUE(r) << err;
    // Asks for every frame, also those without a dt line of their own, whose length has to follow
    // from the lines before them or from the default.
    for (size_t i = 0; i < ticks.size(); ++i) ASSERT_EQ(r->ticksAt(static_cast<int>(i) + 1), ticks[i]) << "frame " << i + 1;
    int dtLines = 0;
    std::ifstream in(path);
    for (std::string l; std::getline(in, l);) dtLines += l.find(" dt ") != std::string::npos ? 1 : 0;
    // The jittery stretch changes its value in 12 of every 15 frames, so a line for each change
    // would come to nearly a hundred.
    EXPECT_LE(dtLines, 8) << "a run of changing frame times is one line a 60 frames";
    fs::remove_all(dir);
}

}  // namespace
