// A race against the faults of a real desktop: the controller unplugged while racing, the
// process stopped for a minute (SIGSTOP, then SIGCONT) or a frame that took seconds, and no
// audio device at all.
#include "scenario/RaceFixture.h"
#include "engine/core/FrameClock.h"
#include "engine/core/Time.h"
#include "engine/input/Devices.h"
#include "engine/input/Input.h"
#include "engine/platform/Screen.h"
#include "engine/render/Canvas2D.h"
#include "engine/render/Display.h"
#include "engine/ui/UIRoot.h"
#include <SDL.h>
#include <cmath>
#include <array>
#include <cstdio>

namespace {
using engine::Devices;
using game::Game;

class MachineFaults : public racetest::RaceFixture {
protected:
    // Reads the devices in the input phase of every frame, as the window layer does.
    struct DeviceReader : engine::EngineSystem {
        void input() override { Devices::update(engine::Time::unscaledDeltaTime()); }
    };
    // Counts the fixed physics steps.
    struct StepCounter : engine::EngineSystem {
        int steps = 0;
        void physicsStep() override { ++steps; }
    };
    void SetUp() override {
        racetest::RaceFixture::SetUp();
        Devices::reset();
        engine::Engine::addSystem(&reader);
        engine::Engine::addSystem(&counter);
    }
    void TearDown() override {
        engine::Engine::removeSystem(&counter);
        engine::Engine::removeSystem(&reader);
        Devices::reset();
        racetest::RaceFixture::TearDown();
    }
    DeviceReader reader;
    StepCounter counter;
};

TEST_F(MachineFaults, AControllerUnpluggedMidRacePausesIt) {
    loadRace();
    Devices::padAdded();
    startRacing();
    frames(30);
    ASSERT_FALSE(game::Global::m_gamePause);
    EXPECT_EQ(notifyCount("PAUSE_GAME"), 0);
    Devices::padButton(Devices::PadButton::A, true);  // nitro held on the pad
    frames(2);
    ASSERT_TRUE(engine::Input::getKey(engine::Key::Nitro));

    Devices::padRemoved();
    frames(1);
    EXPECT_TRUE(game::Global::m_gamePause);
    EXPECT_EQ(notifyCount("PAUSE_GAME"), 1);
    EXPECT_FALSE(engine::Input::getKey(engine::Key::Nitro)) << "what the pad held is let go";
    frames(30);
    EXPECT_EQ(notifyCount("PAUSE_GAME"), 1) << "one pause for one unplug";

    // Without a controller plugged in, a removal reported again pauses nothing.
    game::Global::m_gamePause = false;
    Devices::padRemoved();
    frames(2);
    EXPECT_FALSE(game::Global::m_gamePause);
    EXPECT_EQ(notifyCount("PAUSE_GAME"), 1);
}

// A window's frame lasts the real time since the last one, in whole ticks, at most 0.25 s: a
// process stopped for a minute, or a frame that took seconds, moves the race by one long frame
// of at most eight physics steps, and the frames after it are ordinary again (no backlog paid).
TEST_F(MachineFaults, AFrameOfSecondsCatchesUpInABoundedStep) {
    struct Case { double realSeconds; int ticks; };
    const Case clock[] = {{1.0 / 30.0, 2}, {0.1, 6}, {0.25, 15}, {3.0, 15}, {60.0, 15}};
    for (const Case& c : clock) {
        engine::FrameClock fc;
        EXPECT_EQ(fc.ticks(c.realSeconds), c.ticks) << c.realSeconds;
        EXPECT_EQ(fc.ticks(1.0 / 30.0), 2) << "the next frame after " << c.realSeconds;
    }

    loadRace();
    startRacing();
    frames(60);
    ASSERT_EQ(state(), Game::ST_RUN);
    struct Frame { double seconds; int maxSteps; };
    const Frame frames_[] = {{1.0 / 30.0, 2}, {engine::FrameClock::seconds(engine::FrameClock::MAX_TICKS), 8}, {60.0, 8}};
    for (const Frame& f : frames_) {
        SCOPED_TRACE(f.seconds);
        frames(3);
        const float before = game::Global::m_distance;
        const float time = engine::Time::time();
        const float speed = Game::moveSpeed().z;
        counter.steps = 0;
        engine::Engine::runFrame(f.seconds);
        EXPECT_LE(counter.steps, f.maxSteps);
        EXPECT_GE(counter.steps, 1);
        const float dt = engine::Time::time() - time;
        EXPECT_LE(dt, 0.25f + 1e-4f) << "game time moves by one bounded frame";
        EXPECT_GT(dt, 0.0f);
        // The race moves with that frame: at most its speed over a quarter second (with room
        // for the speed to rise within the frame), never a minute's worth.
        EXPECT_LE(game::Global::m_distance - before, (speed + 50.0f) * 0.6f * 0.25f);
        // And the next ordinary frame takes one or two steps: the backlog is dropped.
        counter.steps = 0;
        engine::Engine::runFrame(1.0 / 30.0);
        EXPECT_LE(counter.steps, 2);
        EXPECT_EQ(state(), Game::ST_RUN);
    }
}

// Without any audio device the game is silent and plays on: a race runs to its end.
TEST(NoAudioDevice, TheGameRunsSilently) {
    const std::string dir = (std::filesystem::temp_directory_path() / ("nitro-noaudio-" + std::to_string(::getpid()))).string();
    const std::string cmd = std::string("SDL_VIDEODRIVER=offscreen ALSOFT_DRIVERS=no-such-device ") + NITRO_BINARY +
                            " --headless --autopilot --scene Game --seed 5 --frames 900 --summary --data-dir " + dir + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    std::array<char, 4096> buf;
    while (fgets(buf.data(), buf.size(), p)) out += buf.data();
    const int rc = pclose(p);
    std::filesystem::remove_all(dir);
    EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0) << out;
    EXPECT_NE(out.find("\"frames\":900"), std::string::npos) << out;
    EXPECT_NE(out.find("\"crashes\":"), std::string::npos) << out;
}

}  // namespace

