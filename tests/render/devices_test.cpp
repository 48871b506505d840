// Keyboard, pointer, game controller and accelerometer mapped onto the engine's input state.
#include <gtest/gtest.h>
#include "engine/core/Engine.h"
#include "engine/input/Devices.h"
#include "engine/input/Input.h"

using namespace engine;
using KC = Devices::KeyCode;

namespace {

// Feeds made-up device events into Devices and checks what Input reports after a frame has run. A
// test queues key, pointer, pad or sensor events, calls frame(), then reads tilt, keys and pointer
// back from Input; nothing is expected to show before that call. Both classes are used through
// static calls, so state would carry over between tests if the fixture did not reset it. Ramps are
// counted in frames of 1/30 s, so the loop counts below depend on this step.
constexpr float kDt = 1.0f / 30.0f;

class DevicesTest : public ::testing::Test {
protected:
    void SetUp() override { Devices::reset(); }
    void TearDown() override {
        Devices::reset();
        Engine::reset();
    }
    // One frame of the input phase.
    static void frame(float dt = kDt) {
        // Input opens the frame before the devices write into it, so the down and up edges set by
        // update can still be read once frame() returns and last until the next call.
        Input::beginFrame();
        Devices::update(dt);
    }
};

TEST_F(DevicesTest, KeyboardTiltEasesInAndOutLikeAPhone) {
    Devices::keyEvent(KC::Right, true);
    std::vector<float> rising;
    for (int i = 0; i < 10; ++i) {
        frame();
        rising.push_back(Input::tiltX());
    }
    // Ramps up over about a quarter of a second, easing in: slow, faster, slow again.
    for (size_t i = 1; i < rising.size(); ++i) EXPECT_GE(rising[i], rising[i - 1]);
    EXPECT_GT(rising[0], 0.0f);
    EXPECT_LT(rising[0], 0.05f) << "eases in";
    EXPECT_LT(rising[5], Devices::KEY_TILT);
    // Index 7 is the eighth frame: 8/30 s is about 0.27 s, just past the ramp's end, while index 5
    // (0.2 s) must still fall short.
    EXPECT_FLOAT_EQ(rising[7], Devices::KEY_TILT) << "full tilt after ~0.25 s";
    EXPECT_GT(rising[3] - rising[2], rising[0]) << "faster in the middle";

    Devices::keyEvent(KC::Right, false);
    for (int i = 0; i < 8; ++i) frame();
    EXPECT_FLOAT_EQ(Input::tiltX(), 0.0f) << "back to level after letting go";

    Devices::keyEvent(KC::A, true);  // A is left as well
    for (int i = 0; i < 10; ++i) frame();
    EXPECT_FLOAT_EQ(Input::tiltX(), -Devices::KEY_TILT);
    // A is still held from the step above, so the target becomes level and the tilt has to ramp
    // back from full left.
    Devices::keyEvent(KC::D, true);  // both sides held: they cancel
    for (int i = 0; i < 10; ++i) frame();
    EXPECT_FLOAT_EQ(Input::tiltX(), 0.0f);
}

TEST_F(DevicesTest, IdleDevicesLeaveAScriptedTiltAndNitroAlone) {
    // Set straight on Input with no device event. An update that wrote its own zero tilt or
    // released key every frame would wipe these values.
    Input::setTilt(0.3f);
    Input::setKey(Key::Nitro, true);
    for (int i = 0; i < 5; ++i) frame();
    EXPECT_FLOAT_EQ(Input::tiltX(), 0.3f);
    EXPECT_TRUE(Input::getKey(Key::Nitro));
}

TEST_F(DevicesTest, NitroHoldersCombineAndQuickPressesCount) {
    Devices::keyEvent(KC::Space, true);
    frame();
    EXPECT_TRUE(Input::getKeyDown(Key::Nitro));
    Devices::keyEvent(KC::Up, true);
    // Up goes down before Space comes up, so a holder remains throughout and no second down edge
    // may appear.
    Devices::keyEvent(KC::Space, false);
    frame();
    EXPECT_TRUE(Input::getKey(Key::Nitro)) << "Up still holds it";
    EXPECT_FALSE(Input::getKeyDown(Key::Nitro));
    Devices::keyEvent(KC::Up, false);
    frame();
    EXPECT_TRUE(Input::getKeyUp(Key::Nitro));

    // Pressed and released between two frames: still seen as down for one frame.
    Devices::keyEvent(KC::Space, true);
    Devices::keyEvent(KC::Space, false);
    frame();
    EXPECT_TRUE(Input::getKeyDown(Key::Nitro));
    // No new event is sent here: the release that came with the press takes effect one frame late.
    frame();
    EXPECT_FALSE(Input::getKey(Key::Nitro));

    // Auto-repeat adds nothing.
    Devices::keyEvent(KC::Space, true);
    frame();
    Devices::keyEvent(KC::Space, true, true);
    frame();
    EXPECT_FALSE(Input::getKeyDown(Key::Nitro));
    EXPECT_TRUE(Input::getKey(Key::Nitro));
}

TEST_F(DevicesTest, BackHomeAndFullScreenKeys) {
    struct Case {
        KC code;
        Key key;
    };
    for (const Case& c : {Case{KC::Escape, Key::Back}, Case{KC::AndroidBack, Key::Back}, Case{KC::Home, Key::Home},
                          Case{KC::Enter, Key::Confirm}, Case{KC::F11, Key::FullScreen}}) {
        Devices::keyEvent(c.code, true);
        frame();
        EXPECT_TRUE(Input::getKeyDown(c.key)) << static_cast<int>(c.code);
        Devices::keyEvent(c.code, false);
        frame();
        EXPECT_FALSE(Input::getKey(c.key)) << "a one-frame press";
    }
    // The F11 request outlasts the key's release and the frames run since, until it is taken;
    // taking it clears it, so the second call returns false.
    EXPECT_TRUE(Devices::takeFullScreenToggle());
    EXPECT_FALSE(Devices::takeFullScreenToggle());
    Devices::keyEvent(KC::Backspace, true);
    frame();
    EXPECT_EQ(Input::typedText(), "\b");
}

TEST_F(DevicesTest, PointerPressesAndQuickTaps) {
    Devices::pointerMoved({100, 200});
    frame();
    EXPECT_EQ(Input::pointerPosition(), glm::vec2(100, 200));
    EXPECT_FALSE(Input::pointerHeld());
    Devices::pointerButton(true, {110, 210});
    frame();
    EXPECT_TRUE(Input::pointerDown());
    EXPECT_TRUE(Input::pointerHeld());
    frame();
    EXPECT_FALSE(Input::pointerDown());
    EXPECT_TRUE(Input::pointerHeld());
    Devices::pointerButton(false, {120, 220});
    frame();
    EXPECT_TRUE(Input::pointerUp());
    EXPECT_EQ(Input::pointerPosition(), glm::vec2(120, 220));

    // Touched and lifted between two frames: a tap.
    Devices::pointerButton(true, {5, 6});
    Devices::pointerButton(false, {5, 6});
    frame();
    EXPECT_TRUE(Input::pointerDown());
    // Unlike a quick key press, a tap reports both edges in the same frame and is never seen as
    // held.
    EXPECT_TRUE(Input::pointerUp());
    EXPECT_FALSE(Input::pointerHeld());
}

TEST_F(DevicesTest, GamepadStickTriggerAndButtons) {
    Devices::padAxis(Devices::PadAxis::LeftX, 0.1f);  // inside the dead zone
    frame();
    EXPECT_FLOAT_EQ(Input::tiltX(), 0.0f);
    Devices::padAxis(Devices::PadAxis::LeftX, -1.0f);
    frame();
    // The stick has no ramp: one frame reaches the full pad tilt, where a key needs about eight.
    EXPECT_FLOAT_EQ(Input::tiltX(), -Devices::PAD_TILT);
    // A centred stick must still write level once after steering, or the last tilt would stay.
    Devices::padAxis(Devices::PadAxis::LeftX, 0.0f);
    frame();
    EXPECT_FLOAT_EQ(Input::tiltX(), 0.0f);

    Devices::padAxis(Devices::PadAxis::RightTrigger, 0.8f);
    frame();
    EXPECT_TRUE(Input::getKey(Key::Nitro));
    Devices::padAxis(Devices::PadAxis::RightTrigger, 0.2f);
    frame();
    EXPECT_FALSE(Input::getKey(Key::Nitro));
    Devices::padButton(Devices::PadButton::A, true);
    frame();
    EXPECT_TRUE(Input::getKey(Key::Nitro));
    // No button-up event arrives for A, so the removal itself has to drop the hold.
    Devices::padRemoved();  // unplugged while held
    frame();
    EXPECT_FALSE(Input::getKey(Key::Nitro));
    Devices::padButton(Devices::PadButton::B, true);
    frame();
    EXPECT_TRUE(Input::getKeyDown(Key::Back));
}

TEST_F(DevicesTest, AccelerometerReadsInGWithTiltToTheRightPositive) {
    EXPECT_FALSE(Devices::hasAccelerometer());
    // The sensor reports the push against gravity: with the right edge lowered, up points
    // towards the phone's left (-x).
    Devices::accelerometer(glm::vec3(-0.5f * Devices::STANDARD_GRAVITY, 0, 0.866f * Devices::STANDARD_GRAVITY));
    frame();
    EXPECT_TRUE(Devices::hasAccelerometer());
    EXPECT_NEAR(Input::tiltX(), 0.5f, 1e-5f);
    EXPECT_NEAR(Input::acceleration().z, -0.866f, 1e-4f);
    // The keyboard, when used, overrides the sensor.
    Devices::keyEvent(KC::Left, true);
    for (int i = 0; i < 10; ++i) frame();
    EXPECT_FLOAT_EQ(Input::tiltX(), -Devices::KEY_TILT);
}

TEST_F(DevicesTest, LosingFocusLetsEverythingGo) {
    Devices::keyEvent(KC::Space, true);
    Devices::keyEvent(KC::Right, true);
    Devices::pointerButton(true, {1, 1});
    frame();
    ASSERT_TRUE(Input::getKey(Key::Nitro));
    Devices::releaseAll();
    // No key-up events are sent. The buttons drop at once, but the tilt may ease back, hence ten
    // frames.
    for (int i = 0; i < 10; ++i) frame();
    EXPECT_FALSE(Input::getKey(Key::Nitro));
    EXPECT_FALSE(Input::getKey(Key::Right));
    EXPECT_FALSE(Input::pointerHeld());
    EXPECT_FLOAT_EQ(Input::tiltX(), 0.0f);
}

}  // namespace
