// The showcase turntable: a ring buffer of the last drag speeds, drags that turn the car, the
// coast after a flick in the drag's own direction, and the slow spin when left alone.
#include "ui/UiFixture.h"
#include "engine/core/Time.h"
#include "engine/physics/Physics.h"
#include "game/behaviours/CircleQueue.h"
#include "game/behaviours/DragRotate.h"
#include "game/behaviours/UIEventTrigger.h"
#include <cmath>
#include <limits>

using game::CircleQueue;
using game::DragRotate;

namespace {

TEST(CircleQueueTest, KeepsTheNewestElementsUpToItsCapacity) {
    CircleQueue<int> q(5);
    for (int i = 1; i <= 7; ++i) q.Push(i);
    EXPECT_EQ(q.Count(), 5);
    std::vector<int> held;
    for (int i = 0; i < q.Count(); ++i) held.push_back(q[i]);
    EXPECT_EQ(held, (std::vector<int>{3, 4, 5, 6, 7}));
    EXPECT_EQ(q.TailValue(), 7);
    EXPECT_EQ(q.FrontValue(), 3);

    int v = -1;
    EXPECT_TRUE(q.Pop(v));
    EXPECT_EQ(v, 3);
    EXPECT_EQ(q.ToString(), "CircleQueue { 6, 7, 0, 4, 5 }");  // the freed slot holds the default
    while (q.Pop(v)) {}
    EXPECT_FALSE(q.Pop(v));
    EXPECT_EQ(v, 0);
    EXPECT_EQ(q.Count(), 0);
    EXPECT_EQ(q.TailValue(), 0);
    EXPECT_EQ(q.FrontValue(), 0);
}

class Turntable : public uitest::UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        engine::Node* anchor = makeTree();
        engine::Node* region = engine::Node::create("DragRegion", anchor);
        region->addComponent<engine::UICollider>()->setSize(glm::vec3(600.0f, 400.0f, 0.0f));
        trigger = region->addComponent<game::UIEventTrigger>();
        table = engine::Node::create("ShowCars");
        table->setPosition(glm::vec3(0.0f, 0.0f, 50.0f));
        body = table->addComponent<engine::Rigidbody>();
        body->setAngularDrag(1.5f);
        body->setConstraints(engine::Rigidbody::FreezePosition | engine::Rigidbody::FreezeRotationX |
                             engine::Rigidbody::FreezeRotationZ);
        turn = table->addComponent<DragRotate>();
        turn->dragRegion = trigger;
        turn->minAngularSpeed = 0.5f;
        frames(1);
    }
    // The car's heading about y, degrees (0: facing +z).
    float yaw() const {
        const glm::vec3 f = table->rotation() * glm::vec3(0.0f, 0.0f, 1.0f);
        return glm::degrees(std::atan2(f.x, f.z));
    }
    static float turned(float from, float to) {
        float d = std::fmod(to - from + 540.0f, 360.0f) - 180.0f;
        return d;
    }
    engine::Node* table = nullptr;
    engine::Rigidbody* body = nullptr;
    DragRotate* turn = nullptr;
    game::UIEventTrigger* trigger = nullptr;
};

TEST_F(Turntable, LeftAloneItSpinsForwardsAtTheMinimumSpeed) {
    EXPECT_FALSE(body->useGravity());
    EXPECT_NEAR(turn->AngularSpeed(), 0.5f, 0.02f);  // less the step's angular drag
    const float before = yaw();
    frames(30);  // one second
    EXPECT_NEAR(turned(before, yaw()), glm::degrees(0.5f), 3.0f);
    EXPECT_EQ(table->position(), glm::vec3(0.0f, 0.0f, 50.0f));
}

TEST_F(Turntable, ADragTurnsTheCarAndAFlickCoastsTheSameWayDownToTheMinimumSpeed) {
    downAt({0.0f, 0.0f});
    moveTo({40.0f, 0.0f});  // the drag begins: the spin stops
    EXPECT_TRUE(turn->manualRot);
    const float start = yaw();
    // 40 units to the right per frame: at 0.75 pixels per unit, 30 pixels a frame.
    for (int i = 2; i <= 4; ++i) moveTo({40.0f * static_cast<float>(i), 0.0f});
    EXPECT_NEAR(turned(start, yaw()), -3.0f * 30.0f * 0.3f, 0.01f);  // rightwards turns the heading down
    up();
    EXPECT_FALSE(turn->manualRot);
    // 9 degrees per 1/30 s, as radians per second, the drag's way.
    const float flick = turn->AngularSpeed();
    EXPECT_LT(flick, -4.0f);
    const float coastFrom = yaw();
    frames(3);
    EXPECT_LT(turned(coastFrom, yaw()), -5.0f);  // coasting on in the drag's direction
    frames(150);
    EXPECT_NEAR(turn->AngularSpeed(), -0.5f, 0.02f);  // slowed to the minimum, same direction
}

TEST_F(Turntable, SameInstantDragEventsAreSkippedAndARotationHoldsUntilTheNextDrag) {
    turn->DragBegin();
    turn->lastDragTime = engine::Time::time() - 0.1f;
    turn->Drag(glm::vec2(10.0f, 0.0f));  // 3 degrees in 0.1 s: -30 degrees per second
    turn->Drag(glm::vec2(10.0f, 0.0f));  // in the same instant: an infinite speed
    EXPECT_TRUE(std::isinf(turn->lastAngularSpeeds.TailValue()));
    turn->DragEnd();
    EXPECT_NEAR(turn->AngularSpeed(), glm::radians(-30.0f), 1e-4);

    turn->RotateToEulerAngle(90.0f);
    frames(40);
    EXPECT_NEAR(yaw(), 90.0f, 0.5f);
    EXPECT_NEAR(turn->AngularSpeed(), 0.0f, 1e-4);  // no minimum spin meanwhile
}

}  // namespace
