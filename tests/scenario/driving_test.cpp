// Driving rules in running races: nitro, the timed rise of the cruising speed, speed pads,
// invincibility against traffic, score and distance.
#include "scenario/RaceFixture.h"
#include "engine/render/Components.h"
#include "game/world/Item.h"
#include "game/world/SpeedItem.h"
#include <cmath>

using namespace racetest;
using game::Game;
using game::Global;
using SpeedState = game::Game::SPEED_STATE;

namespace {

class Driving : public RaceFixture {
protected:
    // A race in ST_RUN on an empty road: no police car, no new traffic, no speed pad in reach.
    void startQuietRace(int carIndex) {
        selectCar(carIndex);
        game::PoliceCar::_lastDeactiveTime = 1e9f;
        loadRace();
        startRacing();
        Global::Instance()->npcCarTemplates.clear();
        game::Car::ClearActiveCars();
        game::PoliceCar::_lastDeactiveTime = 1e9f;  // leaving the road restarted its pause
        game::GameScene* scene = game::GameScene::Instance();
        scene->ClearRoadItem();
        scene->nextGenItemTime = 1e9f;  // no new items either
        parkSpeedPads();
    }
    // Every speed pad on the list far ahead, so none is taken and no new one is laid.
    void parkSpeedPads() {
        if (game()->speedItems.empty()) game()->generateSpeedItem();
        for (auto& pad : game()->speedItems)
            if (pad) pad->getTrans()->setPosition(glm::vec3(0.0f, 0.0f, 1e7f));
    }
    // The first pad on the list, put right under the player's car.
    engine::Node* padUnderCar() {
        if (game()->speedItems.empty()) game()->generateSpeedItem();
        engine::Node* pad = game()->speedItems.front()->getTrans();
        pad->setPosition(car()->position() + glm::vec3(0.0f, 0.0f, 1.0f));
        return pad;
    }
    void nitro(bool down) {
        frameWithInput([down] { engine::Input::setKey(engine::Key::Nitro, down); });
    }
    static float speed() { return Game::moveSpeed().z; }
    static SpeedState speedState() { return game()->curSpeedState(); }
};

}  // namespace

TEST_F(Driving, NitroRisesAtTheCarsAccelerationToTheCapAndFallsBackToExactlyTheCruisingSpeed) {
    startQuietRace(0);  // acceleration 10, cap 190
    ASSERT_FLOAT_EQ(speed(), 70.0f);
    nitro(true);
    EXPECT_EQ(speedState(), SpeedState::SPEED_UP);
    EXPECT_TRUE(game()->nitroEffect->activeSelf());
    EXPECT_FALSE(game()->speedObjEffect->activeSelf());  // the button shows the flame only
    frames(29);
    EXPECT_NEAR(speed(), 80.0f, 0.01f);  // 10 per second
    EXPECT_NEAR(game()->curCamDis, 8.0f, 0.05f);  // the camera drops back while boosting
    ASSERT_TRUE(runUntil([] { return speed() >= 190.0f; }, 12 * 30 + 5));
    frames(30);
    ASSERT_EQ(state(), Game::ST_RUN) << ::testing::PrintToString(stateTrail());
    EXPECT_FLOAT_EQ(speed(), 190.0f);
    EXPECT_FLOAT_EQ(ui()->speed(), 190.0f);
    EXPECT_GT(game()->mainCam->fieldOfView, 70.0f);

    nitro(false);
    EXPECT_EQ(speedState(), SpeedState::SLOW_DOWN);
    frames(29);
    ASSERT_EQ(state(), Game::ST_RUN) << ::testing::PrintToString(stateTrail());
    EXPECT_NEAR(speed(), 170.0f, 0.05f);  // twice the acceleration on the way down
    ASSERT_TRUE(runUntil([] { return speedState() == SpeedState::NORMAL; }, 6 * 30 + 5));
    EXPECT_EQ(speed(), 70.0f);
    frames(30);
    EXPECT_EQ(speed(), 70.0f);
    std::vector<int> speedStates;
    for (auto& j : traceEvents("speedState")) speedStates.push_back(j["to"].get<int>());
    EXPECT_EQ(speedStates, (std::vector<int>{1, 2, 0}));
    EXPECT_EQ(notifyCount("PLAY_MUSIC"), 1);  // the boost loop
}

