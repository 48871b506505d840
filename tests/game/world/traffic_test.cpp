// Traffic placement and the police chase.
#include "WorldFixture.h"
#include "content/world/WorldContent.h"
#include "engine/audio/Audio.h"
#include "engine/platform/Paths.h"
#include "engine/platform/SettingsStore.h"
#include "game/persistence/LocalDB.h"
#include "game/race/Game.h"
#include "game/screens/GameUI.h"
#include "game/screens/Notifications.h"
#include "game/world/BrushPastDetect.h"
#include <cstdlib>
#include <filesystem>
#include <memory>

using namespace game;
using worldtest::WorldTest;

namespace {

// Counts crash sounds by listening for PLAY_SOUND and comparing the body with the collision
// sound's number. Other sounds on the same notification leave the count unchanged.
struct SoundCounter : Mediator {
    int plays = 0;
    std::vector<int> listNotificationInterests() const override { return {Notifications::PLAY_SOUND}; }
    void handleNotification(const Notification& n) override {
        if (n.body.asInt(-1) == static_cast<int>(Global::AU_GAME::collision)) ++plays;
    }
};

// A race-scene stand-in: the race controller with the player's car, the traffic templates and
// pools, and saved settings in a folder of its own.
class Traffic : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        std::string tmpl = (std::filesystem::temp_directory_path() / "nitro-world-XXXXXX").string();
        // mkdtemp writes the folder's final name over the X's in place, which is why the string is
        // passed as a writable buffer and copied to dataDir only afterwards.
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dataDir = tmpl;
        previousDataDir = engine::Paths::dataDir();
        // The folder is switched before the settings store is reopened and LocalDB is reset, so
        // that saved settings such as the sound switch belong to this test alone.
        engine::Paths::setDataDir(dataDir);
        engine::SettingsStore::reopen();
        LocalDB::reset();

        content::registerWorldPrefabs();
        Global* g = Global::Instance();
        g->npcCarTemplates.assign(Global::NPC_CAR_NAME.begin(), Global::NPC_CAR_NAME.end());
        engine::Node* cam = engine::Node::create("RaceCamera");
        game = cam->addComponent<Game>();
        player = carNode("MyCar", glm::vec3(0, 0, 0));
        game->mycarTrans = player;
        frames(1);
        NpcCar::Init();
    }
    // The police car goes first, while its node still exists. The settings store is shut down
    // before its folder is deleted, and the error_code form of remove_all keeps a failed deletion
    // from throwing out of the teardown.
    void TearDown() override {
        police.reset();
        NotificationHub::Instance().clear();
        WorldTest::TearDown();
        engine::SettingsStore::shutdown();
        LocalDB::reset();
        engine::Paths::setDataDir(previousDataDir);
        std::error_code ec;
        std::filesystem::remove_all(dataDir, ec);
    }
    // Lets enough engine time pass for the next traffic car.
    static void waitForNextCar() {
        // Waits on engine time, not on a frame count. 0.34 s is just above the 0.3 s spacing
        // between cars, so the next GenerateNpcCars call is not held back by the timer.
        const float from = engine::Time::time();
        while (engine::Time::time() - from < 0.34f) frames(1);
    }
    // The fixture owns the car and the caller gets a plain pointer, valid until TearDown or the
    // next makePolice call. siren() reads policeNode and so needs this call first.
    PoliceCar* makePolice() {
        policeNode = content::buildPoliceCar(nullptr);
        police = std::make_unique<PoliceCar>(policeNode);
        return police.get();
    }
    engine::AudioSource* siren() const { return policeNode->getComponent<engine::AudioSource>(); }

    Game* game = nullptr;
    engine::Node* player = nullptr;
    engine::Node* policeNode = nullptr;
    std::unique_ptr<PoliceCar> police;
    std::string dataDir, previousDataDir;
};

}  // namespace

