// The race as a player sees it, drawn offscreen: boost, speed-pad and crash effects that never
// burn into flat white blocks, and a crash that bursts where the cars meet while the camera
// stands still.
#include "render/DrawnRaceFixture.h"
#include "content/models/Weather.h"
#include "content/race/CrashEffects.h"
#include "engine/render/Canvas2D.h"
#include "engine/render/Display.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"
#include "engine/ui/UI.h"
#include "game/world/SpeedItem.h"
#include <functional>
#include <string>
#include <vector>

namespace {

using content::models::Weather;
using game::Game;
using game::Global;

class RaceLook : public rendertest::DrawnRaceFixture, public ::testing::WithParamInterface<Weather> {
protected:

    // A running race with the given car in the given weather, no traffic and no items.
    void startRace(int carIndex, Weather w) {
        selectCar(carIndex);
        game::PoliceCar::_lastDeactiveTime = 1e9f;
        loadRace();
        enableWeather(w);
        startRacing();
        clearRoad();
        if (game()->speedItems.empty()) game()->generateSpeedItem();
        for (auto& pad : game()->speedItems)
            if (pad) pad->getTrans()->setPosition(glm::vec3(0.0f, 0.0f, 1e7f));
    }
    void nitro(bool down) {
        frameWithInput([down] { engine::Input::setKey(engine::Key::Nitro, down); });
    }
    static engine::Node* uiRoot() { return engine::Node::findWithTag("GameUIRoot"); }
    static engine::Node* crashNode() {
        auto* fx = engine::findObjectOfType<content::CrashEffects>(true);
        return fx ? fx->node() : nullptr;
    }

    // The frame as it is now, without the HUD over it.
    static rendertest::Image sceneOnly() {
        engine::Node* hud = uiRoot();
        if (hud) hud->setActive(false);
        rendertest::Image img = rendertest::draw();
        if (hud) hud->setActive(true);
        return img;
    }
    // Blocks of 8 x 8 pixels all pure white with the effects drawn that are not so without them:
    // white that the effects made.
    static int whiteBlocksMadeBy(const std::vector<engine::Node*>& effects) {
        const rendertest::Image with = sceneOnly();
        std::vector<bool> shown;
        for (engine::Node* n : effects) {
            shown.push_back(n->activeSelf());
            n->setActive(false);
        }
        const rendertest::Image without = sceneOnly();
        for (size_t i = 0; i < effects.size(); ++i) effects[i]->setActive(shown[i]);
        auto whiteBlock = [](const rendertest::Image& img, int x0, int y0) {
            for (int y = y0; y < y0 + 8; ++y)
                for (int x = x0; x < x0 + 8; ++x) {
                    const unsigned char* p = &img.rgba[(static_cast<size_t>(y) * img.width + x) * 4];
                    if (p[0] != 255 || p[1] != 255 || p[2] != 255) return false;
                }
            return true;
        };
        int blocks = 0;
        for (int y = 0; y + 8 <= with.height; y += 2)
            for (int x = 0; x + 8 <= with.width; x += 2)
                if (whiteBlock(with, x, y) && !whiteBlock(without, x, y)) ++blocks;
        return blocks;
    }
    static size_t particlesUnder(engine::Node* n) {
        std::vector<engine::ParticleSystem*> all;
        n->getComponentsInChildren<engine::ParticleSystem>(all, false);
        size_t count = 0;
        for (auto* ps : all) count += ps->particles().size();
        return count;
    }
};

}  // namespace

