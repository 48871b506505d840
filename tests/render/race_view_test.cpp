// What the race's drawing leaves out — stretches of the roadside scenery out of the camera's
// view, the rows of the sky under the horizon, the faces of the road and its scenery the camera
// never sees — is never anything a player would see: from wherever the race camera can be, the
// frame is the same byte for byte as the frame drawn with everything.
#include "render/DrawnRaceFixture.h"
#include "content/models/Geometry.h"
#include "content/models/Models.h"
#include "content/models/Weather.h"
#include "engine/render/Components.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"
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
    void expectTheLeftOutNeverShows();
    // Car 0 racing at night, two seconds in: the traffic on the road and every light on.
    void raceTwoSecondsAtNight() {
        selectCar(0);
        loadRace();
        enableWeather(Weather::Night);
        startRacing();
        frames(60);
    }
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

// Night, traffic on the road; each kind of road under the camera in turn, two segments of it
// end to end as the race lays them (the one ahead one unit into it); the camera at the
// segment's start, in its middle and near its end, over either edge of where the car can go and
// the middle, at the normal and the boost field of view: the frame as drawn, and drawn with no
// part of the scenery and no row of the sky left out.
void RaceView::expectTheLeftOutNeverShows() {
    raceTwoSecondsAtNight();
    game::GameScene* scene = game::GameScene::Instance();
    ASSERT_NE(scene, nullptr);
    engine::Camera* cam = engine::Camera::main();
    ASSERT_NE(cam, nullptr);
    engine::Node* eye = cam->node();
    const glm::vec3 home = eye->position();
    const engine::Camera::SkyCover cover = cam->skyCover;
    EXPECT_GT(cover.reach, 0.0f) << "the race camera leaves the sky out where the ground covers it";

    std::vector<engine::Mesh*> meshes = sceneryMeshes();
    ASSERT_FALSE(meshes.empty()) << "the scenery is drawn in parts";
    std::vector<std::vector<engine::Mesh::Part>> parts;
    for (engine::Mesh* m : meshes) parts.push_back(m->parts);

    std::vector<std::pair<engine::Node*, bool>> segments;
    for (auto& ref : scene->scenes)
        if (ref.get() && ref->node()) segments.emplace_back(ref->node(), ref->node()->activeSelf());
    for (int kind = 0; kind < game::Global::MAX_SCENE_NUM; ++kind) {
        std::vector<game::SceneObject*> pair;
        for (auto& ref : scene->scenes)
            if (ref.get() && ref->idx == kind && ref->node() && pair.size() < 2) pair.push_back(ref.get());
        ASSERT_EQ(pair.size(), 2u) << "kind " << kind;
        for (auto& s : segments) s.first->setActive(s.first == pair[0]->node() || s.first == pair[1]->node());
        const glm::vec3 segAt = pair[0]->node()->position();
        pair[1]->node()->setPosition(segAt + glm::vec3(0, 0, pair[0]->Width() - 1.0f));
        int view = 0;
        for (float along : {-480.0f, -200.0f, 90.0f, 440.0f})
            for (float x : {-game::Global::ROAD_HALF_SIZE, 0.0f, game::Global::ROAD_HALF_SIZE}) {
                const float fov = ++view % 2 ? 60.0f : 75.0f;
                const std::string where = "kind " + std::to_string(kind) + " at " + std::to_string(along) + " x " +
                                          std::to_string(x) + " fov " + std::to_string(fov);
                eye->setPosition(glm::vec3(x, home.y, segAt.z + along));
                cam->fieldOfView = fov;
                const rendertest::Image left = rendertest::draw();
                cam->skyCover = engine::Camera::SkyCover{};
                for (engine::Mesh* m : meshes) m->parts.clear();
                const rendertest::Image whole = rendertest::draw();
                cam->skyCover = cover;
                for (size_t i = 0; i < meshes.size(); ++i) meshes[i]->parts = parts[i];
                ASSERT_EQ(left.rgba.size(), whole.rgba.size()) << where;
                size_t differ = 0;
                for (size_t i = 0; i < left.rgba.size(); ++i) differ += left.rgba[i] != whole.rgba[i];
                ASSERT_EQ(differ, 0u) << where;
            }
    }
    for (auto& s : segments) s.first->setActive(s.second);
    eye->setPosition(home);
}

