#include <gtest/gtest.h>
#include "engine/core/Engine.h"
#include "engine/input/Input.h"
#include "engine/input/Script.h"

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
        {"5 key escape\n", "s.txt:1: key takes back or home"},
        {"5 click\n", "s.txt:1: click takes one control name"},
        {"5 quit now\n", "s.txt:1: quit takes no arguments"},
        {"5 tilt nan\n", "s.txt:1: tilt takes one number"},
    };
    for (const auto& c : cases) {
        std::string err;
        EXPECT_FALSE(Script::parse(c.text, "s.txt", err)) << c.text;
        EXPECT_EQ(err.rfind(c.expect, 0), 0u) << "got: " << err;
    }
}

TEST(InputScript, EventsApplyOnTheirFrame) {
    std::string err;
    auto s = Script::parse("3 tilt -0.4  # lean left\n2 nitro down\n4 key back\n4 type Ann Lee\n6 quit\n", "s", err);
    ASSERT_TRUE(s) << err;
    Input::reset();
    EXPECT_FALSE(s->apply(1));
    EXPECT_FALSE(Input::getKey(Key::Nitro));
    s->apply(2);
    EXPECT_TRUE(Input::getKey(Key::Nitro));
    s->apply(3);
    EXPECT_FLOAT_EQ(Input::tiltX(), -0.4f);
    Input::beginFrame();
    s->apply(4);
    EXPECT_TRUE(Input::getKeyDown(Key::Back));
    EXPECT_EQ(Input::typedText(), "Ann Lee");
    Input::beginFrame();
    EXPECT_FALSE(Input::getKey(Key::Back)) << "a key press lasts one frame";
    EXPECT_TRUE(Input::getKey(Key::Nitro)) << "nitro is held until released";
    EXPECT_TRUE(s->apply(6));
    Input::reset();
}
