// Traffic movement, the dodge rule, lane changes and the walks over the active-car registry.
#include "WorldFixture.h"
#include "engine/math/MathUtil.h"
#include "engine/render/Components.h"
#include "engine/tween/Tween.h"
#include "game/world/CarLightRay.h"
#include "game/world/HitBox.h"
#include <glm/gtc/quaternion.hpp>
#include <algorithm>
#include <cmath>
#include <functional>
#include <random>

using namespace game;
using worldtest::WorldTest;

namespace {
constexpr float kLeft = -6.5f, kMid = 0.0f, kRight = 6.5f;

class Cars : public WorldTest {
protected:
    // A traffic car of kind 0 whose node is called name, at pos.
    Car* car(const glm::vec3& pos, const std::string& name = "Car_Blue", int type = 0) {
        owned.push_back(std::make_unique<Car>(type, carNode(name, pos)));
        return owned.back().get();
    }
    std::vector<std::unique_ptr<Car>> owned;
    void TearDown() override {
        owned.clear();
        WorldTest::TearDown();
    }
};
}  // namespace

TEST_F(Cars, ConstructionRegistersAndSharesRestPoseByName) {
    engine::Node* first = carNode("Car_Green", glm::vec3(0, 0.5f, 10));
    first->setEulerAngles(glm::vec3(0, 0, 10));
    Car a(1, first);
    engine::Node* second = carNode("Car_Green", glm::vec3(6.5f, 3.0f, 40));
    second->setEulerAngles(glm::vec3(0, 45, 0));
    Car b(1, second);
    ASSERT_EQ(Car::activeCars.size(), 2u);
    EXPECT_TRUE(a.active());
    EXPECT_EQ(a.state(), Car::ST_NORMAL);
    EXPECT_FLOAT_EQ(second->position().y, 0.5f);  // the first model's road height
    EXPECT_NEAR(second->eulerAngles().y, 0.0f, 1e-3f);
    EXPECT_NEAR(second->eulerAngles().z, 10.0f, 1e-3f);
    EXPECT_EQ(a.collider.get(), first->getComponent<engine::BoxCollider>());
}

TEST_F(Cars, DodgeRuleForCarsInTheSameLane) {
    struct Case {
        float x, xOffset, gap;
        bool dodges;
        uint8_t state;
        int turnIdx;
    } cases[] = {
        {kLeft, 0.0f, 8.0f, true, Car::ST_TURN_RIGHT, 1},
        {kRight, 0.0f, 8.0f, true, Car::ST_TURN_LEFT, 1},
        {kLeft, 0.0f, 10.0f, true, Car::ST_TURN_RIGHT, 1},
        {kLeft, 0.0f, 11.0f, false, Car::ST_NORMAL, 0},
        {kLeft, 0.01f, 8.0f, false, Car::ST_NORMAL, 0},  // not exactly in lane
        {kLeft, 0.0f, -8.0f, false, Car::ST_NORMAL, 0},  // the other car is behind
        {kLeft, 0.0f, 0.0f, false, Car::ST_NORMAL, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "x " << c.x << " offset " << c.xOffset << " gap " << c.gap);
        Car* behind = car(glm::vec3(c.x, 0, 100));
        car(glm::vec3(c.x + c.xOffset, 0, 100 + c.gap));
        EXPECT_EQ(behind->CheckDodge(), c.dodges);
        EXPECT_EQ(behind->state(), c.state);
        if (c.dodges) { EXPECT_EQ(behind->turnIdx, c.turnIdx); }
        owned.clear();
    }
}

TEST_F(Cars, MiddleLaneCarPicksEitherSide) {
    int left = 0, right = 0;
    for (int i = 0; i < 200; ++i) {
        Car* behind = car(glm::vec3(kMid, 0, 0));
        car(glm::vec3(kMid, 0, 5));
        ASSERT_TRUE(behind->CheckDodge());
        if (behind->state() == Car::ST_TURN_LEFT) {
            EXPECT_EQ(behind->turnIdx, 0);
            ++left;
        } else {
            EXPECT_EQ(behind->turnIdx, 2);
            ++right;
        }
        owned.clear();
    }
    EXPECT_GT(left, 70);
    EXPECT_GT(right, 70);
}

