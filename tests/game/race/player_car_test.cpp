// The player's car outside a running race: the life count's clamp and ad bonus, the speed
// property, loading the car model, its translucent look and the pooled effects.
#include "scenario/RaceFixture.h"
#include "content/race/RaceContent.h"
#include "engine/physics/Physics.h"
#include "engine/render/Components.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "game/race/Effects.h"

using namespace racetest;
using game::Game;
using game::Global;

namespace {

// A race controller and a HUD in an otherwise empty scene; no frame is run, so the race does
// not start by itself.
class PlayerCar : public RaceFixture {
protected:
    void SetUp() override {
        RaceFixture::SetUp();
        ASSERT_TRUE(engine::SceneManager::loadSceneNow("Empty"));
        content::configureGlobal();
        game::LocalDB::Init();
        hud = engine::Node::create("GameUI")->addComponent<game::GameUI>();
        engine::Node* cam = engine::Node::create("Main Camera");
        cam->addComponent<engine::Camera>();
        g = cam->addComponent<Game>();
        g->ui = hud;
        g->alphaColor_shader = engine::Shader::find("iPhone/AlphaBlend_Color");
    }
    game::GameUI* hud = nullptr;
    Game* g = nullptr;
};

std::vector<const engine::Shader*> shadersOf(const Game* g) {
    std::vector<const engine::Shader*> out;
    for (auto& m : g->mycarAllMaterials) out.push_back(m->shader());
    return out;
}

}  // namespace

TEST_F(PlayerCar, LifeCountIsClampedToTheCarsLivesPlusAPendingAdBonus) {
    struct Case {
        int car;
        int set;
        bool bonus;
        int expected;
    };
    const Case cases[] = {
        {0, 5, false, 1},   // above the car's lives
        {3, -2, false, 0},  // never below zero
        {2, 2, false, 2},
        {1, 2, true, 3},    // the ad bonus may go one above the car's lives
        {3, 5, true, 5},    // the clamp comes before the bonus: 4 + 1
        {0, 0, true, 1},
    };
    for (const Case& c : cases) {
        Game::selectCar = c.car;
        Global::adExtraLife = c.bonus;
        g->setCarLife(c.set);
        EXPECT_EQ(g->carLife(), c.expected) << "car " << c.car << " set " << c.set << " bonus " << c.bonus;
        EXPECT_FALSE(Global::adExtraLife) << "the bonus is used up";
    }
    // A life item taken at the bonus count: the count goes back to the car's lives.
    Game::selectCar = 1;
    Global::adExtraLife = true;
    g->setCarLife(2);
    ASSERT_EQ(g->carLife(), 3);
    g->setCarLife(g->carLife() + 1);
    EXPECT_EQ(g->carLife(), 2);
}

TEST_F(PlayerCar, SpeedIsClampedAndRaisesTheScoreMultiplier) {
    Game::selectCar = 0;  // cap 190, one multiplier step per 15 above 70
    Game::maxSpeed = Global::MAX_CAR_SPEED[0];
    hud->selectCar = 0;
    struct Case {
        float set;
        float stored;
        int multiplier;
    };
    const Case cases[] = {
        {500.0f, 190.0f, 8},  // capped
        {-5.0f, 0.0f, 8},     // at or below the start speed the multiplier is kept
        {100.0f, 100.0f, 2},
        {80.0f, 80.0f, 1},    // a factor below 2 counts as 1
        {70.0f, 70.0f, 1},
    };
    for (const Case& c : cases) {
        Game::setMoveSpeed(glm::vec3(0.0f, 0.0f, c.set));
        EXPECT_FLOAT_EQ(Game::moveSpeed().z, c.stored) << c.set;
        EXPECT_FLOAT_EQ(hud->speed(), c.stored) << c.set;
        EXPECT_EQ(Global::m_scoreMultiFactor, c.multiplier) << c.set;
    }
    // The same z again changes nothing, not even the HUD.
    hud->setSpeed(12.0f);
    Game::setMoveSpeed(glm::vec3(1.0f, 2.0f, 70.0f));
    EXPECT_FLOAT_EQ(hud->speed(), 12.0f);
    EXPECT_EQ(Game::moveSpeed(), glm::vec3(0.0f, 0.0f, 70.0f));
}

