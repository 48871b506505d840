/*
 * Parses input scripts from text and plays them frame by frame into the static Input and Screen
 * state. Script::parse either returns a script or fills an error naming file and line;
 * apply(frame) then carries out that frame's events and reports whether the script has quit. Where
 * edges matter, Input::beginFrame comes before apply, since it ends the previous frame's presses
 * and releases. Input and Screen outlive a test, so the playing tests reset Input at both ends and
 * put back the screen size they changed.
 */
#include <gtest/gtest.h>
#include "engine/core/Engine.h"
#include "engine/input/Input.h"
#include "engine/input/Script.h"
#include "engine/platform/Screen.h"

using namespace engine;

TEST(InputScript, MalformedLinesAreRefusedWithFileAndLine) {
    struct Case { const char* text; const char* expect; };
    const Case cases[] = {
        {"10 tilt\n", "s.txt:1: tilt takes one number"},
        {"# fine\n10 nitro sideways\n", "s.txt:2: nitro takes down or up"},
        {"x tilt 0.1\n", "s.txt:1: the frame \"x\" is not a whole number"},
        {"5 jump\n", "s.txt:1: unknown verb \"jump\""},
        {"5 tap 0.5\n", "s.txt:1: tap takes two screen fractions"},
        {"5 tap 1.5 0.2\n", "s.txt:1: tap fractions must lie in 0..1"},
        {"5 key escape\n", "s.txt:1: key takes back, home, confirm, nitro or pause"},
        {"5 click\n", "s.txt:1: click takes one control name"},
        {"5 quit now\n", "s.txt:1: quit takes no arguments"},
        {"5 tilt nan\n", "s.txt:1: tilt takes one number"},
        {"5 tilt 0.1 0.2 x\n", "s.txt:1: tilt takes one number"},
        {"5 key jump\n", "s.txt:1: key takes back, home, confirm, nitro or pause"},
        {"5 down 0.5\n", "s.txt:1: down takes two screen fractions"},
        {"5 down 0.5 -0.1\n", "s.txt:1: down fractions must lie in 0..1"},
        {"5 move 0.5 11\n", "s.txt:1: move fractions must lie in -10..10"},
        {"5 up 0.5 0.5\n", "s.txt:1: up takes no arguments"},
        {"5 drag 0.1 0.5 0.9 0.5\n", "s.txt:1: drag takes X1 Y1 X2 Y2 FRAMES"},
        {"5 drag 0.1 0.5 0.9 0.5 0\n", "s.txt:1: drag takes 1 to 3600 frames"},
        {"5 drag 0.1 0.5 1.2 0.5 4\n", "s.txt:1: drag fractions must lie in 0..1"},
        {"5 screen 540\n", "s.txt:1: screen takes a width and a height"},
        {"5 screen 0 960\n", "s.txt:1: screen takes a width and a height"},
        {"5 type a\\qb\n", "s.txt:1: type: a backslash starts"},
        {"5 type a\\x4\n", "s.txt:1: type: a backslash starts"},
    };
    for (const auto& c : cases) {
        std::string err;
        EXPECT_FALSE(Script::parse(c.text, "s.txt", err)) << c.text;
        // rfind with position 0 can match only at the start, which makes this a prefix test. The
        // two backslash cases rely on it, as they give just the beginning of the message.
        EXPECT_EQ(err.rfind(c.expect, 0), 0u) << "got: " << err;
    }
}

TEST(InputScript, EventsApplyOnTheirFrame) {
    std::string err;
    // The frames are out of order on purpose to the test: the event for frame 3 stands before the
    // one for frame 2, yet each must wait for its own frame. The trailing comment must not become
    // part of the tilt.
    auto s = Script::parse("3 tilt -0.4  # lean left\n2 nitro down\n4 key back\n4 type Ann Lee\n6 quit\n", "s", err);
    ASSERT_TRUE(s) << err;
    Input::reset();
    EXPECT_FALSE(s->apply(1));
    EXPECT_FALSE(Input::getKey(Key::Nitro));
    s->apply(2);
    EXPECT_TRUE(Input::getKey(Key::Nitro));
    s->apply(3);
    EXPECT_FLOAT_EQ(Input::tiltX(), -0.4f);
    // Ends frame 3, so that the key press applied next counts as new in frame 4.
    Input::beginFrame();
    s->apply(4);
    EXPECT_TRUE(Input::getKeyDown(Key::Back));
    EXPECT_EQ(Input::typedText(), "Ann Lee");
    Input::beginFrame();
    EXPECT_FALSE(Input::getKey(Key::Back)) << "a key press lasts one frame";
    EXPECT_TRUE(Input::getKey(Key::Nitro)) << "nitro is held until released";
    // Frame 5 has no events and is skipped. The quit event is what turns the result of apply to
    // true.
    EXPECT_TRUE(s->apply(6));
    Input::reset();
}

