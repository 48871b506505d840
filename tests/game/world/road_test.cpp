// The streamed road: segment lengths, laying segments one after another, and recycling them.
#include "WorldFixture.h"
#include "engine/render/Components.h"
#include "engine/render/Mesh.h"
#include "content/world/WorldContent.h"
#include "game/race/Game.h"

using namespace game;
using worldtest::WorldTest;

namespace {

// The flat box is centred on the node's origin and runs `length` along z. Width() is expected to
// return that z extent, so a mesh built with 80 must measure 80.
void meshOfLength(engine::Node* n, float length) {
    auto* mr = n->addComponent<engine::MeshRenderer>();
    engine::MeshBuilder b;
    b.box(glm::vec3(0), glm::vec3(20.0f, 0.1f, length));
    mr->mesh = b.build();
}

class Road : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        content::registerWorldPrefabs();  // laying the road also fills the item pools
        camera = engine::Node::create("Camera");
        // InitScene is passed no camera, yet it must leave MainCameraTrans pointing at this tagged
        // node, so the node has to exist before a test calls it.
        camera->setTag("MainCamera");
        camera->addComponent<engine::Camera>();
        root = engine::Node::create("GameScene");
        scene = root->addComponent<GameScene>();
        for (int kind = 0; kind < Global::MAX_SCENE_NUM; ++kind)
            for (int copy = 0; copy < 2; ++copy) {
                engine::Node* seg = engine::Node::create("Seg" + std::to_string(kind) + std::to_string(copy), root);
                // Laying a segment may change only its z. A kind 2 segment must therefore stand at
                // x 200 and y 2 wherever along the road it ends up.
                seg->setPosition(glm::vec3(kind * 100.0f, kind * 1.0f, 0.0f));  // each kind its own x and y
                meshOfLength(seg, 100.0f);
                auto* so = seg->addComponent<SceneObject>();
                so->idx = kind;
                scene->scenes.emplace_back(so);
            }
        // This z offset delays recycling: a segment 100 long at z 0 counts as passed when the
        // camera reaches 0 + 100 + 30 = 130, not at 100.
        Game::cameraInitialPos = glm::vec3(0, 0, 30.0f);
    }
    int activeSegments() const {
        int n = 0;
        for (auto& s : scene->scenes)
            if (s->node()->activeSelf()) ++n;
        return n;
    }
    // Sums the pools of all kinds, P_SCENE + k for kind k. With two copies of each kind there are
    // 8 segments, so two on the road leave 6 here.
    int idleSegments() const {
        int n = 0;
        for (int k = 0; k < Global::MAX_SCENE_NUM; ++k) n += SafeObjPool<SceneObject>::GetRealSize(Global::P_SCENE + k);
        return n;
    }
    engine::Node* camera = nullptr;
    engine::Node* root = nullptr;
    GameScene* scene = nullptr;
};

}  // namespace

TEST_F(Road, InitSceneLaysTwoSegmentsEndToEnd) {
    scene->InitScene();
    SceneObject* rear = GameScene::lastScene.get();
    SceneObject* front = GameScene::activeScene.get();
    ASSERT_NE(rear, nullptr);
    ASSERT_NE(front, nullptr);
    EXPECT_EQ(GameScene::MainCameraTrans.get(), camera);
    EXPECT_EQ(rear->node()->position(), SceneObject::InitPositions[rear->idx]);
    EXPECT_EQ(rear->node()->position(), glm::vec3(rear->idx * 100.0f, rear->idx * 1.0f, 0.0f));
    const glm::vec3 f = front->node()->position();
    // The front segment starts one unit before the rear one ends, so the two overlap: 0 + 100 - 1
    // = 99.
    EXPECT_EQ(f, glm::vec3(front->idx * 100.0f, front->idx * 1.0f, 0.0f + 100.0f - 1.0f));
    for (SceneObject* s : {rear, front}) {
        EXPECT_EQ(s->node()->parent(), root);
        EXPECT_TRUE(s->node()->activeInHierarchy());
    }
    EXPECT_EQ(activeSegments(), 2);
    EXPECT_EQ(idleSegments(), 6);
    EXPECT_EQ(scene->Instance(), scene);
}

