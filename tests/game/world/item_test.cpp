// Items on the road: what a draw places, coin shapes, the spin, the magnet pull and the reset.
#include "WorldFixture.h"
#include "content/world/WorldContent.h"
#include "engine/render/Components.h"
#include "game/race/Game.h"

using namespace game;
using worldtest::WorldTest;

namespace {

// Every test starts from a scene that has already woken for one frame, with the world prefabs
// registered and a tagged camera in place. After that the tests drive the scene and items by
// direct calls, so timing moves on only where a test runs frames itself.
class Items : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        content::registerWorldPrefabs();
        camera = engine::Node::create("Camera");
        camera->setTag("MainCamera");
        camera->addComponent<engine::Camera>();
        root = engine::Node::create("GameScene");
        scene = root->addComponent<GameScene>();
        frames(1);  // the scene wakes: template positions are marked unrecorded
        // This has to follow the frame above, because the wake would mark any template position
        // recorded before it as unrecorded again.
        Item::Init();
    }
    // The result keeps the order of list_items, so index i is the i-th coin laid, and it holds
    // plain copies that stay valid after the road is cleared.
    std::vector<glm::vec3> coinPositions() const {
        std::vector<glm::vec3> out;
        for (Item* i : scene->list_items)
            if (i->Type == Global::ITEM_COIN) out.push_back(i->transform->position());
        return out;
    }
    engine::Node* camera = nullptr;
    engine::Node* root = nullptr;
    GameScene* scene = nullptr;
};

}  // namespace

TEST_F(Items, DrawTables) {
    struct {
        // The pairs sit on both sides of each boundary: 39 still gives kind 0 and 40 gives kind 1.
        // Over draws 0 to 99 the five kinds therefore take 40, 15, 10, 5 and 30 draws.
        int draw, kind;
    } kinds[] = {{0, 0}, {39, 0}, {40, 1}, {54, 1}, {55, 2}, {64, 2}, {65, 3}, {69, 3}, {70, 4}, {99, 4}};
    for (auto c : kinds) EXPECT_EQ(GameScene::ItemKindForDraw(c.draw), c.kind) << c.draw;
    struct {
        int draw;
        float x;
    } lanes[] = {{0, -6.5f}, {29, -6.5f}, {30, 0.0f}, {59, 0.0f}, {60, 6.5f}, {99, 6.5f}};
    for (auto c : lanes) EXPECT_EQ(GameScene::LaneForDraw(c.draw), c.x) << c.draw;
}

TEST_F(Items, PoolsHoldTheInstanceCountsOfEachKind) {
    // Each kind has its own pool key, counted up from P_ITEM. GetRealSize counts idle instances,
    // so the full count is there only while nothing is on the road.
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(SafeObjPool<engine::Node>::GetRealSize(Global::P_ITEM + k), Global::P_SIZE_ITEM[k]) << k;
}

TEST_F(Items, PatternShapesWalkTheirTableFromTheEnd) {
    struct {
        int shape;
        const std::array<float, 10>* table;
    } cases[] = {{0, &Global::ITEM_COIN_3_L_POS_X}, {10, &Global::ITEM_COIN_3_L_POS_X},
                 {21, &Global::ITEM_COIN_3_R_POS_X}, {22, &Global::ITEM_COIN_4_L_POS_X},
                 {43, &Global::ITEM_COIN_4_R_POS_X}, {44, &Global::ITEM_COIN_S_1_POS_X},
                 {65, &Global::ITEM_COIN_S_2_POS_X}};
    for (auto c : cases) {
        SCOPED_TRACE(c.shape);
        // Neither the 6.5 lane nor the row count of 5 shapes a pattern: x comes from the table and
        // the length is always its ten entries. The first coin takes entry 9 at z 105, the last
        // takes entry 0 at z 150.
        scene->LayCoins(glm::vec3(6.5f, 0, 100), 5, c.shape);
        const auto coins = coinPositions();
        ASSERT_EQ(coins.size(), 10u);
        for (int i = 0; i < 10; ++i) {
            EXPECT_EQ(coins[i].x, (*c.table)[9 - i]);
            EXPECT_FLOAT_EQ(coins[i].z, 100.0f + 5.0f * (i + 1));
        }
        // The seven cases lay 70 coins in total from a pool of 30, so each case must give its
        // coins back before the next one.
        scene->ClearRoadItem();
    }
    // Literal values pin the direction and the table's own ends, which the loop above can't do
    // because it reads its expectations from the same table.
    scene->LayCoins(glm::vec3(0, 0, 0), 5, 22);
    EXPECT_EQ(coinPositions().front().x, -5.04f);
    EXPECT_EQ(coinPositions().back().x, 0.0f);
}