TEST(InputScript, DragPressesMovesInAStraightLineAndReleasesTheFrameAfter) {
    std::string err;
    auto s = Script::parse("10 drag 0.2 0.5 0.8 0.25 3\n", "s", err);
    ASSERT_TRUE(s) << err;
    Input::reset();
    // A round size keeps the pixel values easy to follow: the fractions 0.2, 0.5 become 100, 500
    // and 0.8, 0.25 become 400, 250.
    Screen::setSize(500, 1000);
    struct Step { int frame; bool held; glm::vec2 at; };
    // Three frames split the way into steps of (400 - 100) / 3 = 100 across and (250 - 500) / 3 =
    // -83.33 down. The press itself takes no step, so frame 10 plus 3 arrives at frame 13 and the
    // release falls on 14.
    const Step steps[] = {
        {10, true, {100, 500}},  // pressed at the first point
        {11, true, {200, 416.66666f}},
        {12, true, {300, 333.33333f}},
        {13, true, {400, 250}},  // at the second point after FRAMES frames
        {14, false, {400, 250}},  // let go where it ended
        {15, false, {400, 250}},
    };
    // Holds the previous row's state. Down is expected only where held turns true (frame 10) and
    // up only where it turns false (frame 14); row 15 shows that the release is not reported
    // twice.
    bool wasHeld = false;
    for (const Step& st : steps) {
        Input::beginFrame();
        s->apply(st.frame);
        EXPECT_EQ(Input::pointerHeld(), st.held) << st.frame;
        EXPECT_NEAR(Input::pointerPosition().x, st.at.x, 0.01f) << st.frame;
        EXPECT_NEAR(Input::pointerPosition().y, st.at.y, 0.01f) << st.frame;
        EXPECT_EQ(Input::pointerDown(), st.held && !wasHeld) << st.frame;
        EXPECT_EQ(Input::pointerUp(), !st.held && wasHeld) << st.frame;
        wasHeld = st.held;
    }
    Input::reset();
    Screen::setSize(540, 960);
}

TEST(InputScript, RecordedFormsReplayExactly) {
    // Several tilts on one line go to consecutive frames; typed text keeps spaces, '#' and
    // control bytes through its escapes; one-frame key presses; the drawable size.
    const std::string typed = " a#b\\c\b ";
    std::string err;
    // The three tilts start on frame 1, so -0.25 lands on frame 2 and 0.5 on frame 3, next to the
    // other events of those frames.
    auto s = Script::parse("1 tilt 0.1 -0.25 0.5\n2 type " + Script::escapeText(typed) +
                               "\n2 key nitro\n3 key confirm\n3 screen 720 1280\n4 down 0 1\n5 move -0.5 2\n6 up\n",
                           "s", err);
    ASSERT_TRUE(s) << err;
    // The leading and trailing spaces are written as \x20, '#' as \x23 so that it starts no
    // comment, the backslash is doubled and the backspace becomes \x08.
    EXPECT_EQ(Script::escapeText(typed), "\\x20a\\x23b\\\\c\\x08\\x20");
    Input::reset();
    Screen::setSize(540, 960);
    Input::beginFrame();
    s->apply(1);
    EXPECT_FLOAT_EQ(Input::tiltX(), 0.1f);
    Input::beginFrame();
    s->apply(2);
    EXPECT_FLOAT_EQ(Input::tiltX(), -0.25f);
    EXPECT_EQ(Input::typedText(), typed);
    EXPECT_TRUE(Input::getKeyDown(Key::Nitro));
    Input::beginFrame();
    s->apply(3);
    EXPECT_FLOAT_EQ(Input::tiltX(), 0.5f);
    EXPECT_FALSE(Input::getKey(Key::Nitro)) << "a one-frame press";
    EXPECT_TRUE(Input::getKeyDown(Key::Confirm));
    EXPECT_EQ(Screen::width(), 720);
    EXPECT_EQ(Screen::height(), 1280);
    Input::beginFrame();
    s->apply(4);
    EXPECT_TRUE(Input::pointerDown());
    // Pointer fractions use the size set by the script on frame 3: 1 * 1280 = 1280. On the next
    // frame -0.5 * 720 = -360 and 2 * 1280 = 2560.
    EXPECT_EQ(Input::pointerPosition(), glm::vec2(0, 1280));
    Input::beginFrame();
    s->apply(5);
    EXPECT_TRUE(Input::pointerHeld()) << "a held pointer may leave the window";
    EXPECT_EQ(Input::pointerPosition(), glm::vec2(-360, 2560));
    Input::beginFrame();
    s->apply(6);
    EXPECT_TRUE(Input::pointerUp());
    Input::reset();
    Screen::setSize(540, 960);
}