TEST_F(PlayerCar, LoadingFindsTheModelsPartsAndReplacesAnEarlierModel) {
    selectCar(2);
    game::LocalDB::reset();
    game::LocalDB::Init();
    g->LoadMyCar();
    ASSERT_TRUE(g->mycarTrans);
    EXPECT_EQ(g->mycarTrans->name(), "mycar");
    EXPECT_EQ(Game::selectCar, 2);
    EXPECT_FLOAT_EQ(Game::maxSpeed, Global::MAX_CAR_SPEED[2]);
    EXPECT_TRUE(g->mycarCollider);
    EXPECT_TRUE(g->nitroEffect && g->stopNitroEffect && g->speedObjEffect);
    ASSERT_TRUE(g->carEffects);
    EXPECT_EQ(g->carEffects->parent(), g->mycarTrans.get());
    ASSERT_TRUE(g->goldEffect && g->toolEffect);
    EXPECT_FALSE(g->goldEffect->node()->activeSelf());
    EXPECT_FALSE(g->toolEffect->node()->activeSelf());
    EXPECT_FALSE(g->mycarAllMaterials.empty());
    EXPECT_EQ(g->mycarAllMaterials.size(), g->mycarOriginShaders.size());

    g->ShowCarGas(true);
    EXPECT_TRUE(g->nitroEffect->activeSelf());
    EXPECT_FALSE(g->stopNitroEffect->activeSelf());
    EXPECT_TRUE(g->speedObjEffect->activeSelf());

    engine::Node* first = g->mycarTrans.get();
    g->LoadMyCar();
    EXPECT_NE(g->mycarTrans.get(), first);
    EXPECT_FALSE(first->activeInHierarchy());
    EXPECT_EQ(engine::Node::findPath("mycar"), g->mycarTrans.get());
    frames(1);  // the old model is gone at the end of the frame
    EXPECT_EQ(engine::Node::findPath("mycar"), g->mycarTrans.get());
}

TEST_F(PlayerCar, HidingAndUnhidingSwapShadersAndKeepTheTint) {
    g->LoadMyCar();
    ASSERT_FALSE(g->mycarAllMaterials.empty());
    const auto original = shadersOf(g);
    const engine::Shader* alpha = engine::Shader::find("iPhone/AlphaBlend_Color");
    ASSERT_NE(alpha, nullptr);
    for (auto* s : original) ASSERT_NE(s, alpha);

    g->SetCarHiding();
    for (auto& m : g->mycarAllMaterials) {
        EXPECT_EQ(m->shader(), alpha);
        EXPECT_EQ(m->getColor("_TintColor"), glm::vec4(1.0f, 1.0f, 1.0f, 0.2f));
    }
    g->SetCarHiding();
    g->SetCarUnHiding();
    EXPECT_EQ(shadersOf(g), original);
    g->SetCarUnHiding();
    EXPECT_EQ(shadersOf(g), original);
    for (auto& m : g->mycarAllMaterials) EXPECT_EQ(m->getColor("_TintColor"), glm::vec4(1.0f, 1.0f, 1.0f, 0.2f));
}