TEST_F(Items, ColumnShapesLayRowsInLanes) {
    struct {
        int shape, rows;
        std::vector<float> lanes;
    } cases[] = {{66, 5, {0.0f}}, {76, 10, {0.0f}}, {77, 5, {-6.5f, 6.5f}}, {87, 6, {-6.5f, 6.5f}},
                 {88, 5, {-6.5f, 0.0f, 6.5f}}, {99, 8, {-6.5f, 0.0f, 6.5f}}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.shape);
        // The start x is ignored here too, and a row count of n lays n - 1 rows: shape 99 with 8
        // rows and three lanes gives 21 coins.
        scene->LayCoins(glm::vec3(-6.5f, 0, 200), c.rows, c.shape);
        const auto coins = coinPositions();
        ASSERT_EQ(coins.size(), (c.rows - 1) * c.lanes.size());
        for (size_t i = 0; i < coins.size(); ++i) {
            // Coins are laid lane by lane within a row. With three lanes, coin 4 has 4 % 3 = 1,
            // the middle lane, and 4 / 3 = 1, the second row, at z 210. The integer division is
            // what keeps a row on one z.
            EXPECT_EQ(coins[i].x, c.lanes[i % c.lanes.size()]);
            EXPECT_FLOAT_EQ(coins[i].z, 200.0f + 5.0f * (i / c.lanes.size() + 1));
        }
        scene->ClearRoadItem();
    }
}

TEST_F(Items, CoinsRunOutSilentlyAndObstaclesAreNeverPlaced) {
    // Four patterns ask for 40 coins but the pool holds 30, so the fourth lays nothing, and
    // neither does the three-lane block after it.
    for (int g = 0; g < 4; ++g) scene->LayCoins(glm::vec3(0, 0, g * 100.0f), 5, 0);
    EXPECT_EQ(coinPositions().size(), 30u);
    scene->LayCoins(glm::vec3(0, 0, 900), 5, 88);
    EXPECT_EQ(coinPositions().size(), 30u);
    scene->GenerateItems(Global::ITEM_OBSTACLE, glm::vec3(0, 0, 50));
    EXPECT_EQ(scene->list_items.size(), 30u);
    scene->GenerateItems(Global::ITEM_MAGNET, glm::vec3(0, 0, 50));
    scene->GenerateItems(Global::ITEM_MAGNET, glm::vec3(0, 0, 60));  // its one instance is out
    EXPECT_EQ(scene->list_items.size(), 31u);
    EXPECT_TRUE(errors.empty());
}

TEST_F(Items, ItemsStandAtTheirTemplateHeightDetachedAndVisible) {
    scene->GenerateItems(Global::ITEM_LIFE, glm::vec3(6.5f, 0, 321));
    ASSERT_EQ(scene->list_items.size(), 1u);
    Item* life = scene->list_items[0];
    engine::Node* n = life->transform.get();
    // The requested height of 0 is replaced by the template's, while x and z are taken from the
    // request.
    EXPECT_EQ(n->position(), glm::vec3(6.5f, Item::InitPositions[Global::ITEM_LIFE].y, 321));
    // This guards the height check above, which would also pass if both sides held the unrecorded
    // marker.
    EXPECT_NE(Item::InitPositions[Global::ITEM_LIFE], Global::ITEM_UNINIT_POS);
    EXPECT_EQ(n->parent(), nullptr);
    EXPECT_TRUE(n->activeSelf());
    ASSERT_NE(life->collider.get(), nullptr);
    EXPECT_TRUE(life->HitTest(engine::Bounds(n->position(), glm::vec3(1))));
    EXPECT_FALSE(life->HitTest(engine::Bounds(n->position() + glm::vec3(0, 0, 10), glm::vec3(1))));
}