TEST_F(Cars, CarAheadThatIsChangingLaneIsIgnored) {
    Car* behind = car(glm::vec3(kLeft, 0, 0));
    Car* ahead = car(glm::vec3(kLeft, 0, 5));
    ahead->setState(Car::ST_TURN_RIGHT);
    EXPECT_FALSE(behind->CheckDodge());
}

TEST_F(Cars, LaneChangeEndsExactlyOnTheLaneStraightWithNewSpeed) {
    Car* c = car(glm::vec3(kLeft, 0, 0));
    Car* blocker = car(glm::vec3(kLeft, 0, 8));
    blocker->IsCollider = true;  // stands still
    c->Speed = 50.0f;
    frames(1);
    c->Update();
    ASSERT_EQ(c->state(), Car::ST_TURN_RIGHT);
    EXPECT_EQ(c->dir, Car::TURN_DIR::RIGHT);
    EXPECT_FLOAT_EQ(c->Speed, 50.0f);  // the turn starts; the 2 % loss comes with each step
    int updates = 1;
    while (c->state() != Car::ST_NORMAL && updates < 400) {
        c->Update();
        ++updates;
    }
    // 6.5 units at 0.05 a frame, give or take float rounding of the steps.
    EXPECT_NEAR(updates, 131, 2);
    EXPECT_EQ(c->transform->position().x, kMid);
    EXPECT_EQ(c->dir, Car::TURN_DIR::NORMAL);
    EXPECT_GE(c->Speed, Global::NPC_CAR_SPEED[0]);
    EXPECT_LE(c->Speed, Global::NPC_CAR_SPEED[1]);
    frames(12);  // the straightening tween (0.3 s) runs out
    EXPECT_NEAR(c->transform->eulerAngles().z, 0.0f, 1e-2f);
}

TEST_F(Cars, TiltTweensToRestPosePlusFiveDegrees) {
    Car* traffic = car(glm::vec3(kLeft, 0, 0));
    traffic->Turn(Car::TURN_DIR::LEFT);
    Car* police = car(glm::vec3(kRight, 0, 0), "Police", Global::POLICE_CAR_TYPE);
    police->Turn(Car::TURN_DIR::RIGHT);
    frames(12);
    const glm::vec3 t = traffic->transform->eulerAngles();
    EXPECT_NEAR(t.z, 355.0f, 1e-2f);
    EXPECT_NEAR(t.y, 0.0f, 1e-2f);
    EXPECT_NEAR(police->transform->eulerAngles().y, 5.0f, 1e-2f);
}

TEST_F(Cars, UpdateMovesForwardUnlessHiddenOrHit) {
    Car* c = car(glm::vec3(kMid, 0, 0));
    c->Speed = 45.0f;
    frames(1);
    const float dt = engine::Time::deltaTime();
    c->Update();
    EXPECT_NEAR(c->transform->position().z, 45.0f * dt, 1e-4f);
    c->IsCollider = true;
    c->Update();
    EXPECT_NEAR(c->transform->position().z, 45.0f * dt, 1e-4f);
    c->IsCollider = false;
    c->Speed = 0.0f;  // a stopped car draws a new speed
    c->Update();
    EXPECT_GE(c->Speed, Global::NPC_CAR_SPEED[0] * 0.98f);
}

TEST_F(Cars, UpdateActiveCarsCullsAtOrBehindTheLine) {
    Car* atLine = car(glm::vec3(kLeft, 0, -30));
    Car* behind = car(glm::vec3(kMid, 0, -31));
    Car* ahead = car(glm::vec3(kRight, 0, -29.9f));
    Car* orphan = car(glm::vec3(kRight, 0, 50));
    engine::Node::destroy(orphan->transform.get());
    frames(1);
    ahead->Speed = 42.0f;
    Car::UpdateActiveCars(-30.0f);
    ASSERT_EQ(Car::activeCars.size(), 1u);
    EXPECT_EQ(Car::activeCars[0], ahead);
    EXPECT_GT(ahead->transform->position().z, -29.9f);
    for (Car* gone : {atLine, behind}) {
        EXPECT_EQ(gone->transform.get(), nullptr);
        EXPECT_FALSE(gone->active());
    }
}