TEST_F(Traffic, PoolsHoldTwoCarsOfEveryKind) {
    for (int k = 0; k < Global::NPC_CAR_TYPE; ++k) {
        EXPECT_EQ(SafeObjPool<engine::Node>::GetRealSize(Global::P_CAR + k), 2) << k;
        EXPECT_EQ(SafeObjPool<engine::Node>::GetSize(Global::P_CAR + k), 2) << k;
    }
}

TEST_F(Traffic, CarsArePlacedInALaneWellAheadOfThePlayer) {
    // The x of 3 is no lane, so a car that merely copied the player's x would fail the lane check.
    // In z the cars must appear 160 to 250 ahead, here 1160 to 1250.
    player->setPosition(glm::vec3(3, 0, 1000));
    for (int i = 0; i < 8; ++i) {
        // Emptying the registry on each pass leaves exactly one car to inspect, at index 0.
        Car::ClearActiveCars();
        waitForNextCar();
        NpcCar::GenerateNpcCars();
        ASSERT_EQ(Car::activeCars.size(), 1u);
        Car* c = Car::activeCars[0];
        const glm::vec3 p = c->transform->position();
        EXPECT_GE(p.z, 1160.0f);
        EXPECT_LE(p.z, 1250.0f);
        EXPECT_TRUE(p.x == -6.5f || p.x == 0.0f || p.x == 6.5f) << p.x;
        EXPECT_EQ(p.y, Car::OriginPosYOf(c->transform->name()));
        EXPECT_GE(c->Speed, 42.0f);
        EXPECT_LE(c->Speed, 56.0f);
        EXPECT_TRUE(c->active());
    }
}

TEST_F(Traffic, SpacingOfThreeTenthsOfASecond) {
    waitForNextCar();
    NpcCar::GenerateNpcCars();
    ASSERT_EQ(Car::activeCars.size(), 1u);
    // Two frames of 0.145 s add up to 0.29 s, just under the spacing of 0.3 s. The later 0.02 s
    // brings the total to 0.31 s, just over it.
    engine::Engine::runFrame(0.145);
    engine::Engine::runFrame(0.145);
    NpcCar::GenerateNpcCars();  // 0.29 s later
    EXPECT_EQ(Car::activeCars.size(), 1u);
    engine::Engine::runFrame(0.02);
    NpcCar::GenerateNpcCars();  // 0.31 s later
    EXPECT_EQ(Car::activeCars.size(), 2u);
}

// The limit is compared before a car is added, and a count equal to it still lets one in. With a
// limit of 3, the call that finds 3 cars places the fourth, and later calls find 4 and place none.
TEST_F(Traffic, RegistryHoldsAtMostOneCarMoreThanTheLimit) {
    Global::maxNpcCarNum = 3;
    for (int i = 0; i < 20; ++i) {
        waitForNextCar();
        NpcCar::GenerateNpcCars();
    }
    EXPECT_EQ(Car::activeCars.size(), 4u);  // placed while the count equalled the limit

    // A long drive: the limit grows with distance; cars are culled behind the camera.
    Car::ClearActiveCars();
    size_t most = 0;
    for (int f = 0; f < 30 * 90; ++f) {
        frames(1);
        // The player advances 70 * 0.6 / 30 = 1.4 units per frame. Over the 2700 frames the limit
        // on the next line climbs from 3 to 3 + 2699 / 300 = 11 in whole numbers.
        player->setPosition(player->position() + glm::vec3(0, 0, 70.0f * 0.6f / 30.0f));
        Global::maxNpcCarNum = 3 + f / 300;
        Car::UpdateActiveCars(player->position().z - 30.0f);
        if (f % 10 == 0) NpcCar::GenerateNpcCars();
        most = std::max(most, Car::activeCars.size());
        ASSERT_LE(static_cast<int>(Car::activeCars.size()), Global::maxNpcCarNum + 1) << "frame " << f;
    }
    EXPECT_GE(most, 4u);
    // Wrappers are reused: at most one per pooled node.
    EXPECT_LE(NpcCar::WrapperCount(), static_cast<size_t>(Global::NPC_CAR_TYPE * Global::P_SIZE_CAR));
}