TEST_F(Items, SpinWrapsOnlyAbove360) {
    scene->GenerateItems(Global::ITEM_MAGNET, glm::vec3(0, 0, 10));
    Item* m = scene->list_items[0];
    // Each Update turns the item by 3 degrees whatever the frame time, so 120 calls reach exactly
    // 360. That value is kept, and the next call goes to 0 rather than 3.
    for (int i = 1; i <= 120; ++i) m->Update();
    EXPECT_FLOAT_EQ(m->item_rotate_angle, 360.0f);
    m->Update();
    EXPECT_FLOAT_EQ(m->item_rotate_angle, 0.0f);
    m->Update();
    EXPECT_FLOAT_EQ(m->item_rotate_angle, 3.0f);
    EXPECT_NEAR(m->transform->eulerAngles().y, 3.0f, 1e-3f);
}

// Items laid at different times spin out of step, each by its own angle, however their updates
// interleave; items laid together share their turn exactly.
TEST_F(Items, EachItemShowsItsOwnSpinWhateverTheOrderOfUpdates) {
    scene->GenerateItems(Global::ITEM_MAGNET, glm::vec3(0, 0, 10));
    ASSERT_EQ(scene->list_items.size(), 1u);
    Item* a = scene->list_items[0];
    // Seven updates put the magnet 21 degrees ahead before the coins exist, and the gap stays for
    // the whole test.
    for (int i = 0; i < 7; ++i) a->Update();
    scene->GenerateItems(Global::ITEM_COIN, glm::vec3(6.5f, 0, 30));
    scene->GenerateItems(Global::ITEM_COIN, glm::vec3(6.5f, 0, 40));
    ASSERT_EQ(scene->list_items.size(), 3u);
    Item* b = scene->list_items[1];
    Item* c = scene->list_items[2];
    // The rotations are compared exactly, so the expected one is built directly from the angle
    // instead of going through Euler angles, which would add rounding.
    const auto turnOf = [](float degrees) { return glm::normalize(glm::angleAxis(glm::radians(degrees), glm::vec3(0.0f, 1.0f, 0.0f))); };
    for (int i = 0; i < 40; ++i) {
        Item* order[3] = {b, a, c};
        // On odd passes the magnet updates before the first coin, on even passes after it. A turn
        // shared between items would show up as a mismatch in one of the two orders.
        if (i % 2) std::swap(order[0], order[1]);
        for (Item* it : order) it->Update();
        for (Item* it : {a, b, c}) {
            SCOPED_TRACE(i);
            EXPECT_EQ(it->transform->localRotation(), turnOf(it->item_rotate_angle));
        }
        // After pass i the magnet has had 7 + i + 1 updates. The last pass gives 47 * 3 = 141
        // degrees, so the wrap never comes into play.
        EXPECT_EQ(a->item_rotate_angle, 3.0f * static_cast<float>(8 + i));
        EXPECT_EQ(b->transform->localRotation(), c->transform->localRotation()) << "laid together";
        EXPECT_NE(a->transform->localRotation(), b->transform->localRotation());
    }
}

TEST_F(Items, MagnetPullsTowardsAPointAheadOfTheTarget) {
    engine::Node* player = engine::Node::create("Player");
    player->setPosition(glm::vec3(0, 1.2f, 0));
    scene->GenerateItems(Global::ITEM_COIN, glm::vec3(0, 0, 20));
    Item* coin = scene->list_items[0];
    coin->MoveTo(player);
    EXPECT_TRUE(coin->isMoving());
    // The direct Update calls below all use the delta time of this frame. The start position is
    // read after it, so anything the frame does to the coin is not counted.
    frames(1);
    const float dt = engine::Time::deltaTime();
    const glm::vec3 start = coin->transform->position();
    coin->Update();
    EXPECT_EQ(coin->transform->position(), start);  // no magnet, no pull
    Global::isShowMagnet = true;
    coin->Update();
    // The pull runs at 45 units per second, so one call covers 45 * dt.
    EXPECT_NEAR(coin->transform->position().z, 20.0f - 45.0f * dt, 1e-3f);
    for (int i = 0; i < 30; ++i) coin->Update();
    // The coin comes to rest 5 units ahead of the player at the player's height. Further updates
    // must hold it there without overshooting.
    EXPECT_NEAR(glm::length(coin->transform->position() - glm::vec3(0, 1.2f, 5)), 0.0f, 1e-4f);
}

