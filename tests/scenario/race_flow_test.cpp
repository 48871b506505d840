// Whole races, headless: the opening countdown, crashes and recovery, the end of the race,
// restart, revival after a video, and the pause on the back key.
#include "scenario/RaceFixture.h"
#include "engine/physics/Physics.h"
#include <algorithm>
#include <cmath>

using namespace racetest;
using game::Game;

namespace {

// A traffic car put right in front of the player's car, in its lane: the next collision test hits.
game::NpcCar* placeCarInFrontOfPlayer() {
    game::NpcCar* npc = nullptr;
    for (int kind = 0; kind < game::Global::NPC_CAR_TYPE && !npc; ++kind) npc = game::NpcCar::CreateInstance(kind);
    if (!npc) return nullptr;
    engine::Node* player = game::Game::Instance()->mycarTrans.get();
    const glm::vec3 p = player->position();
    npc->transform->setPosition(glm::vec3(p.x, npc->transform->position().y, p.z + 2.0f));
    return npc;
}

int countNodesNamed(const std::string& name) {
    int n = 0;
    std::function<void(engine::Node*)> walk = [&](engine::Node* node) {
        if (node->name() == name && !node->pendingDestroy()) ++n;
        for (size_t i = 0; i < node->childCount(); ++i) walk(node->child(i));
    };
    for (auto& s : engine::SceneManager::scenes())
        for (size_t i = 0; i < s->rootCount(); ++i) walk(s->root(i));
    return n;
}

}  // namespace

using RaceFlow = RaceFixture;