TEST_F(Driving, NitroDuringTheCountdownDoesNothing) {
    selectCar(0);
    loadRace();
    frames(2);
    ASSERT_EQ(state(), Game::ST_COUNTDOWN);
    nitro(true);
    EXPECT_EQ(speedState(), SpeedState::NORMAL);
    EXPECT_TRUE(game::GameUI::speedUpPressBtn);
    EXPECT_FALSE(game()->nitroEffect->activeSelf());
}

TEST_F(Driving, TheCruisingSpeedStepsOnceAtThirtySecondsOfRaceClock) {
    startQuietRace(1);
    game()->gameTime = 29.8f;
    frames(3);
    EXPECT_FLOAT_EQ(game()->baseCarSpeed.z, 70.0f);
    ASSERT_TRUE(runUntil([] { return ui()->time() >= 30000; }, 10));
    frames(1);
    EXPECT_FLOAT_EQ(game()->baseCarSpeed.z, 80.0f);
    EXPECT_FLOAT_EQ(Game::maxSpeed, Global::MAX_CAR_SPEED[1] + 10.0f);
    EXPECT_TRUE(ui()->speedUpShown);
    frames(45);  // the rest of second 30 and beyond: no second step
    EXPECT_FLOAT_EQ(game()->baseCarSpeed.z, 80.0f);
    EXPECT_FLOAT_EQ(speed(), 80.0f);  // closed in at three times the acceleration
    EXPECT_TRUE(ui()->speedUpShown);
    frames(50);
    EXPECT_FALSE(ui()->speedUpShown);  // the notice hides itself after 3 s

    // After the fifth step (150 s) the clock no longer raises it.
    game()->gameTime = 179.9f;
    frames(15);
    EXPECT_FLOAT_EQ(game()->baseCarSpeed.z, 80.0f);
}

// Every car closes in on a new cruising speed without stepping past it and then holds it: the
// speed, the HUD's figure and the once-a-second race lines all show it from 2 s on, frame after
// frame. From below it is the 30-second step of the cruising speed; from above, a speed left over
// the cruising speed (as the drive-in after a crash can leave it) in the same state.
struct SettleCase {
    int car;
    bool fromAbove;
};

class Settling : public Driving, public ::testing::WithParamInterface<SettleCase> {};

TEST_P(Settling, EndsExactlyOnTheCruisingSpeedWithinTwoSeconds) {
    const SettleCase c = GetParam();
    startQuietRace(c.car);
    frames(3 * 30);  // past the HUD's 2 s run-up of the speed figure at the start
    ASSERT_EQ(speedState(), SpeedState::NORMAL);
    float target = 70.0f;
    if (c.fromAbove) {
        Game::_moveSpeed.z = 82.7f;
    } else {
        game()->gameTime = 29.9f;
        ASSERT_TRUE(runUntil([] { return game()->baseCarSpeed.z == 80.0f; }, 10));
        target = 80.0f;
    }
    const size_t linesBefore = traceEvents("race").size();
    float last = speed();
    for (int frame = 1; frame <= 6 * 30; ++frame) {
        frames(1);
        ASSERT_EQ(speedState(), SpeedState::NORMAL);
        // Each step moves towards the cruising speed and never beyond it.
        if (c.fromAbove) {
            ASSERT_GE(speed(), target) << "frame " << frame;
            ASSERT_LE(speed(), last) << "frame " << frame;
        } else {
            ASSERT_LE(speed(), target) << "frame " << frame;
            ASSERT_GE(speed(), last) << "frame " << frame;
        }
        last = speed();
        if (frame < 2 * 30) continue;
        ASSERT_EQ(speed(), target) << "frame " << frame;
        ASSERT_EQ(ui()->speed(), target) << "frame " << frame;
        ASSERT_EQ(ui()->speedTxt->text(), std::to_string(static_cast<int>(target))) << "frame " << frame;
    }
    const auto lines = traceEvents("race");
    ASSERT_GE(lines.size(), linesBefore + 5);
    for (size_t i = linesBefore + 2; i < lines.size(); ++i)
        EXPECT_EQ(lines[i]["speed"].get<double>(), target) << lines[i].dump();
}