TEST_F(RaceView, TheSceneryAndSkyLeftOutNeverShow) { expectTheLeftOutNeverShows(); }

// A wide window (a desktop page): the view reaches much further out to the sides.
class WideRaceView : public RaceView {
protected:
    static void SetUpTestSuite() {
        engine::Log::setQuiet(true);
        s_open = engine::Display::open(engine::DisplayOptions{false, 1280, 400, "wide drawn race test"});
    }
};

TEST_F(WideRaceView, TheSceneryAndSkyLeftOutNeverShow) { expectTheLeftOutNeverShows(); }

TEST_F(RaceView, FacesTheRaceCameraNeverSeesAreLeftOutUnseen) {
    // Solids of every kind the road's models are made of, where the scenery and the road put
    // them, each in a colour of its own: buildings on the ground with a roof on top and windows
    // on the side towards the road, lamp posts with arms, trees (cones, one lifted), turned rocks,
    // hills facing the road, a slab of road with paint on it; and two that only just show.
    using content::models::Geo;
    auto build = [](Geo& g) {
        int k = 0;
        auto colour = [&k] {
            ++k;
            return glm::vec4(0.2f + 0.8f * static_cast<float>(k % 5) / 4.0f, 0.2f + 0.8f * static_cast<float>(k / 5 % 5) / 4.0f,
                             0.2f + 0.8f * static_cast<float>(k / 25 % 5) / 4.0f, 1.0f);
        };
        for (float side : {-1.0f, 1.0f})
            for (float z : {0.0f, 35.0f, 80.0f}) {
                const float h = 10.0f + z * 0.2f;
                g.box(glm::vec3(side * 20.0f, h * 0.5f, z), glm::vec3(12.0f, h, 16.0f), colour());
                g.box(glm::vec3(side * 20.0f, h + 0.3f, z), glm::vec3(11.0f, 0.6f, 14.0f), colour());
                const float face = side * 13.98f;
                g.quad(glm::vec3(face, 3.0f, z - 6.0f), glm::vec3(face, 4.3f, z - 6.0f), glm::vec3(face, 4.3f, z + 6.0f),
                       glm::vec3(face, 3.0f, z + 6.0f), colour());
                g.box(glm::vec3(side * 11.6f, 3.5f, z + 10.0f), glm::vec3(0.22f, 7.0f, 0.22f), colour());
                g.box(glm::vec3(side * 11.6f, 7.0f, z + 10.0f), glm::vec3(0.3f, 0.2f, 0.5f), colour());
                g.cone(glm::vec3(side * 16.0f, 1.3f, z + 20.0f), 1.8f, 0.0f, 2.8f, 6, colour());
                g.cone(glm::vec3(side * 30.0f, 4.5f, z + 20.0f), 2.6f, 0.0f, 3.5f, 6, colour());
                g.box(glm::vec3(side * 18.0f, 0.8f, z + 28.0f), glm::vec3(3.0f, 2.0f, 2.5f), glm::vec3(8.0f, 40.0f + z, -6.0f),
                      colour());
                g.wedge(glm::vec3(side * 60.0f, 5.0f, z + 5.0f), glm::vec3(30.0f, 10.0f, 20.0f), 3.0f,
                        glm::vec3(0, side > 0 ? -90.0f : 90.0f, 0), colour());
            }
        g.box(glm::vec3(0, -0.15f, 40.0f), glm::vec3(20.0f, 0.3f, 120.0f), colour());
        // Near the edges of where the camera goes: a crate on the road whose side the camera
        // sees from the outer lane, and a gantry over the road whose underside it sees.
        g.box(glm::vec3(4.0f, 0.5f, 50.0f), glm::vec3(0.8f, 1.0f, 0.8f), colour());
        g.box(glm::vec3(0.0f, 6.25f, 60.0f), glm::vec3(24.0f, 0.5f, 1.0f), colour());
        g.quad(glm::vec3(-0.12f, 0.03f, 10.0f), glm::vec3(-0.12f, 0.03f, 14.0f), glm::vec3(0.12f, 0.03f, 14.0f),
               glm::vec3(0.12f, 0.03f, 10.0f), colour());
    };
    selectCar(0);
    loadRace();
    enableWeather(Weather::Day);
    startRacing();
    clearRoad();
    engine::Camera* cam = engine::Camera::main();
    ASSERT_NE(cam, nullptr);
    engine::Node* eye = cam->node();
    const glm::vec3 home = eye->position();

    Geo all, kept;
    build(all);
    build(kept);
    const size_t before = all.vertexCount();
    kept.dropTriangles(content::models::unseenFromTheRoad);
    EXPECT_LT(kept.vertexCount(), before * 3 / 4) << "bottoms, far sides and backs left out";
    EXPECT_GT(kept.vertexCount(), before / 3);
    const float at = home.z + 100.0f;  // the models' z = 0
    engine::Node* whole = engine::Node::create("AllFaces", nullptr);
    engine::Node* seen = engine::Node::create("SeenFaces", nullptr);
    whole->setPosition(glm::vec3(0, 0, at));
    seen->setPosition(glm::vec3(0, 0, at));
    content::models::attachMesh(whole, all, content::models::Group::Lit);
    content::models::attachMesh(seen, kept, content::models::Group::Lit);

    int view = 0;
    for (float along : {-150.0f, -60.0f, -5.0f, 30.0f, 70.0f})
        for (float x : {-game::Global::ROAD_HALF_SIZE, 0.0f, game::Global::ROAD_HALF_SIZE}) {
            const std::string where = "at " + std::to_string(along) + " x " + std::to_string(x);
            eye->setPosition(glm::vec3(x, home.y, at + along));
            cam->fieldOfView = ++view % 2 ? 60.0f : 75.0f;
            whole->setActive(true);
            seen->setActive(false);
            const rendertest::Image a = rendertest::draw();
            whole->setActive(false);
            seen->setActive(true);
            const rendertest::Image b = rendertest::draw();
            ASSERT_EQ(a.rgba.size(), b.rgba.size()) << where;
            size_t differ = 0;
            for (size_t i = 0; i < a.rgba.size(); ++i) differ += a.rgba[i] != b.rgba[i];
            ASSERT_EQ(differ, 0u) << where;
        }
    eye->setPosition(home);
}

