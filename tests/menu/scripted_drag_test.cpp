// Pointer drags written as script lines, as a black-box test or a recorded touch gesture plays
// them: the showroom turntable turns under a drag and coasts after it, and the rank column
// follows the finger and springs back into its range.
#include "menu/MenuFixture.h"
#include "engine/core/Time.h"
#include "game/behaviours/BrascScrollPanel.h"
#include "game/behaviours/DragRotate.h"
#include <cmath>
#include <sstream>

namespace {

class ScriptedDrag : public menutest::MenuFixture {
protected:
    // Runs a script whose frames count from the next frame (line "0 ..." runs on it).
    void runLines(const std::string& lines) {
        std::string shifted, error;
        const int base = engine::Time::frameCount() + 1;
        std::istringstream in(lines);
        for (std::string l; std::getline(in, l);) {
            const size_t sp = l.find(' ');
            shifted += std::to_string(base + std::stoi(l.substr(0, sp))) + l.substr(sp) + "\n";
        }
        script = engine::Script::parse(shifted, "drag", error);
        ASSERT_TRUE(script) << error;
        engine::Engine::setScript(&*script);
    }
    static engine::Node* showCars() { return engine::Node::findPath("/ShowCars"); }
    static float yaw() {
        const glm::vec3 f = showCars()->rotation() * glm::vec3(0.0f, 0.0f, 1.0f);
        return glm::degrees(std::atan2(f.x, f.z));
    }
    static float turnBetween(float from, float to) { return std::remainder(to - from, 360.0f); }
};

TEST_F(ScriptedDrag, ADragAcrossTheShowroomTurnsTheCarAndItCoastsAfterTheRelease) {
    loadMenu();
    click("play");
    ASSERT_TRUE(shown("SelectCarDlg"));
    auto* turn = showCars()->getComponent<game::DragRotate>();
    ASSERT_NE(turn, nullptr);
    const float rest = turn->minAngularSpeed;
    EXPECT_NEAR(std::fabs(turn->AngularSpeed()), rest, 0.05f * rest) << "left alone it turns slowly";

    // Left to right across the turntable's drag region in 10 frames: 0.6 of a 540-pixel screen.
    runLines("0 drag 0.2 0.42 0.8 0.42 10\n");
    frames(1);  // pressed
    const float before = yaw();
    frames(10);  // moved
    EXPECT_TRUE(turn->manualRot) << "held by the finger";
    // 324 pixels at 0.3 degrees a pixel, the other way round from the drag.
    EXPECT_NEAR(turnBetween(before, yaw()), -0.3f * 324.0f, 2.0f);
    frames(1);  // let go
    EXPECT_FALSE(turn->manualRot);
    // The flick's speed: 32.4 pixels a frame at 30 frames a second, 0.3 degrees a pixel.
    const float flick = glm::radians(-0.3f * 32.4f * 30.0f);
    EXPECT_NEAR(turn->AngularSpeed(), flick, 0.05f * std::fabs(flick)) << "coasts the drag's way";
    const float released = yaw();
    frames(15);
    EXPECT_LT(turn->AngularSpeed(), -2.0f * rest) << "still coasting half a second later";
    EXPECT_LT(turnBetween(released, yaw()), -20.0f) << "and turning on by itself";
    // The angular drag slows it to the slowest spin, kept in the flick's direction.
    ASSERT_TRUE(runUntil([&] { return turn->AngularSpeed() >= -1.05f * rest; }, 300));
    frames(30);
    EXPECT_NEAR(turn->AngularSpeed(), -rest, 0.05f * rest);
}

TEST_F(ScriptedDrag, ADragOnTheRankColumnScrollsItAndItSpringsBackIntoRange) {
    for (int i = 0; i < 20; ++i) game::LocalDB::addScore("P" + std::to_string(i), 100 * (i + 1));
    loadMenu();
    click("rank");
    ASSERT_TRUE(shown("RankDlg"));
    engine::Node* items = baseLayer()->find("RankDlg/DragPanel/ItemLayer");
    ASSERT_NE(items, nullptr);
    ASSERT_NE(items->parent()->getComponent<game::BrascScrollPanel>(), nullptr);
    const float start = items->localPosition().y;

    // Up by a fifth of the screen (256 of the 1280 UI units) in 8 frames, held 20 more frames.
    runLines("0 down 0.5 0.5\n1 move 0.5 0.475\n2 move 0.5 0.45\n3 move 0.5 0.425\n4 move 0.5 0.4\n"
             "5 move 0.5 0.375\n6 move 0.5 0.35\n7 move 0.5 0.325\n8 move 0.5 0.3\n28 up\n");
    frames(5);
    EXPECT_NEAR(items->localPosition().y - start, 128.0f, 0.5f) << "follows the finger one to one";
    frames(4);
    EXPECT_NEAR(items->localPosition().y - start, 256.0f, 0.5f);
    frames(19);  // held still
    EXPECT_NEAR(items->localPosition().y - start, 256.0f, 0.5f);
    frames(5);  // let go: it coasts on upwards with the drag's mean speed
    EXPECT_GT(items->localPosition().y - start, 300.0f) << "coasting";
    // 20 rows and 19 on screen: the range ends one row above the start.
    frames(30);
    EXPECT_NEAR(items->localPosition().y - start, 44.0f, 0.5f) << "sprung back to the end of the range";

    // A flick downwards past the start springs back to the start.
    runLines("0 drag 0.5 0.4 0.5 0.7 3\n");
    frames(5);
    frames(45);
    EXPECT_NEAR(items->localPosition().y - start, 0.0f, 0.5f);
}

}  // namespace