TEST_F(Traffic, EmptyPoolPlacesNothingAndKeepsTheTimer) {
    Global::Instance()->npcCarTemplates.resize(1);  // only the blue car
    // A limit of 15 is far above the two blue cars in the pool, so the refusal below can only come
    // from the empty pool.
    Global::maxNpcCarNum = 15;
    for (int i = 0; i < 2; ++i) {
        waitForNextCar();
        NpcCar::GenerateNpcCars();
    }
    ASSERT_EQ(Car::activeCars.size(), 2u);
    const float last = NpcCar::_lastGenerateTime;
    waitForNextCar();
    NpcCar::GenerateNpcCars();
    EXPECT_EQ(Car::activeCars.size(), 2u);
    // A failed placement must not restart the spacing. Because the timer still holds the second
    // car's time, the call after Dispose succeeds at once, with no further wait.
    EXPECT_EQ(NpcCar::_lastGenerateTime, last);
    // A car leaves the road: its node is back in the pool and the next call places it again.
    Car::activeCars[0]->Dispose();
    NpcCar::GenerateNpcCars();
    EXPECT_GT(NpcCar::_lastGenerateTime, last);
}

TEST_F(Traffic, PoliceStartsRegisteredButOffTheRoad) {
    LocalDB::setSoundOff(false);
    PoliceCar* p = makePolice();
    EXPECT_EQ(Car::activeCars.size(), 1u);
    EXPECT_FALSE(p->active());
    EXPECT_FALSE(policeNode->activeSelf());
    EXPECT_FALSE(siren()->enabled());
    EXPECT_FALSE(siren()->isPlaying());
    // Its first departure: the registry walk finds it behind the camera.
    frames(1);
    Car::UpdateActiveCars(-30.0f);
    EXPECT_TRUE(Car::activeCars.empty());
    EXPECT_EQ(PoliceCar::_lastDeactiveTime, engine::Time::time());
    EXPECT_EQ(p->transform.get(), policeNode);  // never pooled: it keeps its node
}

TEST_F(Traffic, PoliceComesBackTenSecondsAfterLeaving) {
    LocalDB::setSoundOff(false);
    PoliceCar* p = makePolice();
    player->setPosition(glm::vec3(0, 0, 500));
    frames(1);
    // The pause is set by moving the departure time back instead of running frames. 9.9 s is too
    // early, while a full 10 s is already enough.
    PoliceCar::_lastDeactiveTime = engine::Time::time() - 9.9f;
    p->Active();
    EXPECT_FALSE(p->active());
    PoliceCar::_lastDeactiveTime = engine::Time::time() - 10.0f;
    p->Active();
    ASSERT_TRUE(p->active());
    const glm::vec3 pos = policeNode->position();
    EXPECT_GE(pos.z, 660.0f);
    EXPECT_LE(pos.z, 750.0f);
    EXPECT_TRUE(pos.x == -6.5f || pos.x == 0.0f || pos.x == 6.5f);
    EXPECT_GE(p->Speed, 42.0f);
    EXPECT_TRUE(siren()->isPlaying());
    // The constructor has already put the car in the registry, so activating it must not add a
    // second entry.
    EXPECT_EQ(std::count(Car::activeCars.begin(), Car::activeCars.end(), p), 1);
}

TEST_F(Traffic, SirenFollowsTheSavedSoundSwitch) {
    LocalDB::setSoundOff(true);
    PoliceCar* p = makePolice();
    // Engine time starts no lower than zero, so a departure at -100 puts the ten-second pause well
    // in the past and Active() can bring the car back at once.
    PoliceCar::_lastDeactiveTime = -100.0f;
    p->Active();
    EXPECT_FALSE(siren()->isPlaying());
    // 50 units ahead of the player is inside the overtaking distance of 100, so Update starts the
    // chase. That change of state must respect the switch too and leave the siren silent.
    policeNode->setPosition(glm::vec3(0, 0, 50));
    frames(1);
    p->Update();
    EXPECT_EQ(p->state(), PoliceCar::ST_OVERTAKE);
    EXPECT_FALSE(siren()->isPlaying());
    // Switched on during the race.
    p->setSoundOff(false);
    EXPECT_TRUE(siren()->isPlaying());
    p->setSoundOff(true);
    EXPECT_FALSE(siren()->isPlaying());
    EXPECT_FALSE(siren()->enabled());
}