TEST_F(Cars, HitMarksOneCarAndGivesEveryCarABody) {
    engine::Node* player = carNode("Player", glm::vec3(kMid, 0, 0));
    auto* hitBox = player->getComponent<engine::BoxCollider>();
    Car* hit = car(glm::vec3(kMid, 0, 2), "Car_Oil", Global::CAR_OIL);
    Car* other = car(glm::vec3(kLeft, 0, 40), "Car_Green", Global::CAR_GREEN);
    other->Speed = 44.0f;
    ASSERT_TRUE(Car::HitTestWithActiveCars(hitBox));
    EXPECT_TRUE(hit->IsCollider);
    EXPECT_EQ(hit->Speed, 0.0f);
    EXPECT_FALSE(other->IsCollider);
    for (Car* c : {hit, other}) {
        auto* rb = c->transform->getComponent<engine::Rigidbody>();
        ASSERT_NE(rb, nullptr);
        EXPECT_EQ(rb->mass(), Global::NPC_CAR_MASS[c->Type]);
        EXPECT_EQ(rb->drag(), Global::NPC_CAR_DRAG[c->Type]);
    }
    // No overlap: no hit.
    hit->transform->setPosition(glm::vec3(kRight, 0, 60));
    EXPECT_FALSE(Car::HitTestWithActiveCars(hitBox));
    EXPECT_FALSE(Car::HitTestWithActiveCars(nullptr));
}

TEST_F(Cars, PoliceHitBoxCountsOnlyNearThePlayer) {
    engine::Node* player = engine::Node::create("Player");
    auto* hitBox = player->addComponent<engine::BoxCollider>();
    hitBox->setSize(glm::vec3(2.0f, 2.0f, 30.0f));  // long, so every case overlaps
    struct Case {
        float dz;
        bool hits;
    } cases[] = {{-4.9f, false}, {-4.8f, true}, {0.0f, true}, {6.0f, true}, {6.1f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dz);
        Car* police = car(glm::vec3(kMid, 0, c.dz), "Police", Global::POLICE_CAR_TYPE);
        EXPECT_EQ(Car::HitTestWithActiveCars(hitBox), c.hits);
        EXPECT_EQ(police->IsCollider, c.hits);
        owned.clear();
    }
    // An ordinary car at the same distance counts.
    car(glm::vec3(kMid, 0, 6.1f));
    EXPECT_TRUE(Car::HitTestWithActiveCars(hitBox));
}

TEST_F(Cars, DisposeAndClearLeaveCleanNodes) {
    Car* a = car(glm::vec3(kLeft, 0, 10));
    Car* b = car(glm::vec3(kMid, 0, 10));
    engine::Node* an = a->transform.get();
    Car::AddRigidOnCar(a);
    a->IsCollider = true;
    an->setEulerAngles(glm::vec3(30, 20, 10));
    Car::ClearActiveCars();
    frames(1);
    EXPECT_TRUE(Car::activeCars.empty());
    EXPECT_FALSE(an->activeSelf());
    EXPECT_EQ(an->getComponent<engine::Rigidbody>(), nullptr);
    EXPECT_FALSE(an->getComponent<engine::BoxCollider>()->enabled());
    EXPECT_NEAR(glm::length(an->eulerAngles()), 0.0f, 1e-3f);
    EXPECT_FALSE(a->IsCollider);
    EXPECT_EQ(b->transform.get(), nullptr);
    b->Dispose();  // no node: nothing happens
    EXPECT_EQ(Car::AddRigidOnCar(b), nullptr);
    EXPECT_EQ(Car::AddRigidOnCar(nullptr), nullptr);
}

TEST_F(Cars, DestroyedWrapperLeavesTheRegistry) {
    car(glm::vec3(kLeft, 0, 10));
    EXPECT_EQ(Car::activeCars.size(), 1u);
    owned.clear();
    EXPECT_TRUE(Car::activeCars.empty());
}

