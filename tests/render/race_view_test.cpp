// What the race's drawing leaves out — stretches of the roadside scenery out of the camera's
// view, the rows of the sky under the horizon — is never anything a player would see: on every
// kind of road, from wherever the race camera can be, the frame is the same byte for byte as
// the frame drawn with everything.
#include "render/DrawnRaceFixture.h"
#include "content/models/Weather.h"
#include "engine/render/Components.h"
#include "engine/render/Mesh.h"
#include "engine/scene/Node.h"
#include "game/world/GameScene.h"
#include "game/world/Global.h"
#include "game/world/SceneObject.h"
#include <string>
#include <utility>
#include <vector>

namespace {

using content::models::Weather;

class RaceView : public rendertest::DrawnRaceFixture {
protected:
    // Every scenery mesh of the race's road segments, with its parts.
    static std::vector<engine::Mesh*> sceneryMeshes() {
        std::vector<engine::Mesh*> out;
        for (auto& ref : game::GameScene::Instance()->scenes) {
            game::SceneObject* so = ref.get();
            if (!so || !so->node()) continue;
            std::vector<engine::MeshRenderer*> mrs;
            so->node()->getComponentsInChildren<engine::MeshRenderer>(mrs, true);
            for (engine::MeshRenderer* mr : mrs)
                if (mr->mesh && !mr->mesh->parts.empty()) out.push_back(mr->mesh.get());
        }
        return out;
    }
};

TEST_F(RaceView, TheSceneryAndSkyLeftOutNeverShow) {
    selectCar(0);
    loadRace();
    enableWeather(Weather::Night);
    startRacing();
    frames(60);  // traffic on the road
    game::GameScene* scene = game::GameScene::Instance();
    ASSERT_NE(scene, nullptr);
    engine::Camera* cam = engine::Camera::main();
    ASSERT_NE(cam, nullptr);
    engine::Node* eye = cam->node();
    const glm::vec3 home = eye->position();
    EXPECT_LT(cam->skyHiddenBelow, 90.0f) << "the race camera leaves the sky out under the horizon";

    std::vector<engine::Mesh*> meshes = sceneryMeshes();
    ASSERT_FALSE(meshes.empty()) << "the scenery is drawn in parts";
    std::vector<std::vector<engine::Mesh::Part>> parts;
    for (engine::Mesh* m : meshes) parts.push_back(m->parts);

    // One segment of each kind of road under the camera, in turn; the race's own put aside.
    std::vector<std::pair<engine::Node*, bool>> segments;
    for (auto& ref : scene->scenes)
        if (ref.get() && ref->node()) segments.emplace_back(ref->node(), ref->node()->activeSelf());
    int kindsSeen = 0;
    for (int kind = 0; kind < game::Global::MAX_SCENE_NUM; ++kind) {
        // Two of the kind end to end, as the race lays them (the one ahead one unit into it).
        std::vector<game::SceneObject*> pair;
        for (auto& ref : scene->scenes)
            if (ref.get() && ref->idx == kind && ref->node() && pair.size() < 2) pair.push_back(ref.get());
        ASSERT_EQ(pair.size(), 2u) << "kind " << kind;
        for (auto& s : segments) s.first->setActive(s.first == pair[0]->node() || s.first == pair[1]->node());
        const glm::vec3 segAt = pair[0]->node()->position();
        pair[1]->node()->setPosition(segAt + glm::vec3(0, 0, pair[0]->Width() - 1.0f));
        ++kindsSeen;
        // The camera at the segment's start, in its middle and near its end, over either edge
        // of where the car can go and the middle, at the normal and the boost field of view.
        int view = 0;
        for (float along : {-480.0f, -200.0f, 90.0f, 440.0f})
            for (float x : {-game::Global::ROAD_HALF_SIZE, 0.0f, game::Global::ROAD_HALF_SIZE}) {
                const float fov = ++view % 2 ? 60.0f : 75.0f;
                {
                    const std::string where = "kind " + std::to_string(kind) + " at " + std::to_string(along) +
                                              " x " + std::to_string(x) + " fov " + std::to_string(fov);
                    eye->setPosition(glm::vec3(x, home.y, segAt.z + along));
                    cam->fieldOfView = fov;
                    const rendertest::Image left = rendertest::draw();
                    const float hidden = cam->skyHiddenBelow;
                    cam->skyHiddenBelow = 90.0f;
                    for (engine::Mesh* m : meshes) m->parts.clear();
                    const rendertest::Image whole = rendertest::draw();
                    cam->skyHiddenBelow = hidden;
                    for (size_t i = 0; i < meshes.size(); ++i) meshes[i]->parts = parts[i];
                    ASSERT_EQ(left.rgba.size(), whole.rgba.size()) << where;
                    size_t differ = 0;
                    for (size_t i = 0; i < left.rgba.size(); ++i) differ += left.rgba[i] != whole.rgba[i];
                    ASSERT_EQ(differ, 0u) << where;
                }
            }
    }
    EXPECT_EQ(kindsSeen, game::Global::MAX_SCENE_NUM);
    for (auto& s : segments) s.first->setActive(s.second);
    eye->setPosition(home);
}

}  // namespace