TEST_F(Items, CrashRemovesCollidersAndResetRestoresEverything) {
    scene->LayCoins(glm::vec3(0, 0, 100), 5, 66);  // 4 coins
    scene->GenerateItems(Global::ITEM_GOD, glm::vec3(0, 0, 150));
    const engine::BoxCollider* templateBox = nullptr;
    for (Item* i : scene->list_items)
        if (i->Type == Global::ITEM_GOD) templateBox = i->collider.get();
    ASSERT_NE(templateBox, nullptr);
    // The size is copied now because templateBox must not be read once the colliders have been
    // removed.
    const glm::vec3 godSize = templateBox->size();
    std::vector<engine::Node*> nodes;
    // Clearing the road empties list_items, so the nodes are remembered here. The last one belongs
    // to the ITEM_GOD item, as it was placed after the coins.
    for (Item* i : scene->list_items) nodes.push_back(i->transform.get());

    scene->RemoveItemCollider();
    // Hits must stop at once, before another frame has run, even for a box centred on the item.
    for (Item* i : scene->list_items) EXPECT_FALSE(i->HitTest(engine::Bounds(i->transform->position(), glm::vec3(5))));
    frames(1);

    scene->ClearRoadItem();
    EXPECT_TRUE(scene->list_items.empty());
    EXPECT_EQ(SafeObjPool<engine::Node>::GetRealSize(Global::P_ITEM + Global::ITEM_COIN), 30);
    EXPECT_EQ(SafeObjPool<engine::Node>::GetRealSize(Global::P_ITEM + Global::ITEM_GOD), 1);
    for (engine::Node* n : nodes) {
        // A returned item is idle, so its node is inactive, yet it already has a collider again
        // for its next use.
        EXPECT_FALSE(n->activeSelf());
        ASSERT_NE(n->getComponent<engine::BoxCollider>(), nullptr);
    }
    EXPECT_EQ(nodes.back()->getComponent<engine::BoxCollider>()->size(), godSize);
    EXPECT_EQ(nodes.back()->position(), Item::InitPositions[Global::ITEM_GOD]);

    // The items can be placed and picked up again.
    scene->GenerateItems(Global::ITEM_GOD, glm::vec3(0, 0, 50));
    Item* again = scene->list_items.back();
    EXPECT_TRUE(again->HitTest(engine::Bounds(again->transform->position(), glm::vec3(1))));
}

TEST_F(Items, ResetStripsCrashBodiesFromIdleTraffic) {
    engine::Node* idle = carNode("Car_Blue", glm::vec3(0, 0, 0));
    idle->addComponent<engine::Rigidbody>();
    idle->setActive(false);
    engine::Node* clean = carNode("Car_Green", glm::vec3(0, 0, 0));
    clean->setEulerAngles(glm::vec3(0, 10, 0));
    SafeObjPool<engine::Node>::Add(Global::P_CAR + 0, idle);
    SafeObjPool<engine::Node>::Add(Global::P_CAR + 1, clean);
    // The reset reaches pooled cars as well as items. Only the car with a body gets its rotation
    // set back; the other keeps its 10 degree turn.
    scene->ClearRoadItem();
    frames(1);
    EXPECT_EQ(idle->getComponent<engine::Rigidbody>(), nullptr);
    const glm::vec3 e = idle->eulerAngles();
    EXPECT_NEAR(e.x, 270.0f, 1e-2f);
    EXPECT_NEAR(e.y, 90.0f, 1e-2f);
    EXPECT_NEAR(clean->eulerAngles().y, 10.0f, 1e-2f);
}