TEST_F(Cars, QuickApartLookNeverMissesATouchAndSparesFarBoxes) {
    // Boxes of every shape, offset, scale and turn, placed at random around a hit box: whenever
    // the exact bounds touch, the quick look must not call them apart.
    engine::Node* player = carNode("Player", glm::vec3(0.0f));
    const engine::Bounds hit = player->getComponent<engine::BoxCollider>()->bounds();
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    int touching = 0, spared = 0;
    for (int i = 0; i < 4000; ++i) {
        engine::Node* n = engine::Node::create("Box");
        auto* box = n->addComponent<engine::BoxCollider>();
        box->setCenter(glm::vec3(u(rng), u(rng), u(rng)) * 2.0f);
        box->setSize(glm::vec3(u(rng) + 1.1f, u(rng) + 1.1f, u(rng) + 1.1f) * 2.0f);
        n->setLocalScale(glm::vec3(u(rng) + 1.5f, u(rng) + 1.5f, u(rng) + 1.5f));
        n->setEulerAngles(glm::vec3(u(rng), u(rng), u(rng)) * 180.0f);
        n->setPosition(glm::vec3(u(rng) * 10.0f, u(rng) * 6.0f, u(rng) * 16.0f));
        const bool touches = box->bounds().intersects(hit);
        const bool apart = certainlyApart(*box, hit);
        if (touches) {
            ++touching;
            ASSERT_FALSE(apart) << "box " << i;
        }
        spared += apart ? 1 : 0;
        engine::Node::destroy(n);
    }
    EXPECT_GT(touching, 100) << "spared " << spared;
    EXPECT_GT(spared, 1000) << "touching " << touching;
    // A box that just touches the hit box face to face still counts.
    engine::Node* edge = carNode("Edge", glm::vec3(0.0f, 0.0f, 4.0f));
    EXPECT_FALSE(certainlyApart(*edge->getComponent<engine::BoxCollider>(), hit));
    EXPECT_TRUE(edge->getComponent<engine::BoxCollider>()->bounds().intersects(hit));
    // Far down the road it is spared; under a parent it is always left to the exact test.
    edge->setPosition(glm::vec3(0.0f, 0.0f, 300.0f));
    EXPECT_TRUE(certainlyApart(*edge->getComponent<engine::BoxCollider>(), hit));
    edge->setParent(player, true);
    EXPECT_FALSE(certainlyApart(*edge->getComponent<engine::BoxCollider>(), hit));
}

TEST_F(Cars, HeadlightBeamTurnsAboutItsOwnUpAxisToFaceTheCameraAndFadesWithTheView) {
    engine::Node* camNode = engine::Node::create("Main Camera");
    auto* cam = camNode->addComponent<engine::Camera>();
    engine::Node* body = engine::Node::create("Car");
    body->setEulerAngles(glm::vec3(0.0f, 30.0f, 6.0f));  // turned and leaning, as in a lane change
    engine::Node* beamNode = engine::Node::create("LightRay", body);
    beamNode->setLocalPosition(glm::vec3(0.8f, 0.5f, 2.0f));
    auto* mr = beamNode->addComponent<engine::MeshRenderer>();
    mr->materials.push_back(std::make_shared<engine::Material>());
    mr->materials.front()->setColor(glm::vec4(1.0f, 0.9f, 0.7f, 1.0f));
    auto* beam = beamNode->addComponent<CarLightRay>();
    beam->meshRenderer = mr;
    beam->mainCam = cam;
    beam->maxAngle = 180.0f;

    const glm::vec3 up = beamNode->up();
    // Ahead to the right; straight behind the beam (opposite its forward axis: a half turn about
    // its up axis, never a flip over); above to the left.
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        const glm::vec3 place = k == 0   ? beamNode->position() + glm::vec3(20.0f, 3.0f, 30.0f)
                                : k == 1 ? beamNode->position() - beamNode->forward() * 12.0f
                                         : beamNode->position() + glm::vec3(-9.0f, 15.0f, -4.0f);
        camNode->setPosition(place);
        beam->update();
        const glm::vec3 local = glm::inverse(beamNode->rotation()) * (place - beamNode->position());
        EXPECT_NEAR(local.x, 0.0f, 1e-3f);
        EXPECT_GT(local.z, 0.0f);
        EXPECT_NEAR(glm::dot(beamNode->up(), up), 1.0f, 1e-5f);  // it turned about its up axis only
    }

    // The camera looks at right angles to the beam's up axis: halfway along the default curve.
    camNode->setRotation(glm::quatLookAtLH(glm::normalize(glm::cross(up, glm::vec3(1.0f, 0.0f, 0.0f))), up));
    beam->fixedUpdate();
    const glm::vec4 c = mr->materials.front()->color();
    EXPECT_NEAR(c.a, 0.5f, 1e-3f);
    EXPECT_FLOAT_EQ(c.r, 1.0f);
    EXPECT_FLOAT_EQ(c.g, 0.9f);

    // A beam that is not drawn (day and dusk) is left as it is.
    mr->setEnabled(false);
    const glm::quat before = beamNode->rotation();
    camNode->setPosition(beamNode->position() + glm::vec3(-30.0f, 0.0f, 5.0f));
    camNode->setRotation(glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    beam->update();
    beam->fixedUpdate();
    EXPECT_EQ(beamNode->rotation(), before);
    EXPECT_NEAR(mr->materials.front()->color().a, 0.5f, 1e-3f);
}