TEST_F(RaceFlow, CountdownDrivesInThenCruisesUntilTheRaceStarts) {
    loadRace();
    frames(1);
    EXPECT_EQ(state(), Game::ST_COUNTDOWN);
    EXPECT_EQ(notifyCount("SHOW_COUNTDOWN"), 1);
    // The camera starts 30 ahead of the car, which drives in at half again the camera's pace.
    ASSERT_TRUE(runUntil([] { return state() == Game::ST_DEMO; }, 120));
    EXPECT_GE(car()->position().z, camera()->position().z + game()->cameraSet.normalDistance);
    EXPECT_FLOAT_EQ(Game::moveSpeed().z, game()->baseCarSpeed.z);
    EXPECT_EQ(notifyCount("START_GAME"), 0);

    // A tap starts the countdown's digits; the race starts when they are done.
    startRacing();
    EXPECT_EQ(stateTrail(), (std::vector<int>{10, 11, 1}));
    EXPECT_EQ(notifyCount("START_GAME"), 1);
    EXPECT_EQ(notifyCount("PLAY_BGMUSIC"), 1);

    // Racing: the camera follows the car from behind, the race clock runs.
    frames(30);
    EXPECT_EQ(state(), Game::ST_RUN);
    EXPECT_NEAR(car()->position().z - camera()->position().z, game()->curCamDis, 1e-3);
    EXPECT_GT(ui()->time(), 900);
    EXPECT_GT(game::Global::m_distance, 0.0f);
    EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(RaceFlow, ATapDuringTheCountdownStartsTheRace) {
    loadRace();
    frames(3);
    ASSERT_EQ(state(), Game::ST_COUNTDOWN);
    tap();  // the countdown's hint is still sliding in: not taken
    frames(60);
    EXPECT_EQ(notifyCount("START_GAME"), 0);
    tap();
    ASSERT_TRUE(runUntil([] { return state() == Game::ST_RUN; }, 120));
    EXPECT_EQ(stateTrail(), (std::vector<int>{10, 11, 1}));
    EXPECT_EQ(notifyCount("START_GAME"), 1);
    // A later tap starts nothing more.
    tap();
    frames(100);
    EXPECT_EQ(notifyCount("START_GAME"), 1);
}

TEST_F(RaceFlow, ACrashCostsALifeThenTheCarIsPutBackAndDrivesIn) {
    selectCar(1);  // two lives
    loadRace();
    startRacing();
    ASSERT_EQ(ui()->life(), 2);
    const glm::vec3 startPos = Game::mycarInitialPos;

    const int sounds = notifyCount("PLAY_SOUND");  // the countdown's so far
    ASSERT_NE(placeCarInFrontOfPlayer(), nullptr);
    frames(1);
    ASSERT_EQ(state(), Game::ST_AFTER_COLLIDE);
    EXPECT_EQ(ui()->life(), 1);
    EXPECT_EQ(notifyCount("PLAY_SOUND"), sounds + 1);  // the collision sound
    EXPECT_TRUE(ui()->dieEffectShown);
    const float camZ = camera()->position().z;
    frames(1);

    // The car is thrown: a rigid body with the car's mass, gravity on and nothing frozen.
    auto* body = game()->mycar->getComponent<engine::Rigidbody>();
    ASSERT_NE(body, nullptr);
    EXPECT_FLOAT_EQ(body->mass(), game::Global::MY_CAR_MASS[1]);
    EXPECT_TRUE(body->useGravity());
    EXPECT_EQ(body->constraints(), engine::Rigidbody::None);

    // The camera stands still while the crash bleeds 20 speed per frame.
    ASSERT_TRUE(runUntil([] { return state() == Game::ST_RESET; }, 10));
    EXPECT_FLOAT_EQ(camera()->position().z, camZ);
    EXPECT_FLOAT_EQ(Game::moveSpeed().z, game()->baseCarSpeed.z * 0.5f);  // entry of ST_RESET

    // The camera catches up with the car, which tumbles meanwhile; then the car is reset
    // upright in its start lane.
    float tumble = 0.0f;
    ASSERT_TRUE(runUntil([&tumble] {
        const float d = std::fabs(glm::dot(glm::normalize(car()->rotation()), Game::mycarInitRotation));
        if (state() == Game::ST_RESET) tumble = std::max(tumble, 2.0f * std::acos(std::min(1.0f, d)) * 57.2958f);
        return state() == Game::ST_START;
    }, 90));
    EXPECT_GT(tumble, 2.0f) << "degrees turned by the physics while the camera caught up";
    EXPECT_GE(camera()->position().z, camZ);
    EXPECT_FLOAT_EQ(car()->position().x, startPos.x);
    EXPECT_FLOAT_EQ(car()->position().y, startPos.y);
    EXPECT_NEAR(glm::dot(car()->rotation(), Game::mycarInitRotation), 1.0f, 1e-5);
    EXPECT_TRUE(game::Car::activeCars.empty());
    EXPECT_FALSE(body->useGravity());
    EXPECT_EQ(body->constraints(), static_cast<uint32_t>(engine::Rigidbody::FreezeAll));

    // The car drives in again and the race goes on with one life.
    ASSERT_TRUE(runUntil([] { return state() == Game::ST_RUN; }, 120));
    EXPECT_EQ(stateTrail(), (std::vector<int>{10, 11, 1, 5, 7, 0, 1}));
    EXPECT_EQ(ui()->life(), 1);
    EXPECT_EQ(Game::crashCount, 1);
}

TEST_F(RaceFlow, TheLastLifeEndsTheRaceWithOneGameOver) {
    selectCar(0);  // one life
    loadRace();
    startRacing();
    ASSERT_NE(placeCarInFrontOfPlayer(), nullptr);
    ASSERT_TRUE(runUntil([] { return state() == Game::ST_OVER; }, 10));
    EXPECT_EQ(ui()->life(), 0);
    EXPECT_EQ(notifyCount("GAME_OVER"), 1);
    EXPECT_TRUE(game::Global::m_gamePause);  // the game-over screen holds the race

    const float camZ = camera()->position().z;
    const int ms = ui()->time();
    const float distance = game::Global::m_distance;
    frames(60);
    EXPECT_EQ(state(), Game::ST_OVER);
    EXPECT_EQ(notifyCount("GAME_OVER"), 1);
    EXPECT_FLOAT_EQ(camera()->position().z, camZ);
    EXPECT_EQ(ui()->time(), ms);
    EXPECT_EQ(game::Global::m_distance, distance);
    EXPECT_EQ(stateTrail(), (std::vector<int>{10, 11, 1, 5, 2}));
}

TEST_F(RaceFlow, RestartSetsUpANewRaceInTheSameScene) {
    selectCar(2);
    loadRace();
    startRacing();
    frames(60);
    ASSERT_NE(placeCarInFrontOfPlayer(), nullptr);
    frames(1);
    // Lose the remaining lives quickly.
    game()->setCarLife(0);
    ASSERT_TRUE(runUntil([] { return state() == Game::ST_OVER; }, 10));
    ASSERT_GT(game::Global::m_score, 0.0f);
    game::Global::m_scoreMultiFactor = 4;

    game::NotificationHub::Instance().sendNotification(game::Notifications::RESTART_GAME);
    EXPECT_EQ(state(), Game::ST_COUNTDOWN);
    EXPECT_EQ(game()->gameTime, 0.0f);
    EXPECT_EQ(ui()->time(), 0);
    EXPECT_EQ(ui()->score(), 0);
    EXPECT_EQ(game::Global::m_score, 0.0f);
    EXPECT_EQ(game::Global::m_distance, 0.0f);
    EXPECT_EQ(ui()->life(), game::Global::CAR_LIFE[2]);
    EXPECT_EQ(game::Global::maxNpcCarNum, game::Global::MIN_NPCCAR_ON_SCENE);
    EXPECT_FALSE(game::Global::m_gamePause);
    EXPECT_EQ(game::Global::m_scoreMultiFactor, 4);  // kept until the speed next rises
    EXPECT_EQ(car()->position().z, 0.0f);
    frames(1);
    EXPECT_EQ(countNodesNamed("mycar"), 1);

    startRacing();
    EXPECT_EQ(notifyCount("START_GAME"), 2);
    EXPECT_EQ(ui()->life(), game::Global::CAR_LIFE[2]);
}

TEST_F(RaceFlow, RevivalAfterAVideoCountsDownThenDrivesIn) {
    selectCar(0);
    loadRace();
    startRacing();
    ASSERT_NE(placeCarInFrontOfPlayer(), nullptr);
    ASSERT_TRUE(runUntil([] { return state() == Game::ST_OVER; }, 10));

    game::NotificationHub::Instance().sendNotification(game::Notifications::WATCHAD_RESUME_GAME);
    EXPECT_EQ(state(), Game::ST_COUNTDOWN);
    EXPECT_EQ(ui()->life(), 1);  // 0 + 1
    EXPECT_TRUE(game()->isWatchAdResume);
    EXPECT_FALSE(game::Global::m_gamePause);
    EXPECT_EQ(notifyCount("SHOW_COUNTDOWN"), 2);

    // The countdown (started by a tap) ends in the drive-in, not in a new START_GAME.
    for (int i = 0; i < 200 && state() != Game::ST_START && state() != Game::ST_RUN; ++i) tap();
    ASSERT_TRUE(state() == Game::ST_START || state() == Game::ST_RUN) << "state " << state();
    EXPECT_EQ(notifyCount("START_GAME"), 1);
    EXPECT_FALSE(game()->isWatchAdResume);
    ASSERT_TRUE(runUntil([] { return state() == Game::ST_RUN; }, 120));
    const auto trail = stateTrail();
    const auto over = std::find(trail.begin(), trail.end(), Game::ST_OVER);
    ASSERT_NE(over, trail.end());
    std::vector<int> after(over + 1, trail.end());
    after.erase(std::remove(after.begin(), after.end(), Game::ST_DEMO), after.end());
    EXPECT_EQ(after, (std::vector<int>{10, 0, 1}));
}

TEST_F(RaceFlow, RevivalFromTheSceneStartsFromFullLivesWithoutACountdown) {
    selectCar(3);
    loadRace();
    startRacing();
    game()->setCarLife(1);
    game()->Revival();
    EXPECT_EQ(state(), Game::ST_START);
    EXPECT_EQ(ui()->life(), game::Global::CAR_LIFE[3]);
    EXPECT_EQ(notifyCount("SHOW_COUNTDOWN"), 1);
}

TEST_F(RaceFlow, TheBackKeyPausesTheRaceOnce) {
    loadRace();
    startRacing();
    frames(10);
    pressBack();
    EXPECT_TRUE(game::Global::m_gamePause);
    EXPECT_EQ(notifyCount("PAUSE_GAME"), 1);
    const float z = car()->position().z;
    const float camZ = camera()->position().z;
    const int ms = ui()->time();
    const float distance = game::Global::m_distance;
    frames(30);
    pressBack();
    EXPECT_EQ(notifyCount("PAUSE_GAME"), 1);
    EXPECT_FLOAT_EQ(car()->position().z, z);
    EXPECT_FLOAT_EQ(camera()->position().z, camZ);
    EXPECT_EQ(ui()->time(), ms);
    EXPECT_EQ(game::Global::m_distance, distance);

    game::NotificationHub::Instance().sendNotification(game::Notifications::RESUME_GAME);
    frames(5);
    EXPECT_GT(car()->position().z, z);
    EXPECT_GT(ui()->time(), ms);
}

TEST_F(RaceFlow, TheRoadIsLaidAheadOfTheCameraAsItMoves) {
    selectCar(3);  // four lives: a brush with the police car does not end the run
    loadRace();
    startRacing();
    std::vector<const game::SceneObject*> laid;
    float leastAhead = 1e9f;
    for (int i = 0; i < 30 * 60; ++i) {
        frames(1);
        const game::SceneObject* front = game::GameScene::activeScene.get();
        ASSERT_NE(front, nullptr);
        if (laid.empty() || laid.back() != front) laid.push_back(front);
        auto* seg = const_cast<game::SceneObject*>(front);
        leastAhead = std::min(leastAhead, seg->node()->position().z + seg->Width() * 0.5f - camera()->position().z);
        if (state() == Game::ST_OVER) break;
    }
    EXPECT_GE(laid.size(), 3u);
    EXPECT_GT(leastAhead, 400.0f);  // beyond the fog: the player never sees the road end
    EXPECT_TRUE(errors.empty()) << errors.front();
}