TEST_F(Traffic, PoliceOvertakesWithinOneHundredUnits) {
    LocalDB::setSoundOff(false);
    PoliceCar* p = makePolice();
    PoliceCar::_lastDeactiveTime = -100.0f;
    p->Active();
    frames(1);
    // Exactly 100 ahead is still outside the overtaking distance. Moving the player to z 0.1 then
    // makes the gap 99.9, which is inside.
    policeNode->setPosition(glm::vec3(6.5f, 0, 100.0f));
    p->Update();
    EXPECT_EQ(p->state(), PoliceCar::ST_NORMAL);
    // Silenced by hand, so that a playing siren further down proves that the start of the chase
    // turned it on.
    siren()->stop();
    policeNode->setPosition(glm::vec3(6.5f, 0, 100.0f));  // it drove on during that frame
    player->setPosition(glm::vec3(-2.0f, 0, 0.1f));
    p->Update();  // now 99.9 ahead
    EXPECT_EQ(p->state(), PoliceCar::ST_OVERTAKE);
    // The target is the player's position at the moment the chase starts, and it is what the
    // swerve steers towards.
    EXPECT_EQ(p->targetCarPosition, glm::vec3(-2.0f, 0, 0.1f));
    EXPECT_TRUE(siren()->isPlaying());
    EXPECT_NE(p->dir, Car::TURN_DIR::NORMAL);
}

TEST_F(Traffic, SwerveStepsTowardsThePlayersPosition) {
    PoliceCar* p = makePolice();
    PoliceCar::_lastDeactiveTime = -100.0f;
    p->Active();
    frames(1);
    // Sets the chase state directly, and each case then supplies its own target, so the result
    // does not depend on how the chase began.
    p->setState(PoliceCar::ST_OVERTAKE);
    struct {
        float dx, expectedX;
        Car::TURN_DIR tilt;
    } cases[] = {{3.0f, 2.8f, Car::TURN_DIR::LEFT}, {-3.0f, -2.8f, Car::TURN_DIR::RIGHT},
                 {0.05f, 0.05f, Car::TURN_DIR::NORMAL}, {-0.05f, -0.05f, Car::TURN_DIR::NORMAL}};
    for (auto c : cases) {
        SCOPED_TRACE(c.dx);
        p->targetCarPosition = glm::vec3(0, 0, 0);
        policeNode->setPosition(glm::vec3(c.dx, 0, 60));
        // With the countdown at zero this Update takes a step, then sets the countdown to 0.01.
        // The second Update only runs that down, so neither x nor z may change in it.
        p->overtakeDeltaTime = 0.0f;
        p->Update();
        const glm::vec3 pos = policeNode->position();
        EXPECT_NEAR(pos.x, c.expectedX, 1e-5f);
        EXPECT_FLOAT_EQ(p->deltaX, c.dx);
        EXPECT_EQ(p->dir, c.tilt);
        EXPECT_FLOAT_EQ(p->Speed, 35.0f);
        EXPECT_NEAR(pos.z, 60.0f + 35.0f * engine::Time::deltaTime(), 1e-4f);
        EXPECT_FLOAT_EQ(p->overtakeDeltaTime, 0.01f);
        p->Update();  // the countdown runs: no step this frame
        EXPECT_EQ(policeNode->position(), pos);
    }
}