// A beam's fade is worked out again after every change it depends on, and only then: the camera
// turned or moved by a parent, the car turned, the angle or the curve changed; two beams share
// one camera.
TEST_F(Cars, HeadlightFadeFollowsEveryChangeBetweenPhysicsSteps) {
    engine::Node* rig = engine::Node::create("Rig");
    engine::Node* camNode = engine::Node::create("Main Camera", rig);
    auto* cam = camNode->addComponent<engine::Camera>();
    engine::Node* body = engine::Node::create("Car");
    struct Beam {
        engine::MeshRenderer* mr;
        CarLightRay* ray;
        engine::Node* node;
    };
    auto makeBeam = [&](const char* name, const glm::vec3& euler) {
        engine::Node* n = engine::Node::create(name, body);
        n->setLocalEulerAngles(euler);
        auto* mr = n->addComponent<engine::MeshRenderer>();
        mr->materials.push_back(std::make_shared<engine::Material>());
        auto* ray = n->addComponent<CarLightRay>();
        ray->meshRenderer = mr;
        ray->mainCam = cam;
        return Beam{mr, ray, n};
    };
    Beam beams[2] = {makeBeam("LightRay", glm::vec3(90.0f, 0.0f, 0.0f)), makeBeam("LightRay2", glm::vec3(60.0f, 20.0f, 0.0f))};
    // The fade a beam should show: the curve at the angle between its up axis and the view.
    auto expected = [&](const Beam& b) {
        const float cosine = glm::dot(glm::normalize(b.node->up()), glm::normalize(camNode->forward()));
        const float angle = std::acos(std::clamp(cosine, -1.0f, 1.0f)) * engine::MathUtil::RAD2DEG;
        return b.ray->curve.Evaluate(angle / b.ray->maxAngle);
    };
    auto step = [&] {
        for (Beam& b : beams) b.ray->fixedUpdate();
    };
    auto check = [&](const char* what) {
        for (const Beam& b : beams) {
            SCOPED_TRACE(std::string(what) + " " + b.node->name());
            EXPECT_FLOAT_EQ(b.mr->materials.front()->color().a, expected(b));
        }
    };
    step();
    check("first step");
    const std::pair<const char*, std::function<void()>> changes[] = {
        {"camera turned", [&] { camNode->setLocalEulerAngles(glm::vec3(25.0f, 10.0f, 0.0f)); }},
        {"camera's rig turned", [&] { rig->setLocalEulerAngles(glm::vec3(0.0f, -40.0f, 0.0f)); }},
        {"car turned", [&] { body->setEulerAngles(glm::vec3(0.0f, 15.0f, 8.0f)); }},
        {"angle changed", [&] { beams[0].ray->maxAngle = 40.0f; beams[1].ray->maxAngle = 120.0f; }},
        {"curve changed", [&] { for (Beam& b : beams) b.ray->curve.keys = {{0.0f, 0.8f}, {0.5f, 0.3f}, {1.0f, 0.1f}}; }},
        {"beam turned in place", [&] { beams[1].node->setLocalEulerAngles(glm::vec3(10.0f, 0.0f, 30.0f)); }},
    };
    for (const auto& [what, change] : changes) {
        const float before[2] = {beams[0].mr->materials.front()->color().a, beams[1].mr->materials.front()->color().a};
        change();
        step();
        check(what);
        EXPECT_TRUE(beams[0].mr->materials.front()->color().a != before[0] ||
                    beams[1].mr->materials.front()->color().a != before[1])
            << what << " changed no fade: the case shows nothing";
        step();  // a second step with nothing moved keeps it
        check(what);
    }
    // The camera turned between the two beams of one step: the second sees the new view.
    beams[0].ray->fixedUpdate();
    camNode->setLocalEulerAngles(glm::vec3(-20.0f, 70.0f, 0.0f));
    beams[1].ray->fixedUpdate();
    EXPECT_FLOAT_EQ(beams[1].mr->materials.front()->color().a, expected(beams[1]));
}
