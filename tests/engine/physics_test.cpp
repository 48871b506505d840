// Rigid bodies, scripted and trigger box colliders, ray casts, driven through the frame loop.
#include <gtest/gtest.h>
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/physics/Physics.h"
#include "engine/physics/PhysicsSystem.h"
#include "engine/scene/Node.h"
#include <glm/gtc/quaternion.hpp>
#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

using namespace engine;

namespace {

constexpr double FRAME = 1.0 / 30.0;

struct TriggerLog : Component {
    std::vector<std::string> events;  // "enter:Name" / "exit:Name"
    void onTriggerEnter(Collider* other) override { events.push_back("enter:" + other->node()->name()); }
    void onTriggerExit(Collider* other) override { events.push_back("exit:" + other->node()->name()); }
};

class PhysicsTest : public ::testing::Test {
protected:
    void SetUp() override { Log::setQuiet(true); }
    void TearDown() override { Engine::reset(); }

    static void frames(int n) {
        for (int i = 0; i < n; ++i) Engine::runFrame(FRAME);
    }
    static BoxCollider* box(const std::string& name, const glm::vec3& pos, const glm::vec3& size,
                            Node* parent = nullptr) {
        Node* n = Node::create(name, parent);
        n->setPosition(pos);
        auto* c = n->addComponent<BoxCollider>();
        c->setSize(size);
        return c;
    }
    // A wide floor whose top is at y = 0.
    static BoxCollider* ground() { return box("Ground", {0, -0.5f, 0}, {200, 1, 400}); }
    static Rigidbody* body(const std::string& name, const glm::vec3& pos, const glm::vec3& size = glm::vec3(1)) {
        return box(name, pos, size)->node()->addComponent<Rigidbody>();
    }
};

// --- dynamic bodies ---------------------------------------------------------------------------

TEST_F(PhysicsTest, BodyFallsFreelyThenRestsOnAStaticBox) {
    ground();
    Rigidbody* rb = body("Crate", {0, 5, 0});
    frames(15);  // 0.5 s of free fall: y = 5 - g t^2 / 2
    EXPECT_NEAR(rb->node()->position().y, 5.0f - 0.5f * 9.81f * 0.25f, 0.15f);
    EXPECT_LT(rb->velocity().y, -4.0f);
    frames(75);
    EXPECT_NEAR(rb->node()->position().y, 0.5f, 0.03f);  // resting on the top face
    EXPECT_LT(glm::length(rb->velocity()), 0.05f);
    EXPECT_GT(glm::dot(rb->node()->up(), glm::vec3(0, 1, 0)), 0.999f);
    // Its bounds follow the body.
    auto* c = rb->node()->getComponent<BoxCollider>();
    EXPECT_NEAR(c->bounds().min().y, 0.0f, 0.03f);
}

// Bullet keeps a fixed pool of contact manifolds; a crowd of touching pairs larger than the
// pool takes the rest from the free lists and every one of them still holds its body up.
TEST_F(PhysicsTest, MoreRestingContactsThanThePoolHoldsStillHoldEveryBodyUp) {
    ground();
    const int side = 17;  // 289 crates, each touching the floor: more pairs than the pool
    static_assert(17 * 17 > engine::physics_internal::PhysicsSystem::CONTACT_POOL);
    std::vector<Rigidbody*> crates;
    for (int i = 0; i < side * side; ++i)
        crates.push_back(body("Crate" + std::to_string(i), {(i % side) * 3.0f - 24.0f, 1.0f, (i / side) * 3.0f - 24.0f}));
    frames(60);
    int resting = 0;
    for (Rigidbody* rb : crates) {
        const glm::vec3 p = rb->node()->position();
        resting += std::abs(p.y - 0.5f) < 0.03f && glm::length(rb->velocity()) < 0.05f ? 1 : 0;
    }
    EXPECT_EQ(resting, side * side);
}

TEST_F(PhysicsTest, DragScalesVelocityOncePerStep) {
    Physics::install();
    Physics::install();  // still stepped once per physics step
    Rigidbody* rb = body("Puck", {0, 0, 0});
    rb->setUseGravity(false);
    rb->setDrag(3);
    rb->setVelocity({10, 0, 0});
    frames(1);  // one step of 0.02 s
    EXPECT_NEAR(rb->velocity().x, 10.0f / 1.06f, 1e-3f);
    frames(1);  // two more steps
    EXPECT_NEAR(rb->velocity().x, 10.0f / (1.06f * 1.06f * 1.06f), 1e-3f);
    EXPECT_GT(rb->node()->position().x, 0.5f);
}

TEST_F(PhysicsTest, FrozenAxesHoldWhileOthersMove) {
    struct Case {
        uint32_t constraints;
        bool xMoves, yMoves, spins;
    };
    const Case cases[] = {
        {Rigidbody::None, true, true, true},
        {Rigidbody::FreezePositionY, true, false, true},
        {Rigidbody::FreezePositionX | Rigidbody::FreezeRotation, false, true, false},
        {Rigidbody::FreezeAll, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.constraints);
        Rigidbody* rb = body("Body", {0, 10, 0});
        rb->setConstraints(c.constraints);
        for (int i = 0; i < 15; ++i) {
            rb->addForce({5, 0, 0});
            rb->addTorque({0, 2, 0});
            frames(1);
        }
        const glm::vec3 p = rb->node()->position();
        EXPECT_EQ(std::abs(p.x) > 0.1f, c.xMoves);
        EXPECT_EQ(std::abs(p.y - 10) > 0.1f, c.yMoves);
        EXPECT_EQ(std::abs(rb->angularVelocity().y) > 0.1f, c.spins);
        if (!c.spins) {
            EXPECT_GT(std::abs(rb->node()->rotation().w), 0.9999f);
        }
        Engine::reset();
    }
}

TEST_F(PhysicsTest, RelativeForcePushesAlongTheNodesOwnAxes) {
    Rigidbody* rb = body("Car", {0, 0, 0});
    rb->setUseGravity(false);
    rb->node()->setEulerAngles({0, 90, 0});  // facing +x
    const glm::vec3 forward = rb->node()->forward();
    ASSERT_NEAR(forward.x, 1.0f, 1e-5f);
    for (int i = 0; i < 10; ++i) {
        rb->addRelativeForce({0, 0, 10});
        frames(1);
    }
    const glm::vec3 v = rb->velocity();
    EXPECT_GT(v.x, 1.0f);
    EXPECT_NEAR(v.z, 0.0f, 1e-4f);
    EXPECT_NEAR(v.y, 0.0f, 1e-4f);
    EXPECT_GT(rb->node()->position().x, 0.3f);
}

TEST_F(PhysicsTest, TorqueSpinsAboutTheWorldAxisUpToTheCap) {
    Rigidbody* rb = body("Top", {0, 0, 0});
    rb->setUseGravity(false);
    rb->node()->setEulerAngles({0, 0, 30});  // the torque is still about world y
    for (int i = 0; i < 5; ++i) {
        rb->addTorque({0, 0.5f, 0});
        frames(1);
    }
    glm::vec3 w = rb->angularVelocity();
    EXPECT_GT(w.y, 0.1f);
    EXPECT_LT(w.y, 7.0f);
    EXPECT_NEAR(w.x, 0.0f, 0.02f);
    EXPECT_NEAR(w.z, 0.0f, 0.02f);
    EXPECT_NE(rb->node()->eulerAngles().y, 0.0f);
    for (int i = 0; i < 10; ++i) {
        rb->addTorque({0, 1000, 0});
        frames(1);
    }
    EXPECT_NEAR(glm::length(rb->angularVelocity()), rb->maxAngularVelocity(), 0.01f);
}

TEST_F(PhysicsTest, BodiesTurnAboutTheirCentreOfMass) {
    for (bool atOrigin : {false, true}) {
        SCOPED_TRACE(atOrigin ? "centre of mass put at the origin" : "centre of the box");
        Node* n = Node::create("Turntable");
        auto* c = n->addComponent<BoxCollider>();
        c->setCenter({1, 0, 0});
        Rigidbody* rb = n->addComponent<Rigidbody>();
        rb->setUseGravity(false);
        rb->setAngularDrag(0);
        if (atOrigin) rb->setCenterOfMass(glm::vec3(0));
        frames(1);
        EXPECT_NEAR(rb->centerOfMass().x, atOrigin ? 0.0f : 1.0f, 1e-5f);
        rb->setAngularVelocity({0, 3, 0});
        frames(15);
        const float drift = glm::length(n->position());
        if (atOrigin) {
            EXPECT_LT(drift, 1e-3f);
        } else {
            EXPECT_GT(drift, 0.5f);  // the node's origin swings round the box's centre
        }
        EXPECT_NEAR(rb->angularVelocity().y, 3.0f, 1e-3f);
        Engine::reset();
    }
}

TEST_F(PhysicsTest, ThrownCarTumblesSpinsAndSettles) {
    ground();
    // The player's car: a root node moved by script, its collider on the "Meshes" child.
    Node* car = Node::create("MyCar");
    Node* meshes = Node::create("Meshes", car);
    auto* hitBox = meshes->addComponent<BoxCollider>();
    hitBox->setCenter({0, 0.6f, 0});
    hitBox->setSize({2, 1.2f, 4});
    frames(3);
    // The crash: a rigid body is added and pushed every frame while the script still advances it.
    Rigidbody* rb = car->addComponent<Rigidbody>();
    rb->setUseGravity(true);
    rb->setConstraints(Rigidbody::None);
    rb->setMass(3);
    rb->setDrag(3);
    float maxSpin = 0;
    for (int i = 0; i < 8; ++i) {
        rb->addRelativeForce({0, 0, 10});
        rb->addTorque({0, static_cast<float>((i * 137 + 200) % 360), 0});
        car->translate({0, 0, 0.5f});
        frames(1);
        maxSpin = std::max(maxSpin, glm::length(rb->angularVelocity()));
    }
    EXPECT_GT(maxSpin, 3.0f);
    EXPECT_GT(car->position().z, 3.9f);
    frames(45);  // 1.5 s
    EXPECT_LT(glm::length(rb->angularVelocity()), 0.05f);
    EXPECT_LT(glm::length(rb->velocity()), 0.05f);
    EXPECT_NEAR(car->position().y, 0.0f, 0.05f);
    EXPECT_GT(glm::dot(car->up(), glm::vec3(0, 1, 0)), 0.99f);
    EXPECT_GT(std::abs(car->eulerAngles().y), 1.0f);  // it turned
}

TEST_F(PhysicsTest, ScriptedBoxPushesADynamicBody) {
    ground();
    Rigidbody* crate = body("Crate", {0, 0.5f, 0});
    BoxCollider* pusher = box("Pusher", {-3, 0.5f, 0}, {1, 1, 1});
    frames(10);
    EXPECT_NEAR(crate->node()->position().x, 0.0f, 1e-3f);
    for (int i = 0; i < 60; ++i) {
        pusher->node()->translate({0.1f, 0, 0});
        frames(1);
    }
    const float px = pusher->node()->position().x, cx = crate->node()->position().x;
    EXPECT_GT(cx, 2.0f);
    EXPECT_GT(cx - px, 0.9f);  // pushed ahead, not passed through
    EXPECT_LT(cx - px, 1.5f);
}

TEST_F(PhysicsTest, ScriptMovesADynamicBodyAndItKeepsItsVelocity) {
    Rigidbody* rb = body("Crate", {0, 50, 0});
    frames(15);
    const float vy = rb->velocity().y;
    ASSERT_LT(vy, -3.0f);
    rb->node()->setPosition({7, 100, 0});
    frames(1);
    EXPECT_NEAR(rb->node()->position().x, 7.0f, 1e-4f);
    EXPECT_NEAR(rb->node()->position().y, 100.0f, 1.0f);
    EXPECT_LT(rb->velocity().y, vy);
}

// --- triggers ---------------------------------------------------------------------------------

TEST_F(PhysicsTest, TriggerReportsEnterAndExitToBothSides) {
    for (bool moverHasBody : {false, true}) {
        SCOPED_TRACE(moverHasBody ? "rigid body" : "scripted");
        BoxCollider* zone = box("Zone", {0, 0, 0}, {2, 2, 2});
        zone->setIsTrigger(true);
        auto* zoneLog = zone->node()->addComponent<TriggerLog>();
        zoneLog->setEnabled(false);  // disabled components still hear trigger events

        Node* mover = Node::create("Mover");
        mover->setPosition({-5, 0, 0});
        BoxCollider* moverBox = box("MoverBox", {-5, 0, 0}, {1, 1, 1}, mover);
        auto* moverLog = mover->addComponent<TriggerLog>();
        auto* childLog = moverBox->node()->addComponent<TriggerLog>();
        box("Tail", {-8, 0, 0}, {1, 1, 1}, mover);  // passes through after MoverBox
        if (moverHasBody) mover->addComponent<Rigidbody>()->setUseGravity(false);

        for (int i = 0; i < 75; ++i) {
            mover->translate({0.2f, 0, 0});
            frames(1);
        }
        const std::vector<std::string> zoneSaw{"enter:MoverBox", "exit:MoverBox", "enter:Tail", "exit:Tail"};
        const std::vector<std::string> childSaw{"enter:Zone", "exit:Zone"};
        EXPECT_EQ(zoneLog->events, zoneSaw);
        EXPECT_EQ(childLog->events, childSaw);
        // The rigid body's node hears its colliders' events too.
        const std::vector<std::string> bodySaw{"enter:Zone", "exit:Zone", "enter:Zone", "exit:Zone"};
        EXPECT_EQ(moverLog->events, moverHasBody ? bodySaw : std::vector<std::string>{});
        Engine::reset();
    }
}

TEST_F(PhysicsTest, ColliderLeavingTheWorldInsideATriggerExitsAtOnce) {
    enum class Way { DisableCollider, DeactivateNode, DestroyNode, MakeSolidTrigger };
    for (Way way : {Way::DisableCollider, Way::DeactivateNode, Way::DestroyNode, Way::MakeSolidTrigger}) {
        SCOPED_TRACE(static_cast<int>(way));
        BoxCollider* zone = box("Zone", {0, 0, 0}, {4, 4, 4});
        zone->setIsTrigger(true);
        auto* zoneLog = zone->node()->addComponent<TriggerLog>();
        BoxCollider* visitor = box("Visitor", {0, 0, 0}, {1, 1, 1});
        visitor->node()->addComponent<Rigidbody>()->setUseGravity(false);
        auto* visitorLog = visitor->node()->addComponent<TriggerLog>();
        frames(2);
        ASSERT_EQ(zoneLog->events, std::vector<std::string>{"enter:Visitor"});

        switch (way) {
        case Way::DisableCollider: visitor->setEnabled(false); break;
        case Way::DeactivateNode: visitor->node()->setActive(false); break;
        case Way::DestroyNode: Node::destroy(visitor->node()); frames(1); break;
        case Way::MakeSolidTrigger: zone->setIsTrigger(false); break;
        }
        const std::vector<std::string> zoneSaw{"enter:Visitor", "exit:Visitor"};
        EXPECT_EQ(zoneLog->events, zoneSaw);
        if (way != Way::DestroyNode) {
            EXPECT_EQ(visitorLog->events, (std::vector<std::string>{"enter:Zone", "exit:Zone"}));
            frames(3);  // nothing more while it stays away
            EXPECT_EQ(zoneLog->events, zoneSaw);
        }
        Engine::reset();
    }
}

TEST_F(PhysicsTest, HandlerSwitchingTheVisitorOffNeverGivesAnExitBeforeAnEnter) {
    struct Collector : TriggerLog {
        void onTriggerEnter(Collider* other) override {
            TriggerLog::onTriggerEnter(other);
            other->setEnabled(false);  // picked up
        }
    };
    BoxCollider* zone = box("Zone", {0, 0, 0}, {2, 2, 2});
    zone->setIsTrigger(true);
    auto* zoneLog = zone->node()->addComponent<Collector>();
    BoxCollider* coin = box("Coin", {0, 0, 0}, {1, 1, 1});
    auto* coinLog = coin->node()->addComponent<TriggerLog>();
    frames(3);
    EXPECT_EQ(zoneLog->events, (std::vector<std::string>{"enter:Coin", "exit:Coin"}));
    EXPECT_TRUE(coinLog->events.empty());  // switched off before it heard of the zone
    EXPECT_FALSE(coin->physicsRegistered);
}

TEST_F(PhysicsTest, TriggerIgnoresTheCollidersOfItsOwnBody) {
    Node* car = Node::create("Car");
    car->addComponent<BoxCollider>()->setSize({2, 1, 4});
    BoxCollider* sensor = box("Sensor", {0, 0, 0}, {4, 2, 6}, car);
    sensor->setIsTrigger(true);
    auto* log = sensor->node()->addComponent<TriggerLog>();
    frames(3);
    EXPECT_TRUE(log->events.empty());  // scripted car and its own sensor
    car->addComponent<Rigidbody>()->setUseGravity(false);
    frames(3);
    EXPECT_TRUE(log->events.empty());  // one body
    box("Other", {0, 0, 1}, {1, 1, 1});
    frames(2);
    EXPECT_EQ(log->events, std::vector<std::string>{"enter:Other"});

    // A body with nothing but a trigger passes through the ground.
    box("Ground", {0, -10.5f, 0}, {50, 1, 50});
    BoxCollider* ghost = box("Ghost", {20, -8, 0}, {1, 1, 1});
    ghost->setIsTrigger(true);
    Rigidbody* ghostBody = ghost->node()->addComponent<Rigidbody>();
    frames(45);
    EXPECT_LT(ghostBody->node()->position().y, -12.0f);
}

TEST_F(PhysicsTest, TriggerPairsFollowTheOverlapsOfTheBoxesAsTheyMove) {
    // Axis-aligned boxes, a third of them triggers, some long along the road, moved, teleported
    // and switched off and on at random: after every frame each side has heard exactly of the
    // boxes whose bounds now overlap its own.
    struct Inside : Component {
        std::vector<const Collider*> now;
        bool twice = false, unknownExit = false;
        void onTriggerEnter(Collider* o) override {
            if (std::find(now.begin(), now.end(), o) != now.end()) twice = true;
            now.push_back(o);
        }
        void onTriggerExit(Collider* o) override {
            auto it = std::find(now.begin(), now.end(), o);
            if (it == now.end()) unknownExit = true;
            else now.erase(it);
        }
    };
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    constexpr int N = 40;
    std::vector<BoxCollider*> boxes;
    std::vector<Inside*> logs;
    for (int i = 0; i < N; ++i) {
        const glm::vec3 size(0.5f + 5 * u(rng), 0.5f + 5 * u(rng), i % 8 == 0 ? 60.0f : 0.5f + 5 * u(rng));
        BoxCollider* c = box("B" + std::to_string(i), {20 * u(rng) - 10, 6 * u(rng) - 3, 160 * u(rng) - 80}, size);
        c->setIsTrigger(i % 3 == 0);
        boxes.push_back(c);
        logs.push_back(c->node()->addComponent<Inside>());
    }
    int overlapping = 0;
    for (int f = 0; f < 120; ++f) {
        for (int i = 0; i < N; ++i) {
            Node* n = boxes[i]->node();
            if (u(rng) < 0.35f) n->translate({u(rng) - 0.5f, 0.4f * u(rng) - 0.2f, 3 * u(rng) - 1.5f});
            if (u(rng) < 0.01f) n->setPosition({20 * u(rng) - 10, 6 * u(rng) - 3, 160 * u(rng) - 80});
            if (u(rng) < 0.02f) n->setActive(!n->activeSelf());
        }
        frames(1);
        for (int i = 0; i < N; ++i) {
            SCOPED_TRACE("frame " + std::to_string(f) + ", box " + std::to_string(i));
            ASSERT_FALSE(logs[i]->twice);
            ASSERT_FALSE(logs[i]->unknownExit);
            if (!boxes[i]->node()->activeSelf()) {
                ASSERT_TRUE(logs[i]->now.empty());
                continue;
            }
            for (int k = 0; k < N; ++k) {
                if (k == i) continue;
                const bool pairable = boxes[i]->isTrigger() || boxes[k]->isTrigger();
                const bool expect = pairable && boxes[k]->node()->activeSelf() &&
                                    boxes[i]->bounds().intersects(boxes[k]->bounds());
                const auto& now = logs[i]->now;
                ASSERT_EQ(std::find(now.begin(), now.end(), boxes[k]) != now.end(), expect) << "other box " << k;
                overlapping += expect ? 1 : 0;
            }
        }
    }
    EXPECT_GT(overlapping, 500);  // the run does exercise pairs
}

TEST_F(PhysicsTest, ColliderJoiningDuringATriggerEventIsPairedAtTheNextStep) {
    // A handler switches a box on inside another trigger and casts a ray, which brings the box
    // into the world while the step's events are still being delivered.
    struct Spawner : TriggerLog {
        Node* spawn = nullptr;
        void onTriggerEnter(Collider* other) override {
            TriggerLog::onTriggerEnter(other);
            spawn->setActive(true);
            RaycastHit hit;
            Physics::raycast({0, 50, 0}, {0, -1, 0}, 100, hit);
        }
    };
    BoxCollider* gate = box("Gate", {0, 0, 0}, {2, 2, 2});
    gate->setIsTrigger(true);
    auto* gateLog = gate->node()->addComponent<Spawner>();
    BoxCollider* catcher = box("Catcher", {20, 0, 0}, {4, 4, 4});
    catcher->setIsTrigger(true);
    auto* catcherLog = catcher->node()->addComponent<TriggerLog>();
    BoxCollider* bonus = box("Bonus", {20, 0, 0}, {1, 1, 1});
    bonus->node()->setActive(false);
    gateLog->spawn = bonus->node();
    frames(2);
    box("Runner", {0, 0, 0}, {1, 1, 1});
    frames(3);
    EXPECT_EQ(gateLog->events, std::vector<std::string>{"enter:Runner"});
    EXPECT_EQ(catcherLog->events, std::vector<std::string>{"enter:Bonus"});
}

// --- stepping only while a dynamic body is in the world ----------------------------------------

TEST_F(PhysicsTest, BodyAppearingAfterALongScriptedRunLandsAndIsPushedAtTheCarsSpeed) {
    // Road and car are known to the ray cast first, then move by script alone for three seconds:
    // the road is recycled ahead, the car drives on at 6 units per second.
    BoxCollider* road = box("Road", {0, -0.5f, -300}, {20, 1, 60});
    BoxCollider* car = box("Car", {0, 0.75f, 0}, {2, 1.5f, 4});
    RaycastHit hit;
    ASSERT_TRUE(Physics::raycast({0, 10, -300}, {0, -1, 0}, 20, hit));
    ASSERT_EQ(hit.collider, road);
    for (int f = 0; f < 90; ++f) {
        if (f == 10) road->node()->setPosition({0, -0.5f, 20});
        car->node()->translate({0, 0, 0.2f});
        frames(1);
    }
    // A crate dropped just in front of the car's nose.
    const float carZ = car->node()->position().z;
    Rigidbody* crate = body("Crate", {0, 0.52f, carZ + 2.52f});
    float fastest = 0;
    for (int f = 0; f < 30; ++f) {
        car->node()->translate({0, 0, 0.2f});
        frames(1);
        fastest = std::max(fastest, glm::length(crate->velocity()));
    }
    const glm::vec3 p = crate->node()->position();
    EXPECT_NEAR(p.y, 0.5f, 0.05f);                  // on the recycled road, not through it
    EXPECT_GT(p.z - (carZ + 2.52f), 4.0f);          // pushed along
    EXPECT_GT(p.z - car->node()->position().z, 2.4f);  // ahead of the nose, not passed through
    EXPECT_LT(p.z - car->node()->position().z, 6.0f);
    // At the car's pace (it moves 0.2 a frame, so Bullet sees 10 units per second in a frame's
    // first step), not flung by a speed worked out from where the car was seconds ago.
    EXPECT_LT(fastest, 12.0f);
}

TEST_F(PhysicsTest, CarThatStoppedWhileNothingWasSimulatedPushesNothing) {
    struct Drive : Component {
        bool on = true;
        void fixedUpdate() override {
            if (on) node()->translate({0, 0, 0.1f});
        }
    };
    ground();
    BoxCollider* car = box("Car", {0, 0.75f, 0}, {2, 1.5f, 4});
    auto* drive = car->node()->addComponent<Drive>();
    // The car drives at 5 units per second beside a floating crate that keeps pace (so the world
    // is stepped with the car in it), the crate goes, then the car stops and stands for three
    // seconds.
    Rigidbody* escort = body("Escort", {3.5f, 1, 0});
    escort->setUseGravity(false);
    escort->setVelocity({0, 0, 5});
    frames(20);
    Node::destroy(escort->node());
    frames(1);
    drive->on = false;
    frames(90);
    // A crate set down touching its nose stays put.
    const float nose = car->node()->position().z + 2.0f;
    Rigidbody* crate = body("Crate", {0, 0.5f, nose + 0.5f});
    frames(15);
    EXPECT_NEAR(crate->node()->position().z, nose + 0.5f, 0.05f);
    EXPECT_LT(glm::length(crate->velocity()), 0.1f);
}

TEST_F(PhysicsTest, CarComingFromAfarPushesASleepingCrate) {
    // The car starts far from the only dynamic body and drives into it at 10 units per second.
    struct Drive : Component {
        void fixedUpdate() override { node()->translate({0, 0, 0.2f}); }
    };
    ground();
    Rigidbody* crate = body("Crate", {0, 0.5f, 0});
    frames(150);
    ASSERT_TRUE(crate->isSleeping());
    BoxCollider* car = box("Car", {0, 0.75f, -40}, {2, 1.5f, 4});
    car->node()->addComponent<Drive>();
    float fastest = 0, closest = 100;
    for (int f = 0; f < 200; ++f) {  // 333 steps: the car ends near z = 27
        frames(1);
        fastest = std::max(fastest, glm::length(crate->velocity()));
        closest = std::min(closest, crate->node()->position().z - car->node()->position().z);
    }
    const float gap = crate->node()->position().z - car->node()->position().z;
    EXPECT_GT(crate->node()->position().z, 20.0f);  // pushed along
    EXPECT_GT(closest, 2.4f);                       // met at the nose, never sunk into it
    EXPECT_LT(gap, 4.0f);
    EXPECT_LT(fastest, 13.0f);                      // at about the car's pace
    EXPECT_NEAR(crate->node()->position().y, 0.5f, 0.1f);
}

TEST_F(PhysicsTest, TriggerEventsStayExactAsSimulationStartsAndStops) {
    BoxCollider* zone = box("Zone", {0, 0, 0}, {2, 2, 2});
    zone->setIsTrigger(true);
    auto* zoneLog = zone->node()->addComponent<TriggerLog>();
    BoxCollider* pad = box("Pad", {50, 0, 0}, {4, 4, 4});
    pad->setIsTrigger(true);
    auto* padLog = pad->node()->addComponent<TriggerLog>();
    BoxCollider* mover = box("Mover", {-5, 0, 0}, {1, 1, 1});
    auto* moverLog = mover->node()->addComponent<TriggerLog>();
    Rigidbody* crate = nullptr;
    for (int f = 0; f < 50; ++f) {
        // While the mover is inside the zone a dynamic body comes and goes, inside the pad.
        if (f == 20) {
            crate = body("Crate", {50, 0, 0});
            crate->setUseGravity(false);
        }
        if (f == 30) Node::destroy(crate->node());
        mover->node()->translate({0.2f, 0, 0});
        frames(1);
        if (f == 25) {
            EXPECT_EQ(zoneLog->events, std::vector<std::string>{"enter:Mover"});
        }
    }
    EXPECT_EQ(zoneLog->events, (std::vector<std::string>{"enter:Mover", "exit:Mover"}));
    EXPECT_EQ(moverLog->events, (std::vector<std::string>{"enter:Zone", "exit:Zone"}));
    EXPECT_EQ(padLog->events, (std::vector<std::string>{"enter:Crate", "exit:Crate"}));
}

// --- bounds and queries -----------------------------------------------------------------------

TEST_F(PhysicsTest, BoundsOfARotatedScaledBoxNeedNoPhysicsStep) {
    Node* parent = Node::create("Parent");
    parent->setLocalScale(glm::vec3(2));
    parent->setPosition({1, 2, 3});
    Node* n = Node::create("Box", parent);
    n->setLocalEulerAngles({0, 45, 0});
    auto* c = n->addComponent<BoxCollider>();
    c->setCenter({0, 0.5f, 0});
    c->setSize({2, 1, 4});
    const Bounds b = c->bounds();
    const float e = (2.0f + 4.0f) * std::sqrt(0.5f);  // half sizes 2 and 4, turned 45 degrees
    EXPECT_NEAR(b.center.x, 1.0f, 1e-4f);
    EXPECT_NEAR(b.center.y, 3.0f, 1e-4f);
    EXPECT_NEAR(b.center.z, 3.0f, 1e-4f);
    EXPECT_NEAR(b.extents.x, e, 1e-4f);
    EXPECT_NEAR(b.extents.y, 1.0f, 1e-4f);
    EXPECT_NEAR(b.extents.z, e, 1e-4f);
}

TEST_F(PhysicsTest, RaycastFindsTheNearestCollider) {
    BoxCollider* nearBox = box("Near", {0, 0, 5}, {2, 2, 2});
    box("Far", {0, 0, 10}, {2, 2, 2});
    BoxCollider* zone = box("Zone", {0, 0, 2}, {1, 1, 1});
    zone->setIsTrigger(true);
    // A body made of two child boxes: the ray names the child it meets.
    Node* rig = Node::create("Rig");
    rig->setPosition({10, 0, 0});
    box("RigA", {10, 0, 0}, {1, 1, 1}, rig);
    BoxCollider* rigB = box("RigB", {10, 0, 4}, {1, 1, 1}, rig);
    rig->addComponent<Rigidbody>()->setUseGravity(false);

    RaycastHit hit;
    ASSERT_TRUE(Physics::raycast({0, 0, 0}, {0, 0, 2}, 100, hit));
    EXPECT_EQ(hit.collider, nearBox);
    EXPECT_NEAR(hit.distance, 4.0f, 1e-3f);
    EXPECT_NEAR(hit.point.z, 4.0f, 1e-3f);
    EXPECT_NEAR(hit.normal.z, -1.0f, 1e-3f);

    ASSERT_TRUE(Physics::raycast({0, 0, 0}, {0, 0, 1}, 100, hit, true));
    EXPECT_EQ(hit.collider, zone);
    EXPECT_NEAR(hit.distance, 1.5f, 1e-3f);

    EXPECT_FALSE(Physics::raycast({0, 0, 0}, {0, 0, 1}, 3.5f, hit));
    EXPECT_EQ(hit.collider, nullptr);

    ASSERT_TRUE(Physics::raycast({10, 0, 8}, {0, 0, -1}, 100, hit));
    EXPECT_EQ(hit.collider, rigB);
    EXPECT_NEAR(hit.distance, 3.5f, 1e-3f);

    // A collider moved by script is found where it is now, before any step and after steps.
    nearBox->node()->setPosition({0, 0, 20});
    ASSERT_TRUE(Physics::raycast({0, 0, 0}, {0, 0, 1}, 100, hit));
    EXPECT_EQ(hit.collider->node()->name(), "Far");
    nearBox->node()->setPosition({0, 0, 5});
    frames(2);
    ASSERT_TRUE(Physics::raycast({0, 0, 0}, {0, 0, 2}, 100, hit));
    EXPECT_EQ(hit.collider, nearBox);
    // Switched off and on again between casts.
    nearBox->node()->setActive(false);
    frames(1);
    ASSERT_TRUE(Physics::raycast({0, 0, 0}, {0, 0, 2}, 100, hit));
    EXPECT_EQ(hit.collider->node()->name(), "Far");
    nearBox->node()->setActive(true);
    frames(1);
    ASSERT_TRUE(Physics::raycast({0, 0, 0}, {0, 0, 2}, 100, hit));
    EXPECT_EQ(hit.collider, nearBox);
}

// --- lifetime ---------------------------------------------------------------------------------

TEST_F(PhysicsTest, ObjectsLeaveTheWorldWithTheirComponents) {
    BoxCollider* a = box("A", {0, 0, 0}, {1, 1, 1});
    BoxCollider* b = box("B", {5, 0, 0}, {1, 1, 1});
    EXPECT_TRUE(Physics::installed());
    frames(1);
    EXPECT_EQ(Physics::objectCount(), 2u);

    // A rigid body takes over its node's collider: still one object for it.
    Rigidbody* rb = a->node()->addComponent<Rigidbody>();
    frames(1);
    EXPECT_EQ(Physics::objectCount(), 2u);
    EXPECT_LT(a->node()->position().y, 0.0f);  // it falls
    EXPECT_EQ(a->attachedRigidbody(), rb);

    // Without the body the collider is scripted again and stays where it is put.
    Node::destroy(rb);
    frames(1);
    EXPECT_EQ(Physics::objectCount(), 2u);
    a->node()->setPosition({0, 3, 0});
    frames(5);
    EXPECT_EQ(a->node()->position().y, 3.0f);
    EXPECT_EQ(a->attachedRigidbody(), nullptr);

    b->node()->setActive(false);
    frames(1);
    EXPECT_EQ(Physics::objectCount(), 1u);
    b->node()->setActive(true);
    frames(1);
    EXPECT_EQ(Physics::objectCount(), 2u);

    a->node()->addComponent<Rigidbody>();  // a body without a collider of its own
    Node::create("Loose")->addComponent<Rigidbody>();
    frames(1);
    EXPECT_EQ(Physics::objectCount(), 3u);

    Engine::reset();
    EXPECT_EQ(Physics::objectCount(), 0u);
    frames(2);  // an empty world steps quietly
    EXPECT_EQ(Physics::objectCount(), 0u);
}

TEST_F(PhysicsTest, ObjectsMadeAfterOthersWentAwayStartAfresh) {
    // A spinning, flying, frozen body with a big box, a big scripted box and a big trigger go away;
    // the next ones of each kind keep nothing of them.
    ground();
    Rigidbody* old = body("Old", {0, 5, 0}, {3, 3, 3});
    old->setConstraints(Rigidbody::FreezePositionX);
    old->setVelocity({0, 20, 5});
    old->setAngularVelocity({5, 5, 5});
    box("OldWall", {10, 1, 0}, {4, 4, 4});
    box("OldZone", {-10, 1, 0}, {4, 4, 4})->setIsTrigger(true);
    frames(5);
    for (const char* name : {"Old", "OldWall", "OldZone"}) Node::destroy(Node::findPath(name));
    frames(1);

    Rigidbody* crate = body("Crate", {20, 3, 0});
    crate->node()->addComponent<TriggerLog>();
    BoxCollider* wall = box("Wall", {30, 0.5f, 0}, {1, 1, 1});
    BoxCollider* zone = box("Zone", {20, 1.2f, 0}, {1, 1, 1});
    zone->setIsTrigger(true);
    auto* zoneLog = zone->node()->addComponent<TriggerLog>();
    frames(1);
    EXPECT_NEAR(glm::length(crate->angularVelocity()), 0.0f, 1e-4f);
    EXPECT_NEAR(crate->velocity().z, 0.0f, 1e-4f);
    frames(60);
    EXPECT_NEAR(crate->node()->position().y, 0.5f, 0.03f);  // its own unit box on the ground
    EXPECT_NEAR(crate->node()->position().x, 20.0f, 1e-3f);
    crate->addForce({10, 0, 0}, ForceMode::VelocityChange);  // x is free again
    frames(3);
    EXPECT_GT(crate->node()->position().x, 20.2f);
    RaycastHit hit;
    ASSERT_TRUE(Physics::raycast({35, 0.5f, 0}, {-1, 0, 0}, 100, hit));
    EXPECT_EQ(hit.collider, wall);
    EXPECT_NEAR(hit.distance, 4.5f, 1e-3f);
    EXPECT_EQ(zoneLog->events, std::vector<std::string>{"enter:Crate"});  // a small zone now
    EXPECT_FALSE(Physics::raycast({20, 3, 0}, {0, 1, 0}, 100, hit, true));
}

TEST_F(PhysicsTest, SameSetUpGivesTheSameResultAfterAReset) {
    auto run = [] {
        ground();
        std::vector<Rigidbody*> crates;
        for (int i = 0; i < 6; ++i) {
            Rigidbody* rb = body("Crate" + std::to_string(i), {0.3f * i, 1.0f + 1.2f * i, 0.1f * i});
            rb->setAngularVelocity({0.5f * i, 1, 0});
            crates.push_back(rb);
        }
        BoxCollider* pusher = box("Pusher", {-4, 0.5f, 0}, {1, 1, 1});
        std::vector<float> out;
        for (int f = 0; f < 60; ++f) {
            pusher->node()->translate({0.1f, 0, 0});
            crates[f % 6]->addRelativeForce({0, 0, 20});
            frames(1);
        }
        for (Rigidbody* rb : crates) {
            const glm::vec3 p = rb->node()->position();
            const glm::quat q = rb->node()->rotation();
            out.insert(out.end(), {p.x, p.y, p.z, q.x, q.y, q.z, q.w});
        }
        Engine::reset();
        return out;
    };
    const std::vector<float> first = run();
    const std::vector<float> second = run();
    EXPECT_EQ(first, second);
}

}  // namespace
