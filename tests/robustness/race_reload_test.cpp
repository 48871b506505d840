// The race scene loaded again and again, as a player going between the menu and races does:
// the idle-object pools keep their size instead of growing with every visit.
#include "scenario/RaceFixture.h"
#include "engine/scene/Scene.h"
#include "game/world/SafeObjPool.h"
#include "game/world/SceneObject.h"

namespace {

using game::Global;

class RaceReload : public racetest::RaceFixture {
protected:
    void TearDown() override {
        game::SafeObjPool<game::SceneObject>::ResetAll();
        racetest::RaceFixture::TearDown();
    }
    // Over all kinds: which kinds are on the road is chosen at random.
    static int idleSegments() {
        int n = 0;
        for (int k = 0; k < Global::MAX_SCENE_NUM; ++k) n += game::SafeObjPool<game::SceneObject>::GetRealSize(Global::P_SCENE + k);
        return n;
    }
};

TEST_F(RaceReload, RoadSegmentPoolsKeepTheirSizeAcrossVisits) {
    loadRace();
    frames(5);
    const auto first = idleSegments();
    for (int visit = 0; visit < 4; ++visit) {
        ASSERT_TRUE(engine::SceneManager::loadSceneNow("Menu"));
        frames(3);
        loadRace();
        frames(5);
        EXPECT_EQ(idleSegments(), first) << "after visit " << visit + 1;
    }
    // The segments handed out are live ones: the road is still laid ahead.
    int active = 0;
    if (game::GameScene* scene = game::GameScene::Instance())
        for (auto& s : scene->scenes)
            if (s && s->node()->activeSelf()) ++active;
    EXPECT_GE(active, 2);
}

}  // namespace