TEST_P(RaceLook, BoostSpeedPadAndCrashEffectsNeverBurnToFlatWhite) {
    startRace(1, GetParam());
    engine::Node* gas = car()->find("Gas");
    ASSERT_NE(gas, nullptr);

    nitro(true);
    frames(20);
    ASSERT_TRUE(game()->nitroEffect->activeSelf());
    ASSERT_GT(particlesUnder(game()->nitroEffect.get()), 10u);
    EXPECT_EQ(whiteBlocksMadeBy({gas}), 0) << "boosting";

    // A speed pad under the car: the trail and the streaks come on too.
    game()->speedItems.front()->getTrans()->setPosition(car()->position() + glm::vec3(0.0f, 0.0f, 1.0f));
    ASSERT_TRUE(runUntil([] { return game()->forceSpeed; }, 5));
    frames(8);
    ASSERT_TRUE(game()->speedObjEffect->activeSelf());
    ASSERT_GT(particlesUnder(game()->speedObjEffect.get()), 0u);
    EXPECT_EQ(whiteBlocksMadeBy({gas}), 0) << "on a speed pad";

    // A stopped car ahead: the crash.
    game::NpcCar* npc = game::NpcCar::CreateInstance(Global::CAR_BLUE);
    ASSERT_NE(npc, nullptr);
    npc->transform->setPosition(glm::vec3(car()->position().x, npc->transform->position().y, car()->position().z + 6.0f));
    npc->Speed = 0.0f;
    ASSERT_TRUE(runUntil([] { return state() == Game::ST_AFTER_COLLIDE; }, 10));
    EXPECT_EQ(whiteBlocksMadeBy({gas, crashNode()}), 0) << "in the crash";
}

TEST_P(RaceLook, ACrashBurstsWhereTheCarsMeetInsideTheCrashFramesAndTheCameraStaysStill) {
    startRace(1, GetParam());  // two lives: the race goes on after the crash
    engine::Node* fxNode = crashNode();
    ASSERT_NE(fxNode, nullptr);
    auto* fx = fxNode->getComponent<content::CrashEffects>();
    ASSERT_NE(fx, nullptr);
    nitro(true);  // closing in on the car ahead
    frames(10);
    EXPECT_EQ(fx->bursts(), 0) << "nothing before a crash";
    EXPECT_EQ(particlesUnder(fxNode), 0u);

    game::NpcCar* npc = game::NpcCar::CreateInstance(Global::CAR_BLUE);
    ASSERT_NE(npc, nullptr);
    npc->transform->setPosition(glm::vec3(car()->position().x, npc->transform->position().y, car()->position().z + 6.0f));
    npc->Speed = 0.0f;
    ASSERT_TRUE(runUntil([] { return state() == Game::ST_AFTER_COLLIDE; }, 30));
    // The burst is there on the crash's first frame, between the two cars.
    EXPECT_EQ(fx->bursts(), 1);
    const glm::vec3 at = fxNode->position();
    EXPECT_GT(at.z, car()->position().z);
    EXPECT_LT(at.z, npc->transform->position().z);
    EXPECT_NEAR(at.x, car()->position().x, 1.0f);
    EXPECT_EQ(fx->flash->particles().size(), 1u);
    EXPECT_GT(fx->sparks->particles().size(), 20u);
    EXPECT_GT(fx->smoke->particles().size(), 4u);
    // And it shows: the burst's point is brighter with the effects than without them.
    engine::Camera* cam = engine::Camera::main();
    ASSERT_NE(cam, nullptr);
    const glm::vec3 onScreen = cam->worldToScreenPoint(at);
    const glm::vec3 lit = sceneOnly().at(onScreen.x, onScreen.y);
    fxNode->setActive(false);
    const glm::vec3 unlit = sceneOnly().at(onScreen.x, onScreen.y);
    fxNode->setActive(true);
    EXPECT_GT(lit.r + lit.g + lit.b, unlit.r + unlit.g + unlit.b + 0.4f);

    // The camera does not move, let alone shake, while the crash lasts.
    const glm::vec3 camAt = camera()->position();
    int crashFrames = 0;
    while (state() == Game::ST_AFTER_COLLIDE && crashFrames < 200) {
        frames(1);
        ++crashFrames;
        if (state() == Game::ST_AFTER_COLLIDE) { ASSERT_EQ(camera()->position(), camAt) << "frame " << crashFrames; }
    }
    EXPECT_EQ(fx->bursts(), 1) << "one crash, one burst";

    // The flash is gone within a fifth of a second, the smoke within a second and a half.
    frames(std::max(0, 7 - crashFrames));
    EXPECT_TRUE(fx->flash->particles().empty());
    EXPECT_FALSE(fx->smoke->particles().empty());
    frames(40);
    EXPECT_EQ(particlesUnder(fxNode), 0u);
}

INSTANTIATE_TEST_SUITE_P(Weathers, RaceLook, ::testing::Values(Weather::Day, Weather::Night),
                         [](const ::testing::TestParamInfo<Weather>& i) { return std::string(content::models::weatherName(i.param)); });
