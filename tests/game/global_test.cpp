// The game tables' derived entries and edge cases, and the single persistent Global component.
#include <gtest/gtest.h>
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"
#include "game/world/Global.h"
#include <algorithm>
#include <array>
#include <string>
#include <vector>

using namespace game;

namespace {

// The steps follow 15 + 2.5 * car, so car 3 gives 22.5. The local array has four entries and must
// grow along with MAX_CAR_NUM, which bounds the loop.
TEST(GlobalTables, DerivedEntriesFollowTheirSources) {
    const float steps[] = {15.0f, 17.5f, 20.0f, 22.5f};
    for (int car = 0; car < Global::MAX_CAR_NUM; ++car)
        EXPECT_FLOAT_EQ(Global::SCORE_MULTI_STEP[car], steps[car]) << "car " << car;
    EXPECT_FLOAT_EQ(Global::NPC_CAR_SPEED[0], 42.0f);
    EXPECT_FLOAT_EQ(Global::NPC_CAR_SPEED[1], 56.0f);
    EXPECT_EQ(Global::MAX_SCENE_NUM, 4);
    EXPECT_EQ(Global::NPC_CAR_TYPE, 5);
    EXPECT_EQ(Global::CAR_LIFE.size(), static_cast<size_t>(Global::MAX_CAR_NUM));
    EXPECT_EQ(Global::CAR_PRICE.size(), static_cast<size_t>(Global::MAX_CAR_NUM));
}

// The police type is a valid index into the mass and drag tables but lies one past the end of the
// names, so code that looks up a template by type must not be given it. The two ASSERTs come first
// because the lines after them index those rows.
TEST(GlobalTables, PoliceCarHasASixthPhysicsRowButNoTemplate) {
    ASSERT_GT(Global::NPC_CAR_MASS.size(), static_cast<size_t>(Global::POLICE_CAR_TYPE));
    ASSERT_GT(Global::NPC_CAR_DRAG.size(), static_cast<size_t>(Global::POLICE_CAR_TYPE));
    EXPECT_FLOAT_EQ(Global::NPC_CAR_MASS[Global::POLICE_CAR_TYPE], 3.0f);
    EXPECT_FLOAT_EQ(Global::NPC_CAR_DRAG[Global::POLICE_CAR_TYPE], 4.0f);
    EXPECT_EQ(Global::NPC_CAR_NAME.size(), static_cast<size_t>(Global::POLICE_CAR_TYPE));
    EXPECT_FLOAT_EQ(Global::NPC_CAR_MASS[Global::CAR_OIL], 10.0f);  // the tanker is the heavy one
}

// The item kind a draw in 0..99 gives: the first row whose threshold lies above it.
int kindForDraw(int draw) {
    // The rates are running totals, so a kind's share is its threshold minus the one before. With
    // thresholds of 40 and 55, say, draw 39 gives the first kind and draw 40 the second. The
    // result is -1 when no threshold lies above the draw.
    for (int k = 0; k < static_cast<int>(Global::GENERATE_ITEM_RATE.size()); ++k)
        if (draw < Global::GENERATE_ITEM_RATE[k]) return k;
    return -1;
}

TEST(GlobalTables, EveryItemDrawGivesAKindWithTheDocumentedShares) {
    // Running all 100 draws makes each count an exact percentage, with no random numbers involved:
    // 40 + 15 + 10 + 5 + 30 = 100.
    int shares[5] = {};
    for (int draw = 0; draw < 100; ++draw) {
        const int kind = kindForDraw(draw);
        // Must stop the test rather than just record a failure, since a kind of -1 would index in
        // front of shares.
        ASSERT_GE(kind, 0) << "draw " << draw;
        ++shares[kind];
    }
    EXPECT_EQ(shares[Global::ITEM_COIN], 40);
    EXPECT_EQ(shares[Global::ITEM_MAGNET], 15);
    EXPECT_EQ(shares[Global::ITEM_GOD], 10);
    EXPECT_EQ(shares[Global::ITEM_LIFE], 5);
    EXPECT_EQ(shares[Global::ITEM_OBSTACLE], 30);
    EXPECT_EQ(std::string(Global::ITEM_NAME[Global::ITEM_GOD]), "Item/Hiding");
    EXPECT_EQ(Global::P_SIZE_ITEM[Global::ITEM_COIN], 30);
}

TEST(GlobalTables, CoinPatternsArePairsOfMirrorImages) {
    // Pointers to the tables, so that one loop can check each left pattern as the negated right
    // one, entry by entry.
    const std::pair<const std::array<float, 10>*, const std::array<float, 10>*> pairs[] = {
        {&Global::ITEM_COIN_3_L_POS_X, &Global::ITEM_COIN_3_R_POS_X},
        {&Global::ITEM_COIN_4_L_POS_X, &Global::ITEM_COIN_4_R_POS_X},
        {&Global::ITEM_COIN_S_1_POS_X, &Global::ITEM_COIN_S_2_POS_X}};
    for (size_t p = 0; p < 3; ++p)
        for (size_t i = 0; i < 10; ++i) EXPECT_FLOAT_EQ((*pairs[p].first)[i], -(*pairs[p].second)[i]) << p << "/" << i;
    // Every pattern starts on its column; the 4-patterns drift towards the next lane.
    for (auto& [l, r] : pairs) EXPECT_FLOAT_EQ((*l)[0], 0.0f);
    // Together with the mirror check this also fixes the last left offset at -5.04.
    EXPECT_FLOAT_EQ(Global::ITEM_COIN_4_R_POS_X[9], 5.04f);
}

class GlobalComponent : public ::testing::Test {
protected:
    void SetUp() override { engine::Log::setQuiet(true); }
    // The sink is detached first: a test may have installed one that captures its own local
    // vector, which no longer exists by now. The shared Global is cleared here so that the next
    // test starts without one.
    void TearDown() override {
        engine::Log::setSink(nullptr);
        Global::resetShared();
        engine::Engine::reset();
    }
};

// GlobalA holds no Global, so Instance() has to make one, with its default values. Comparing
// pointers after loading GlobalB shows that the same object lived on, not that an equal one was
// made.
TEST_F(GlobalComponent, InstanceMakesOnePersistentNodeThatSurvivesSceneLoads) {
    engine::SceneManager::registerScene("GlobalA", [] { engine::Node::create("Road"); });
    engine::SceneManager::registerScene("GlobalB", [] { engine::Node::create("Menu"); });
    ASSERT_TRUE(engine::SceneManager::loadSceneNow("GlobalA"));
    Global* g = Global::Instance();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->node()->name(), "Global");
    EXPECT_EQ(Global::instance.get(), g);
    EXPECT_FLOAT_EQ(g->comboTime, 3.0f);
    EXPECT_FLOAT_EQ(g->highSpeed, 100.0f);
    EXPECT_EQ(Global::Instance(), g);
    ASSERT_TRUE(engine::SceneManager::loadSceneNow("GlobalB"));
    EXPECT_EQ(Global::instance.get(), g);
    EXPECT_EQ(Global::Instance(), g);
}