TEST_F(Traffic, PoliceRunningIntoTrafficTakesBothOffTheRoad) {
    auto sounds = std::make_shared<SoundCounter>();
    NotificationHub::Instance().registerMediator(sounds);
    PoliceCar* p = makePolice();
    PoliceCar::_lastDeactiveTime = -100.0f;
    p->Active();
    frames(1);
    policeNode->setPosition(glm::vec3(0, 0, 60));
    p->setState(PoliceCar::ST_OVERTAKE);
    p->targetCarPosition = glm::vec3(0, 0, 0);
    p->overtakeDeltaTime = 0.0f;
    // Creating the car directly avoids the timer, the random lane and the random kind, so it can
    // be set one unit ahead of the police car in the same lane.
    NpcCar* traffic = NpcCar::CreateInstance(Global::CAR_BLUE);
    ASSERT_NE(traffic, nullptr);
    traffic->transform->setPosition(glm::vec3(0, 0, 61));
    p->Update();
    EXPECT_EQ(sounds->plays, 1);
    EXPECT_TRUE(p->IsCollider);
    EXPECT_TRUE(traffic->IsCollider);
    EXPECT_NE(traffic->transform->getComponent<engine::Rigidbody>(), nullptr);
    EXPECT_NE(policeNode->getComponent<engine::Rigidbody>(), nullptr);

    const float crash = engine::Time::time();
    // The 3 s cap ends the loop even if a car never leaves, and the check after it then fails.
    // Both cars are near z 60, far ahead of the -30 culling line, so it is the crash that removes
    // them, about 0.5 s later.
    while (!Car::activeCars.empty() && engine::Time::time() - crash < 3.0f) {
        frames(1);
        Car::UpdateActiveCars(-30.0f);
    }
    EXPECT_TRUE(Car::activeCars.empty());
    EXPECT_NEAR(engine::Time::time() - crash, 0.5f, 0.1f);
    // The cars stay in the registry for a while after the crash, and the frames in between must
    // not report the same collision again.
    EXPECT_EQ(sounds->plays, 1);
    EXPECT_FALSE(p->active());
    // The traffic wrapper gives up its node, which returns to the blue pool and makes it 2 again.
    // The police car is never pooled and keeps its own.
    EXPECT_EQ(traffic->transform.get(), nullptr);
    EXPECT_EQ(SafeObjPool<engine::Node>::GetRealSize(Global::P_CAR + Global::CAR_BLUE), 2);
    // The later fades keep re-stamping the police car's departure, up to about 1 s after the crash.
    frames(20);
    EXPECT_GT(PoliceCar::_lastDeactiveTime, crash + 0.8f);
    EXPECT_FALSE(p->IsCollider);
}

TEST_F(Traffic, NearMissPaysOnlyForThePlayersCarAtHighSpeed) {
    NpcCar* traffic = NpcCar::CreateInstance(Global::CAR_GREEN);
    ASSERT_NE(traffic, nullptr);
    auto* detect = traffic->transform->find("BrushPast")->getComponent<BrushPastDetect>();
    ASSERT_NE(detect, nullptr);
    EXPECT_FALSE(detect->enabled());
    // The HUD; no frame runs while it exists, so it does not start a race.
    GameUI* hud = engine::Node::create("GameUI")->addComponent<GameUI>();
    engine::Node* coin = engine::Node::create("Coin");
    auto* coinBox = coin->addComponent<engine::BoxCollider>();
    auto* playerBox = player->getComponent<engine::BoxCollider>();

    // The combo values are running totals, so the order of the rows matters. A speed of exactly
    // 100 pays nothing and 101 pays the first; the coin's box at 150 leaves the total at 1, and
    // the player's box then makes it 2.
    struct {
        engine::Collider* other;
        float speed;
        int combo;
    } cases[] = {{playerBox, 100.0f, 0}, {playerBox, 101.0f, 1}, {coinBox, 150.0f, 1}, {playerBox, 150.0f, 2}};
    for (auto c : cases) {
        Game::_moveSpeed = glm::vec3(0, 0, c.speed);
        // The handler is called directly, because the detector is still disabled and no physics
        // runs here.
        detect->onTriggerExit(c.other);
        EXPECT_EQ(hud->curComboTimes, c.combo) << c.speed;
    }
    // The speed is static and outlives the test, so it is set back to zero for the tests that
    // follow.
    Game::_moveSpeed = glm::vec3(0.0f);
}