// The window resized to 1 x 1, to 8K, and back, in the middle of a race: every frame is drawn,
// the interface scales with the window, and the race goes on.
namespace {
class WindowSizes : public racetest::RaceFixture {
protected:
    void SetUp() override {
        RaceFixture::SetUp();
        if (!engine::Display::open(engine::DisplayOptions{true, 540, 960, "window size test"}))
            GTEST_SKIP() << "no window could be opened (SDL offscreen driver, EGL, Mesa)";
        engine::Display::setRenderEveryFrame(true);
    }
    void TearDown() override {
        engine::Display::close();
        engine::Canvas2D::reset();
        RaceFixture::TearDown();
    }
};

TEST_F(WindowSizes, ARaceGoesOnAt1x1At8KAndBack) {
    loadRace();
    startRacing();
    SDL_Window* window = SDL_GL_GetCurrentWindow();
    ASSERT_NE(window, nullptr);
    const std::pair<int, int> sizes[] = {{1, 1}, {7680, 4320}, {4320, 7680}, {540, 960}};
    for (auto [w, h] : sizes) {
        SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
        SDL_SetWindowSize(window, w, h);
        const int drawnBefore = engine::Display::framesDrawn();
        const float distance = game::Global::m_distance;
        frames(5);
        EXPECT_EQ(engine::Screen::width(), w);
        EXPECT_EQ(engine::Screen::height(), h);
        EXPECT_EQ(engine::Display::framesDrawn(), drawnBefore + 5);
        const float scale = engine::UIRoot::scale();
        EXPECT_TRUE(std::isfinite(scale) && scale > 0.0f) << scale;
        EXPECT_EQ(state(), Game::ST_RUN);
        EXPECT_GT(game::Global::m_distance, distance) << "the race drives on";
    }
    // Back at the first size, the frame is the race's again: not one colour.
    std::vector<unsigned char> rgba;
    int w = 0, h = 0;
    ASSERT_TRUE(engine::Display::readPixels(w, h, rgba));
    EXPECT_EQ(w, 540);
    EXPECT_EQ(h, 960);
    int differing = 0;
    for (size_t i = 4; i + 3 < rgba.size(); i += 4 * 97)
        if (rgba[i] != rgba[0] || rgba[i + 1] != rgba[1] || rgba[i + 2] != rgba[2]) ++differing;
    EXPECT_GT(differing, 100);
}
}  // namespace