TEST_F(Road, UpdateGroundLaysOneSegmentWhenTheRearIsPassed) {
    scene->InitScene();
    SceneObject* rear = GameScene::lastScene.get();
    SceneObject* front = GameScene::activeScene.get();
    const float r = rear->node()->position().z;  // 0
    // At 129.99 the rear segment is not passed yet, so this call must leave the road alone. The
    // limit itself, 130, is included and triggers the change below.
    camera->setPosition(glm::vec3(0, 0, r + 100.0f + 30.0f - 0.01f));
    scene->UpdateGround();
    EXPECT_EQ(GameScene::lastScene.get(), rear);

    camera->setPosition(glm::vec3(0, 0, r + 100.0f + 30.0f));
    scene->UpdateGround();
    EXPECT_EQ(GameScene::lastScene.get(), front);
    SceneObject* laid = GameScene::activeScene.get();
    ASSERT_NE(laid, nullptr);
    EXPECT_NE(laid, front);
    // The same overlap applies to segments laid during the race: the front one lies at 99, so the
    // new one lies at 198.
    EXPECT_FLOAT_EQ(laid->node()->position().z, front->node()->position().z + 99.0f);
    EXPECT_FALSE(rear->node()->activeSelf());
    scene->UpdateGround();  // at most one per call, and the new rear is not passed yet
    EXPECT_EQ(GameScene::lastScene.get(), front);
}

// Each GetScene call must retire one segment as it lays another. If one were lost on the way, the
// active count or the idle total of 6 would drift within the 300 rounds.
TEST_F(Road, LongRunNeverEmptiesAPool) {
    scene->InitScene();
    for (int i = 0; i < 300; ++i) {
        scene->GetScene();
        ASSERT_EQ(activeSegments(), 2) << "after " << i;
    }
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(idleSegments(), 6);
}

TEST_F(Road, ClearGroundThenASecondRaceStartsClean) {
    scene->InitScene();
    scene->ClearGround();
    // After clearing, only activeScene is null. lastScene still refers to a segment that has gone
    // back to its pool, so it does not tell whether a road is laid.
    EXPECT_EQ(GameScene::activeScene.get(), nullptr);
    EXPECT_NE(GameScene::lastScene.get(), nullptr);
    EXPECT_EQ(activeSegments(), 0);
    EXPECT_EQ(idleSegments(), 8);
    scene->InitScene();
    EXPECT_EQ(activeSegments(), 2);
    EXPECT_EQ(idleSegments(), 6);
    EXPECT_TRUE(errors.empty());
}

TEST_F(Road, WidthFromOwnMeshOrRoadPieces) {
    engine::Node* own = engine::Node::create("Own");
    meshOfLength(own, 80.0f);
    EXPECT_FLOAT_EQ(own->addComponent<SceneObject>()->Width(), 80.0f);

    engine::Node* seg = engine::Node::create("Pieces");
    engine::Node* scenery = engine::Node::create("Trees", seg);
    meshOfLength(engine::Node::create("Object", scenery), 500.0f);  // not a "Road": not counted
    for (float len : {40.0f, 60.0f}) {
        engine::Node* road = engine::Node::create("Road", seg);
        meshOfLength(engine::Node::create("Object", road), len);
    }
    auto* so = seg->addComponent<SceneObject>();
    // A segment without a mesh of its own adds up its "Road" children: 40 + 60 = 100. The 500
    // under "Trees" would make it 600 if it were counted.
    EXPECT_FLOAT_EQ(so->Width(), 100.0f);
    EXPECT_FLOAT_EQ(so->Width(), 100.0f);  // kept
    EXPECT_TRUE(errors.empty());
}

// A width of 0 is not kept as a result, unlike the measured width in the test above. Each read
// measures again and reports both pieces again, so two reads give four errors.
TEST_F(Road, UnmeasurablePiecesAreReportedOnEveryRead) {
    engine::Node* seg = engine::Node::create("Broken");
    engine::Node::create("Road", seg);                            // no "Object"
    engine::Node::create("Object", engine::Node::create("Road", seg));  // "Object" without mesh
    auto* so = seg->addComponent<SceneObject>();
    EXPECT_FLOAT_EQ(so->Width(), 0.0f);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0], "get scene width error! Object is Null! at Broken, child: Road, childIdx: 0");
    EXPECT_EQ(errors[1], "get scene width error! MeshRenderer is Null! at Broken, child: Road, childIdx: 1");
    so->Width();
    EXPECT_EQ(errors.size(), 4u);
}

TEST_F(Road, LoadObjectReportsAMissingTemplate) {
    // A missing template gives null and one logged error, so callers have to check the result.
    EXPECT_EQ(scene->LoadObject("Item/Nothing"), nullptr);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "The gameObject Item/Nothing doesn't exist in the Resource fold, please check the resource.");
}