// Small solids' triangles turned from the camera are left out before the rasterizer gets them:
// the frame is the same byte for byte as with every triangle sent. At night with the traffic,
// the player's car and lit solids of every kind beside and over the road (boxes, one turned and
// one mirrored by a negative scale, a wedge, cylinders, cones, a card seen from both sides, a
// long wall beside the road seen nearly edge-on from far back, a box the camera stands in),
// from places along and across the road, looking ahead and turned about.
TEST_F(RaceView, TrianglesTurnedFromTheCameraLeftOutNeverShow) {
    using content::models::Geo;
    raceTwoSecondsAtNight();
    engine::Camera* cam = engine::Camera::main();
    ASSERT_NE(cam, nullptr);
    engine::Node* eye = cam->node();
    const glm::vec3 home = eye->position();
    const glm::quat look = eye->rotation();
    std::vector<engine::Node*> solids;
    auto add = [&](const char* name, const glm::vec3& at, const glm::vec3& scale, const glm::vec3& euler, auto&& shape) {
        Geo g;
        shape(g);
        ASSERT_LT(g.vertexCount(), engine::gl::Renderer::STATIC_MESH_VERTICES) << name << " goes by the stream";
        engine::Node* n = engine::Node::create(name, nullptr);
        n->setPosition(home + at);
        n->setLocalScale(scale);
        n->setLocalEulerAngles(euler);
        content::models::attachMesh(n, g, content::models::Group::Lit);
        solids.push_back(n);
    };
    const glm::vec4 red(0.9f, 0.2f, 0.1f, 1), blue(0.2f, 0.3f, 0.9f, 1), green(0.2f, 0.8f, 0.3f, 1);
    add("Box", glm::vec3(-4, 1, 30), glm::vec3(1), glm::vec3(0), [&](Geo& g) { g.box(glm::vec3(0), glm::vec3(2, 2, 3), red); });
    add("Turned", glm::vec3(5, 2, 40), glm::vec3(1), glm::vec3(20, 35, -10), [&](Geo& g) { g.box(glm::vec3(0), glm::vec3(3, 2, 2), blue); });
    add("Mirrored", glm::vec3(2, 1, 25), glm::vec3(-1, 1, 1), glm::vec3(0, 25, 0), [&](Geo& g) {
        g.wedge(glm::vec3(0), glm::vec3(2, 2, 3), 0.5f, green);
        g.cylinder(glm::vec3(1.5f, 0, 0), 0.6f, 1.0f, 0, 10, red);
    });
    add("Cone", glm::vec3(-6, 0, 50), glm::vec3(1), glm::vec3(0), [&](Geo& g) { g.cone(glm::vec3(0), 1.8f, 0.0f, 3.0f, 6, green); });
    add("Card", glm::vec3(0, 3, 35), glm::vec3(1), glm::vec3(0, 70, 0), [&](Geo& g) {
        g.quad(glm::vec3(-2, -1, 0), glm::vec3(-2, 1, 0), glm::vec3(2, 1, 0), glm::vec3(2, -1, 0), blue);
    });
    add("Wall", glm::vec3(9, 1.5f, 60), glm::vec3(1), glm::vec3(0), [&](Geo& g) { g.box(glm::vec3(0), glm::vec3(0.2f, 3, 80), red); });
    add("AroundTheEye", glm::vec3(0, 0, -30), glm::vec3(1), glm::vec3(0), [&](Geo& g) { g.box(glm::vec3(0), glm::vec3(1.5f, 1.5f, 1.5f), green); });
    struct View {
        glm::vec3 offset;
        float yaw;
    };
    const View views[] = {{{0, 0, 0}, 0}, {{-7, 0, -40}, 0}, {{7, 2, -120}, 0}, {{0, -1, 20}, 0}, {{3, 1, 10}, 35}, {{-2, 0, 30}, -60},
                          {{0, 0, -30}, 0}};
    for (const View& v : views) {
        const std::string where = "at " + std::to_string(v.offset.x) + " " + std::to_string(v.offset.y) + " " +
                                  std::to_string(v.offset.z) + " turned " + std::to_string(v.yaw);
        eye->setPosition(home + v.offset);
        eye->setRotation(glm::angleAxis(glm::radians(v.yaw), glm::vec3(0, 1, 0)) * look);
        engine::RenderSettings::cullTurnedAway = true;
        const rendertest::Image left = rendertest::draw();
        engine::RenderSettings::cullTurnedAway = false;
        const rendertest::Image all = rendertest::draw();
        engine::RenderSettings::cullTurnedAway = true;
        ASSERT_EQ(left.rgba.size(), all.rgba.size()) << where;
        size_t differ = 0;
        for (size_t i = 0; i < left.rgba.size(); ++i) differ += left.rgba[i] != all.rgba[i];
        EXPECT_EQ(differ, 0u) << where;
    }
    for (engine::Node* n : solids) engine::Node::destroy(n);
    eye->setPosition(home);
    eye->setRotation(look);
}

}  // namespace