// The node name tells the cases apart: a node made by Instance() is called "Global", while
// "AppGlobal" proves that the scene's component was found, along with the cars set on it.
TEST_F(GlobalComponent, InstanceFindsTheOneTheSceneBuilt) {
    engine::SceneManager::registerScene("GlobalScene", [] {
        auto* g = engine::Node::create("AppGlobal")->addComponent<Global>();
        g->myCars = {{"Blue", "Car/MyCar0"}, {"Red", "Car/MyCar1"}};
    });
    ASSERT_TRUE(engine::SceneManager::loadSceneNow("GlobalScene"));
    Global* g = Global::Instance();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->node()->name(), "AppGlobal");
    ASSERT_EQ(g->myCars.size(), 2u);
    EXPECT_EQ(g->myCars[1].templatePath, "Car/MyCar1");
}

TEST_F(GlobalComponent, ASecondGlobalRemovesItsOwnNode) {
    std::vector<std::string> lines;
    engine::Log::setSink([&](engine::Log::Level, std::string_view m) { lines.emplace_back(m); });
    engine::SceneManager::registerScene("WithGlobal", [] {
        engine::Node::create("Global")->addComponent<Global>()->highSpeed = 120.0f;
    });
    ASSERT_TRUE(engine::SceneManager::loadSceneNow("WithGlobal"));
    Global* first = Global::instance.get();
    ASSERT_NE(first, nullptr);
    // A reference rather than a raw pointer, so that the check after the second load can tell
    // whether the first node is still there.
    engine::Ref<engine::Node> firstNode(first->node());
    ASSERT_TRUE(engine::SceneManager::loadSceneNow("WithGlobal"));  // the scene brings another
    // One frame is run before counting, so that the removal of the newcomer's node has taken
    // effect.
    engine::Engine::runFrame(1.0 / 30.0);
    EXPECT_EQ(Global::instance.get(), first);
    EXPECT_TRUE(firstNode);
    std::vector<Global*> all;
    engine::findObjectsOfType<Global>(all, true);
    EXPECT_EQ(all.size(), 1u);
    // Compares whole lines, so the logged text must be exactly this.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "global already init"), lines.end());
}

} // namespace
