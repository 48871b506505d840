// Tilt steering and the race camera in a running race.
#include "scenario/RaceFixture.h"
#include "engine/math/Euler.h"
#include "engine/math/MathUtil.h"
#include "engine/platform/Screen.h"
#include "engine/render/Components.h"

using namespace racetest;
using game::Game;
using game::Global;

namespace {

class SteeringCamera : public RaceFixture {
protected:
    void SetUp() override {
        RaceFixture::SetUp();
        selectCar(0);
        game::PoliceCar::_lastDeactiveTime = 1e9f;
        loadRace();
        startRacing();
        Global::Instance()->npcCarTemplates.clear();
        game::Car::ClearActiveCars();
        game::PoliceCar::_lastDeactiveTime = 1e9f;  // leaving the road restarted its pause
    }
    void TearDown() override {
        engine::Input::setTilt(0.0f);
        RaceFixture::TearDown();
    }
    static float angleBetween(const glm::quat& a, const glm::quat& b) {
        const float d = std::min(1.0f, std::fabs(glm::dot(glm::normalize(a), glm::normalize(b))));
        return 2.0f * std::acos(d) * engine::MathUtil::RAD2DEG;
    }
    static constexpr float DT = 1.0f / 30.0f;
};

}  // namespace

TEST_F(SteeringCamera, TiltMovesTheCarSidewaysAndTurnsItsBody) {
    // Flat: no sideways step, the body turns back towards straight at rate dt x 10.
    const glm::quat turned = engine::eulerToQuat(glm::vec3(0.0f, 30.0f, 0.0f));
    car()->setRotation(turned);
    const float x0 = car()->position().x;
    frames(1);
    EXPECT_FLOAT_EQ(car()->position().x, x0);
    EXPECT_NEAR(angleBetween(car()->rotation(), glm::quat(1, 0, 0, 0)), 30.0f * (1.0f - DT * 10.0f), 0.05f);

    // A step of 0.005 lies in the dead zone: the car moves, the target stays straight.
    engine::Input::setTilt(0.005f / (DT * 40.0f));
    const float x1 = car()->position().x;
    frames(1);
    EXPECT_NEAR(car()->position().x - x1, 0.005f, 1e-4f);
    EXPECT_NEAR(angleBetween(game()->targetRotation, glm::quat(1, 0, 0, 0)), 0.0f, 1e-3f);

    // A steady 0.5 g moves the car 20 units a second.
    engine::Input::setTilt(0.5f);
    car()->setPosition(glm::vec3(-6.0f, car()->position().y, car()->position().z));
    frames(15);
    EXPECT_NEAR(car()->position().x, 4.0f, 1e-3f);

    // A strong tilt keeps the car at the road edge with the body turned by the full figure.
    engine::Input::setTilt(2.0f);
    frames(30);
    EXPECT_FLOAT_EQ(car()->position().x, Global::ROAD_HALF_SIZE);
    const glm::vec3 full = glm::vec3(0.1f, 1.1f, 0.3f) * Global::MAX_CAR_TURN_ANGLE;
    EXPECT_NEAR(angleBetween(game()->targetRotation, engine::eulerToQuat(full)), 0.0f, 1e-3f);
    EXPECT_NEAR(angleBetween(car()->rotation(), game()->targetRotation), 0.0f, 0.01f);
    engine::Input::setTilt(-2.0f);
    frames(30);
    EXPECT_FLOAT_EQ(car()->position().x, -Global::ROAD_HALF_SIZE);

    // While paused the car neither moves nor turns.
    pressBack();
    const glm::vec3 p = car()->position();
    const glm::quat r = car()->rotation();
    engine::Input::setTilt(1.0f);
    frames(10);
    EXPECT_EQ(car()->position(), p);
    EXPECT_EQ(car()->rotation(), r);
}

TEST_F(SteeringCamera, TheCameraDropsBackAndWidensWhileBoosting) {
    ASSERT_NEAR(game()->curCamDis, 7.0f, 1e-3f);
    game()->mainCam->fieldOfView = 60.0f;
    frameWithInput([] { engine::Input::setKey(engine::Key::Nitro, true); });
    // One frame of the nitro follow: distance 7 -> 8 at rate 4, field of view 60 -> 75 at rate 1.
    EXPECT_NEAR(game()->curCamDis, 7.0f + 1.0f * DT * 4.0f, 1e-4f);
    EXPECT_NEAR(game()->mainCam->fieldOfView, 60.0f + 15.0f * DT, 1e-4f);
    EXPECT_NEAR(car()->position().z - camera()->position().z, game()->curCamDis, 1e-3f);
    frames(60);
    EXPECT_NEAR(game()->curCamDis, 8.0f, 0.01f);
    frameWithInput([] { engine::Input::setKey(engine::Key::Nitro, false); });
    frames(60);
    EXPECT_NEAR(game()->curCamDis, 7.0f, 0.01f);
    EXPECT_NEAR(camera()->position().y, car()->position().y + game()->cameraSet.height, 1e-3f);
}

TEST_F(SteeringCamera, TheCameraFollowsSidewaysOrDriftsBackToTheMiddle) {
    engine::Input::setTilt(0.5f);
    frames(10);
    EXPECT_FLOAT_EQ(camera()->position().x, car()->position().x);  // at 30 fps the factor is 1

    game()->cameraSet.followX = false;
    const float camX = camera()->position().x;
    frames(1);
    EXPECT_NEAR(camera()->position().x, camX * (1.0f - DT * 4.0f), 1e-4f);
    frames(90);
    EXPECT_NEAR(camera()->position().x, 0.0f, 0.05f);
    EXPECT_GT(car()->position().x, 6.0f);
}

TEST_F(SteeringCamera, ScreenPointsAndTheCameraRevision) {
    // The car is straight ahead of the camera: it projects onto the middle of the screen in x.
    const glm::vec3 sp = game()->GetScreenPoint(car()->position());
    EXPECT_NEAR(sp.x, engine::Screen::width() * 0.5f, 1.0f);
    EXPECT_GT(sp.z, 0.0f);

    struct Case {
        float from, target, expected;
    };
    for (const Case& c : {Case{1.0f, 0.0f, 0.94f}, Case{-1.0f, 0.0f, -0.94f}, Case{0.05f, 0.0f, 0.0f}}) {
        Game::cameraMove.x = c.from;
        game()->ReviseCameraX(glm::vec3(c.target, 9.0f, 9.0f));
        EXPECT_NEAR(Game::cameraMove.x, c.expected, 1e-5f) << c.from;
    }
}