TEST_F(Items, DrawTimerWaitsForTheDrawnPause) {
    GameScene::MainCameraTrans = camera;
    camera->setPosition(glm::vec3(0, 0, 40));
    scene->lastGenItemTime = 0;
    scene->nextGenItemTime = 0;
    int draws = 0;
    // No recorded time equals -1, so the first pass takes the time as a starting point and the
    // inner check skips the gap.
    float lastTime = -1;
    for (int f = 0; f < 30 * 60; ++f) {
        frames(1);
        scene->GenerateAllItems();
        if (scene->lastGenItemTime != lastTime) {
            if (lastTime >= 0) {
                const float gap = scene->lastGenItemTime - lastTime;
                EXPECT_GE(gap, Global::GENERATE_ITEM_TIMESETP[0]);
                // A draw can happen only when a frame checks the timer, so a gap may run past the
                // longest pause by about one frame.
                EXPECT_LE(gap, Global::GENERATE_ITEM_TIMESETP[1] + 0.04f);
            }
            lastTime = scene->lastGenItemTime;
            ++draws;
        }
        // Clearing on every frame returns the items, so the pools don't run dry during the 1800
        // frames.
        scene->ClearRoadItem();
    }
    // The limits treat the run as sixty seconds: pauses of five seconds give at least 12 draws,
    // pauses of two seconds at most 31.
    EXPECT_GE(draws, 60 / 5);
    EXPECT_LE(draws, 60 / 2 + 1);
}

TEST_F(Items, DrawPlacesItemsFiveHundredAheadOfTheCamera) {
    GameScene::MainCameraTrans = camera;
    camera->setPosition(glm::vec3(0, 0, 40));
    for (int i = 0; i < 200 && scene->list_items.empty(); ++i) {
        // A negative due time makes every call draw at once, and the loop repeats until a draw has
        // put something on the road.
        scene->nextGenItemTime = -1;
        scene->GenerateAllItems();
    }
    ASSERT_FALSE(scene->list_items.empty());
    const glm::vec3 p = scene->list_items.front()->transform->position();
    // The camera stands at 40, so the draw point is 540. Coin rows start one step beyond their
    // origin, while other items stand exactly on it.
    if (scene->list_items.front()->Type == Global::ITEM_COIN)
        EXPECT_GT(p.z, 540.0f);
    else
        EXPECT_FLOAT_EQ(p.z, 540.0f);
}

TEST_F(Items, MagnetClaimsCoinsCloserThanThirtyUnits) {
    engine::Node* raceCam = engine::Node::create("RaceCamera");
    Game* race = raceCam->addComponent<Game>();
    engine::Node* player = engine::Node::create("Player");
    player->setPosition(glm::vec3(0, 1.2f, 0));
    race->mycarTrans = player;
    race->scene = scene;
    frames(1);
    // With the player at z 0, these two coins lie on either side of the 30 unit reach.
    scene->GenerateItems(Global::ITEM_COIN, glm::vec3(0, 0, 29));
    scene->GenerateItems(Global::ITEM_COIN, glm::vec3(0, 0, 31));
    scene->GenerateItems(Global::ITEM_MAGNET, glm::vec3(0, 0, 10));
    Item* near = scene->list_items[0];
    Item* far = scene->list_items[1];

    race->DetectCollisionWithItems();
    EXPECT_FALSE(near->isMoving());  // no magnet active
    Global::isShowMagnet = true;
    race->DetectCollisionWithItems();
    EXPECT_TRUE(near->isMoving());
    EXPECT_FALSE(far->isMoving());
    EXPECT_FALSE(scene->list_items[2]->isMoving());  // only coins are pulled
    // Detection only marks a coin as moving; this call does the pulling, so the unclaimed coin
    // keeps its z.
    scene->UpdateItems();
    EXPECT_LT(near->transform->position().z, 29.0f);
    EXPECT_FLOAT_EQ(far->transform->position().z, 31.0f);
}