INSTANTIATE_TEST_SUITE_P(EveryCar, Settling,
                         ::testing::Values(SettleCase{0, false}, SettleCase{1, false}, SettleCase{2, false},
                                           SettleCase{3, false}, SettleCase{0, true}, SettleCase{1, true},
                                           SettleCase{2, true}, SettleCase{3, true}),
                         [](const auto& info) {
                             return "Car" + std::to_string(info.param.car) +
                                    (info.param.fromAbove ? "FromAbove" : "FromBelow");
                         });

TEST_F(Driving, ASpeedPadForcesTwoSecondsOfBoost) {
    startQuietRace(0);
    engine::Node* pad = padUnderCar();
    frames(1);
    EXPECT_EQ(speedState(), SpeedState::SPEED_UP);
    EXPECT_TRUE(game()->forceSpeed);
    EXPECT_NEAR(speed(), 90.0f, 0.5f);  // +20 at once
    EXPECT_TRUE(game()->speedObjEffect->activeSelf());
    // The next frame lays a new pad 300 to 599 ahead.
    frames(1);
    ASSERT_EQ(game()->speedItems.size(), 1u);
    const float ahead = game()->speedItems.back()->getTrans()->position().z - car()->position().z;
    EXPECT_GE(ahead, 300.0f - 2.0f);
    EXPECT_LE(ahead, 599.0f);
    nitro(true);   // the button cannot end the pad's boost early either way
    nitro(false);
    EXPECT_EQ(speedState(), SpeedState::SPEED_UP);
    ASSERT_TRUE(runUntil([] { return !game()->forceSpeed; }, 70));
    EXPECT_EQ(speedState(), SpeedState::SLOW_DOWN);
    EXPECT_FALSE(pad->activeSelf());  // back in the race's node pool
    EXPECT_FALSE(game()->speedObjEffect->activeSelf());
}

TEST_F(Driving, ASpeedPadTakenWithTheButtonHeldHandsBackToTheButton) {
    startQuietRace(0);
    nitro(true);
    EXPECT_FALSE(game()->speedObjEffect->activeSelf());
    frames(10);
    const float before = speed();
    padUnderCar();
    frames(1);
    EXPECT_EQ(speedState(), SpeedState::SPEED_UP);
    EXPECT_GT(speed(), before + 19.0f);
    EXPECT_TRUE(game()->speedObjEffect->activeSelf());  // the pad shows the speed light
    ASSERT_TRUE(runUntil([] { return !game()->forceSpeed; }, 70));
    EXPECT_EQ(speedState(), SpeedState::SPEED_UP);  // still held
    EXPECT_FALSE(game()->speedObjEffect->activeSelf());
    EXPECT_TRUE(game()->nitroEffect->activeSelf());
}

TEST_F(Driving, InvincibilityPassesThroughTrafficAndTheFrameAfterItEndsCrashes) {
    startQuietRace(2);
    game::GameScene* scene = game::GameScene::Instance();
    const size_t before = scene->list_items.size();
    scene->GenerateItems(Global::ITEM_GOD, car()->position() + glm::vec3(0.0f, 0.0f, 1.0f));
    ASSERT_EQ(scene->list_items.size(), before + 1);
    frames(1);
    ASSERT_TRUE(Global::isShowGod);
    EXPECT_EQ(game()->mycarAllMaterials.front()->shader(), engine::Shader::find("iPhone/AlphaBlend_Color"));

    // A traffic car overlapping the player and keeping its pace.
    game::NpcCar* npc = game::NpcCar::CreateInstance(Global::CAR_BLUE);
    ASSERT_NE(npc, nullptr);
    npc->transform->setPosition(glm::vec3(car()->position().x, npc->transform->position().y, car()->position().z));
    npc->Speed = Global::START_CAR_SPEED.z * 0.6f;
    int frame = 0;
    while (Global::isShowGod && frame < 11 * 30) {
        frames(1);
        ++frame;
        ASSERT_EQ(state(), Game::ST_RUN) << "crashed while invincible, frame " << frame;
        ASSERT_FALSE(npc->IsCollider);
    }
    EXPECT_NEAR(frame, 10 * 30, 3);  // 7 s, then 3 s of warning
    EXPECT_TRUE(car()->activeSelf());  // the blinking ends with the car shown
    EXPECT_NE(game()->mycarAllMaterials.front()->shader(), engine::Shader::find("iPhone/AlphaBlend_Color"));
    frames(1);
    EXPECT_EQ(state(), Game::ST_AFTER_COLLIDE);
    EXPECT_TRUE(npc->IsCollider);
}