TEST_F(PlayerCar, MaterialsComeFromBothWheelGroupsAndSharedOnesAreCopied) {
    // A model whose renderers share one material with something outside the car.
    auto shared = std::make_shared<engine::Material>(engine::Shader::find("Mobile/Diffuse"));
    engine::MeshBuilder b;
    b.box(glm::vec3(0.0f), glm::vec3(1.0f));
    auto mesh = b.build();
    auto renderer = [&](engine::Node* n) {
        auto* r = n->addComponent<engine::MeshRenderer>();
        r->mesh = mesh;
        r->materials.push_back(shared);
        return r;
    };
    engine::Prefabs::registerPrefab("Car/TestTwoWheelGroups", [&](engine::Node* parent) {
        engine::Node* root = engine::Node::create("TwoWheelGroups", parent);
        engine::Node* meshes = engine::Node::create("Meshes", root);
        meshes->addComponent<engine::BoxCollider>();
        renderer(meshes);
        renderer(engine::Node::create("Roof", meshes));
        renderer(engine::Node::create("Whells", root));
        renderer(engine::Node::create("Wheels", root));
        engine::Node::create("Gas", root);
        return root;
    });
    engine::Node* outside = engine::Node::create("Bystander");
    auto* outsideRenderer = renderer(outside);
    Global::Instance()->myCars[0].templatePath = "Car/TestTwoWheelGroups";
    Game::selectCar = 0;

    g->LoadMyCar();
    ASSERT_EQ(g->mycarAllMaterials.size(), 4u);
    g->SetCarHiding();
    EXPECT_EQ(outsideRenderer->material()->shader(), engine::Shader::find("Mobile/Diffuse"));
    EXPECT_EQ(outsideRenderer->material()->getColor("_TintColor"), glm::vec4(1.0f));
    auto* roof = g->mycarTrans->find("Meshes/Roof")->getComponent<engine::MeshRenderer>();
    EXPECT_EQ(roof->material()->shader(), engine::Shader::find("iPhone/AlphaBlend_Color"));
}

TEST_F(PlayerCar, DriveInRaisesTheSpeedByTenPerFrameAndMayOvershoot) {
    g->LoadMyCar();
    g->cameraTrans = g->node();
    g->baseCarSpeed = glm::vec3(0.0f, 0.0f, 70.0f);
    Game::_moveSpeed = glm::vec3(0.0f, 0.0f, 35.0f);
    std::vector<float> seen;
    for (int i = 0; i < 6; ++i) {
        g->ShowMyCar();
        seen.push_back(Game::moveSpeed().z);
    }
    EXPECT_EQ(seen, (std::vector<float>{45, 55, 65, 75, 75, 75}));
}

TEST_F(PlayerCar, EffectsComeFromTheirPools) {
    EXPECT_EQ(game::Effects::GetEffect(Global::P_EFFECT + 7), nullptr);
    engine::Node* coin = game::Effects::GetEffect(game::Effects::E_COIN);  // made when none is idle
    ASSERT_NE(coin, nullptr);
    game::Effects::Recover(game::Effects::E_COIN, coin);
    EXPECT_FALSE(coin->activeSelf());

    game::Effects::Show(game::Effects::E_COIN, glm::vec3(1.0f, 0.0f, 5.0f));
    EXPECT_TRUE(coin->activeSelf());  // the idle one was taken
    frames(20);                       // it rises for half a second, then goes back to its pool
    EXPECT_FALSE(coin->activeSelf());
    EXPECT_NEAR(coin->position().y, 3.0f, 1e-3);
    EXPECT_NEAR(coin->position().z, 6.0f, 1e-3);
    EXPECT_EQ(game::Effects::GetEffect(game::Effects::E_COIN), coin);
}

TEST(PlayerCarRules, PointInBoundsLooksAtXAndZOnly) {
    const engine::Bounds box(glm::vec3(0.0f, 0.0f, 10.0f), glm::vec3(2.0f, 2.0f, 4.0f));
    struct Case {
        glm::vec3 p;
        bool inside;
    };
    const Case cases[] = {
        {{0, 0, 10}, true}, {{1, 50, 12}, true}, {{-1, -50, 8}, true},  // edges count, y is ignored
        {{1.01f, 0, 10}, false}, {{0, 0, 7.99f}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(Game::IsPointInBounds(box, c.p), c.inside) << c.p.x << "," << c.p.z;
}