TEST_F(Driving, ScoreAndDistanceCountOneFrameInFiveAndRaiseTheTrafficLimit) {
    startQuietRace(0);
    ASSERT_EQ(Global::m_scoreMultiFactor, 1);
    const float d0 = Global::m_distance;
    const float s0 = Global::m_score;
    frames(300);  // 10 s at 70: sixty counts of 1.4
    EXPECT_NEAR(Global::m_distance - d0, 84.0f, 0.05f);
    EXPECT_NEAR(Global::m_score - s0, 84.0f, 0.05f);
    EXPECT_EQ(ui()->score(), static_cast<int>(Global::m_score));
    EXPECT_EQ(Global::maxNpcCarNum, 3);

    Global::m_distance = 198.7f;
    frames(5);
    EXPECT_GE(Global::m_distance, 200.0f);
    EXPECT_EQ(Global::maxNpcCarNum, 4);
    Global::m_distance = 2399.0f;
    frames(5);
    EXPECT_EQ(Global::maxNpcCarNum, 15);
    Global::m_distance = 3000.0f;
    frames(5);
    EXPECT_EQ(Global::maxNpcCarNum, 15);
}

TEST_F(Driving, PickupsOneAFrameWithTheMagnetPullingNearbyCoins) {
    startQuietRace(1);
    game::GameScene* scene = game::GameScene::Instance();
    scene->ClearRoadItem();
    const glm::vec3 p = car()->position();
    scene->GenerateItems(Global::ITEM_COIN, p + glm::vec3(0.0f, 0.0f, 0.5f));
    scene->GenerateItems(Global::ITEM_MAGNET, p + glm::vec3(0.0f, 0.0f, 0.5f));
    ASSERT_EQ(scene->list_items.size(), 2u);
    const int gold = ui()->gold();
    const int saved = game::LocalDB::gold();
    const int sounds = notifyCount("PLAY_SOUND");

    frames(1);  // the magnet, last on the list, is taken first
    EXPECT_TRUE(Global::isShowMagnet);
    EXPECT_EQ(ui()->gold(), gold);
    EXPECT_EQ(scene->list_items.size(), 1u);
    frames(1);  // then the coin
    EXPECT_EQ(ui()->gold(), gold + 5);
    EXPECT_EQ(game::LocalDB::gold(), saved + 5);
    EXPECT_TRUE(scene->list_items.empty());
    EXPECT_EQ(notifyCount("PLAY_SOUND"), sounds + 2);
    EXPECT_TRUE(game()->goldEffect->node()->activeSelf());
    frames(16);
    EXPECT_FALSE(game()->goldEffect->node()->activeSelf());  // visible for half a second

    // With the magnet on, a coin 29 units ahead starts flying to the car; one 31 away stays.
    scene->GenerateItems(Global::ITEM_COIN, car()->position() + glm::vec3(0.0f, 0.0f, 29.0f + 1.4f));
    scene->GenerateItems(Global::ITEM_COIN, car()->position() + glm::vec3(0.0f, 0.0f, 31.0f + 1.4f));
    ASSERT_EQ(scene->list_items.size(), 2u);
    game::Item* near = scene->list_items[0];
    game::Item* far = scene->list_items[1];
    frames(1);
    EXPECT_TRUE(near->isMoving());
    EXPECT_FALSE(far->isMoving());

    // A life with full lives is consumed and changes nothing.
    scene->ClearRoadItem();
    game()->setCarLife(Global::CAR_LIFE[1]);
    scene->GenerateItems(Global::ITEM_LIFE, car()->position() + glm::vec3(0.0f, 0.0f, 0.5f));
    frames(1);
    EXPECT_EQ(ui()->life(), Global::CAR_LIFE[1]);
    EXPECT_TRUE(scene->list_items.empty());
}
