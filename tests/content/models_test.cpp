// The procedural models and weather set-ups: sizes and placement of every model, merged meshes
// (few renderers), cars told apart, the police light bar, scenery clear of the lanes, and the
// weathers' light, fog and sky.
#include <gtest/gtest.h>
#include "content/models/FlashingLights.h"
#include "content/models/Models.h"
#include "content/models/Weather.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/render/Components.h"
#include "engine/scene/Node.h"
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

using namespace content::models;
using engine::MeshRenderer;
using engine::Node;
using glm::vec3;
using glm::vec4;

namespace {

// Checks that the procedural builders and weather set-ups give geometry and settings that fit the
// road and the engine. A test lets a builder fill a node, then finds the parts by child names such
// as Body, Wheels, LightRay and Scenery, so renaming a part breaks the tests. Helpers reduce the
// meshes to bounds, world vertices or a main colour, which are compared with ranges in world
// units. Geometry is there as soon as a builder returns; frames are run for what changes over time
// or is being removed. Weather and render settings are global, so the fixture resets them on both
// sides of a test.
class Models : public ::testing::Test {
protected:
    void SetUp() override {
        // Some tests provoke errors on purpose. Quiet mode does not stop messages from reaching a
        // sink, which is how collectErrors still counts them.
        engine::Log::setQuiet(true);
        engine::RenderSettings::reset();
        resetWeather();
    }
    void TearDown() override {
        // The sink holds a pointer to this fixture, so it goes first: a message logged during the
        // resets below, or after the fixture is gone, must not reach the errors list.
        engine::Log::setSink(nullptr);
        engine::RenderSettings::reset();
        resetWeather();
        engine::Engine::reset();
    }
    static void frames(int n) {
        // Thirty frames make one second, the scale behind the timing checks of the light bar and
        // the effects.
        for (int i = 0; i < n; ++i) engine::Engine::runFrame(1.0 / 30.0);
    }
    std::vector<std::string> errors;
    void collectErrors() {
        engine::Log::setSink([this](engine::Log::Level l, std::string_view m) {
            // The message is a view that may not outlive the call, so it is copied into a string.
            // Lower levels are dropped, which lets tests compare exact error counts.
            if (l == engine::Log::Level::Error) errors.emplace_back(m);
        });
    }
};

std::vector<MeshRenderer*> renderers(const Node* root) {
    std::vector<MeshRenderer*> out;
    root->getComponentsInChildren<MeshRenderer>(out, true);
    return out;
}

// Every mesh is well formed: triangles present, indices in range, one normal and colour per vertex.
void expectSoundMeshes(const Node* root, const std::string& what) {
    const auto mrs = renderers(root);
    // A failed ASSERT leaves this helper only; the calling test carries on with its next line.
    ASSERT_FALSE(mrs.empty()) << what;
    for (MeshRenderer* mr : mrs) {
        ASSERT_TRUE(mr->mesh) << what << " " << mr->node()->name();
        const engine::Mesh& m = *mr->mesh;
        EXPECT_GT(m.indices.size(), 0u) << what << " " << mr->node()->name();
        EXPECT_EQ(m.indices.size() % 3, 0u) << what;
        EXPECT_EQ(m.normals.size(), m.positions.size()) << what;
        EXPECT_EQ(m.colors.size(), m.positions.size()) << what;
        // An ASSERT here, so that a broken mesh reports its first bad index and not thousands of
        // them.
        for (uint32_t i : m.indices) ASSERT_LT(i, m.positions.size()) << what;
        ASSERT_FALSE(mr->materials.empty()) << what;
        EXPECT_NE(mr->material()->shader(), nullptr) << what;
    }
}

// World bounds of every renderer under root, the beams and night lights left out (they are
// light, not solid).
engine::Bounds solidBounds(const Node* root) {
    engine::Bounds all;
    // The first box is taken whole instead of being merged into the default one, which belongs to
    // no renderer and could stretch the result. With no solid renderer at all, the default box is
    // returned.
    bool any = false;
    for (MeshRenderer* mr : renderers(root)) {
        // The beams reach more than ten units past the nose and would swamp the length and width
        // checks.
        if (mr->node()->name() == "LightRay" || mr->node()->name() == "NightLights") continue;
        const engine::Bounds b = mr->bounds();
        if (!any) all = b, any = true;
        else all.encapsulate(b);
    }
    return all;
}

// The colour that covers the most surface of a mesh (its paint).
vec4 dominantColour(const engine::Mesh& m) {
    // Colours are cut to whole hundredths so that near-equal ones add up under one key: 0.857
    // becomes 85 and comes back as 0.85.
    std::map<std::tuple<int, int, int>, float> area;
    for (size_t t = 0; t + 2 < m.indices.size(); t += 3) {
        const vec3 &a = m.positions[m.indices[t]], &b = m.positions[m.indices[t + 1]], &c = m.positions[m.indices[t + 2]];
        const vec4& col = m.colors[m.indices[t]];
        // The length of the cross product is twice the triangle's area, which does not matter for
        // a ranking. The whole triangle is credited to the colour of its first corner.
        area[{int(col.r * 100), int(col.g * 100), int(col.b * 100)}] += glm::length(glm::cross(b - a, c - a));
    }
    std::tuple<int, int, int> best{};
    // Starting below zero lets even a mesh of zero area yield one of its own colours. A mesh
    // without triangles yields black.
    float most = -1;
    for (auto& [k, v] : area)
        if (v > most) best = k, most = v;
    return vec4(std::get<0>(best) / 100.0f, std::get<1>(best) / 100.0f, std::get<2>(best) / 100.0f, 1);
}

void expectWheels(const Node* car, const std::string& what) {
    const Node* holder = car->find("Wheels");
    ASSERT_NE(holder, nullptr) << what;
    ASSERT_EQ(holder->childCount(), 4u) << what;
    std::vector<float> xs;
    for (size_t i = 0; i < 4; ++i) {
        const Node* w = holder->child(i);
        EXPECT_NE(w->name().find("Wheel"), std::string::npos) << what;
        ASSERT_NE(w->getComponent<MeshRenderer>(), nullptr) << what;
        // Centred on its axle, so turning it about x spins it in place: the mesh is round about
        // the node's origin in y and z, and the wheel touches the road.
        const engine::Bounds local = w->getComponent<MeshRenderer>()->mesh->localBounds();
        EXPECT_NEAR(local.center.y, 0.0f, 0.02f) << what;
        EXPECT_NEAR(local.center.z, 0.0f, 0.02f) << what;
        // The local half height is set against the world height, so this holds for an unscaled car
        // standing at y = 0; callers must not raise the car first.
        EXPECT_NEAR(w->position().y - local.extents.y, 0.0f, 0.05f) << what;
        xs.push_back(w->position().x);
    }
    // The order of the children matters: the first wheel is on the negative x side and the second
    // on the positive side.
    EXPECT_LT(xs[0], 0.0f);
    EXPECT_GT(xs[1], 0.0f);
}

// ---- Cars -----------------------------------------------------------------------------------------

TEST_F(Models, PlayerCarsHaveTheRaceLayoutSizeAndFewDrawCalls) {
    for (int i = 0; i < PLAYER_CAR_COUNT; ++i) {
        const std::string what = "player car " + std::to_string(i);
        Node* car = Node::create("Car", nullptr);
        const CarParts parts = playerCar(car, i);
        expectSoundMeshes(car, what);
        ASSERT_NE(car->find("Meshes"), nullptr) << what;
        ASSERT_NE(car->find("Meshes/Body"), nullptr) << what;
        ASSERT_NE(car->find("LightRay"), nullptr) << what;
        expectWheels(car, what);
        const vec3 size = solidBounds(car).size();
        EXPECT_NEAR(size.x, 2.2f, 0.2f) << what;
        EXPECT_NEAR(size.y, 1.3f, 0.3f) << what;
        EXPECT_NEAR(size.z, 4.5f, 0.5f) << what;
        // The size the builder reports must match what its meshes really measure, as callers use
        // it without looking at the geometry.
        EXPECT_NEAR(parts.size.z, size.z, 1e-3f) << what;
        EXPECT_NEAR(solidBounds(car).min().y, 0.0f, 0.02f) << what;  // stands on the road
        // Body, lamps, four wheels, the beams and the night lights: merged, not one renderer per
        // box (the beams and the night lights share a shader and the sprite sheet, so they draw
        // together).
        EXPECT_LE(renderers(car).size(), 8u) << what;
        ASSERT_NE(car->find("NightLights"), nullptr) << what;
        // Body and lamps are the two allowed here; wheels, beams and night lights hang elsewhere
        // under the car.
        EXPECT_LE(renderers(car->find("Meshes")).size(), 2u) << what;
    }
}

TEST_F(Models, FourPlayerCarsDifferInColourAndShape) {
    std::vector<vec4> paints;
    std::vector<std::pair<size_t, vec3>> shapes;
    for (int i = 0; i < PLAYER_CAR_COUNT; ++i) {
        Node* car = Node::create("Car", nullptr);
        const CarParts parts = playerCar(car, i);
        const auto& mesh = *car->find("Meshes/Body")->getComponent<MeshRenderer>()->mesh;
        paints.push_back(dominantColour(mesh));
        // The vertex count serves as a cheap fingerprint of the shape, next to the overall size.
        shapes.emplace_back(mesh.positions.size(), parts.size);
    }
    // Starting b at a + 1 compares each pair once, six pairs for four cars. The colour checks
    // after the loop index paints up to 3, so there must be at least four cars.
    for (int a = 0; a < PLAYER_CAR_COUNT; ++a)
        for (int b = a + 1; b < PLAYER_CAR_COUNT; ++b) {
            EXPECT_GT(glm::length(vec3(paints[a]) - vec3(paints[b])), 0.3f) << a << " vs " << b;
            EXPECT_NE(shapes[a].first, shapes[b].first) << a << " vs " << b;
            EXPECT_GT(glm::length(shapes[a].second - shapes[b].second), 0.05f) << a << " vs " << b;
        }
    // Red, blue, yellow, white at a glance.
    EXPECT_GT(paints[0].r, 0.7f);
    EXPECT_LT(paints[0].g, 0.3f);
    EXPECT_GT(paints[1].b, 0.7f);
    EXPECT_LT(paints[1].r, 0.3f);
    EXPECT_GT(paints[2].r, 0.8f);
    EXPECT_GT(paints[2].g, 0.6f);
    EXPECT_LT(paints[2].b, 0.3f);
    // White is judged by its weakest channel, since a strong red or blue alone would also pass a
    // test of the brightest one.
    EXPECT_GT(std::min({paints[3].r, paints[3].g, paints[3].b}), 0.85f);
}

TEST_F(Models, OutOfRangeIndicesLogAndBuildTheFirstModel) {
    collectErrors();
    Node* a = Node::create("A", nullptr);
    Node* b = Node::create("B", nullptr);
    Node* c = Node::create("C", nullptr);
    const CarParts bad = playerCar(a, 7);
    const CarParts first = playerCar(b, 0);
    const CarParts badTraffic = trafficCar(c, -1);
    // One error for index 7 and one for index -1. The valid call in between must log nothing, or
    // the count would be three.
    EXPECT_EQ(errors.size(), 2u);
    EXPECT_NEAR(glm::length(bad.size - first.size), 0.0f, 1e-4f);
    EXPECT_GT(badTraffic.size.z, 3.0f);
    // A null parent is refused with an error of its own and an empty result, which brings the
    // total to four after the car and the coin.
    EXPECT_EQ(playerCar(nullptr, 0).body, nullptr);
    EXPECT_EQ(coin(nullptr), nullptr);
    EXPECT_EQ(errors.size(), 4u);
}

TEST_F(Models, TrafficKindsHaveTheirSizesAndLooks) {
    struct Case {
        int kind;
        float minW, maxW, minL, maxL;
    };
    const Case cases[] = {
        {0, 1.9f, 2.4f, 4.0f, 5.0f},  // sedan
        {1, 2.0f, 2.4f, 4.4f, 5.2f},  // van
        {2, 2.5f, 2.8f, 8.5f, 9.5f},  // oil tanker
        {3, 1.6f, 2.1f, 3.0f, 3.9f},  // pika
        {4, 1.9f, 2.4f, 4.0f, 5.0f},  // taxi
    };
    std::vector<vec4> paints;
    for (const Case& c : cases) {
        const std::string what = "traffic " + std::to_string(c.kind);
        Node* car = Node::create("Car", nullptr);
        trafficCar(car, c.kind);
        expectSoundMeshes(car, what);
        expectWheels(car, what);
        // Traffic cars keep Body directly under the car, whereas the player's cars have it under
        // Meshes.
        ASSERT_NE(car->find("Body"), nullptr) << what;
        ASSERT_NE(car->find("LightRay"), nullptr) << what;
        const engine::Bounds b = solidBounds(car);
        EXPECT_GE(b.size().x, c.minW) << what;
        EXPECT_LE(b.size().x, c.maxW) << what;
        EXPECT_GE(b.size().z, c.minL) << what;
        EXPECT_LE(b.size().z, c.maxL) << what;
        EXPECT_NEAR(b.min().y, 0.0f, 0.02f) << what;
        EXPECT_NEAR(b.center.x, 0.0f, 0.05f) << what;
        EXPECT_LE(renderers(car).size(), 8u) << what;  // as the player's cars, night lights included
        ASSERT_NE(car->find("NightLights"), nullptr) << what;
        // Only the body's paint is compared, so lamps and wheels, which may look alike between
        // kinds, cannot blur the result.
        paints.push_back(dominantColour(*car->find("Body")->getComponent<MeshRenderer>()->mesh));
    }
    for (size_t a = 0; a < paints.size(); ++a)
        for (size_t b = a + 1; b < paints.size(); ++b)
            EXPECT_GT(glm::length(vec3(paints[a]) - vec3(paints[b])), 0.1f) << a << " vs " << b;
}

TEST_F(Models, HeadlightBeamsReachAheadOfTheNoseAndShowOnlyAtNight) {
    Node* light = Node::create("Light", nullptr);
    light->addComponent<engine::Light>();
    Node* car = Node::create("Car", nullptr);
    // Placed away from the origin so that the checks below prove the beams move with the car, in x
    // as well as in z.
    car->setPosition(vec3(6.5f, 0, 100));
    trafficCar(car, 0);
    Node* ray = car->find("LightRay");
    ASSERT_NE(ray, nullptr);
    auto* mr = ray->getComponent<MeshRenderer>();
    ASSERT_NE(mr, nullptr);
    EXPECT_EQ(mr->material()->shader()->name(), "Particles/Additive");  // unlit glow, bright at night
    const engine::Bounds body = car->find("Body")->getComponent<MeshRenderer>()->bounds();
    const engine::Bounds beams = mr->bounds();
    // The nose points along +z: the beams may start at most 0.2 inside the body and must end more
    // than 10 units ahead of it.
    EXPECT_GE(beams.min().z, body.max().z - 0.2f);
    EXPECT_GT(beams.max().z, body.max().z + 10.0f);
    EXPECT_LT(std::fabs(beams.center.x - 6.5f), 0.1f);
    // Less than the 6.5 between lane centres, so the glow does not fill the neighbouring lanes.
    EXPECT_LT(beams.size().x, 6.0f);

    // The beams follow the weather when a frame runs, not when applyWeather is called, so a frame
    // precedes each check. The fixture's reset leaves the weather at day.
    frames(1);
    EXPECT_FALSE(mr->enabled());  // day
    applyWeather(Weather::Night, light);
    frames(1);
    EXPECT_TRUE(mr->enabled());
    applyWeather(Weather::Dusk, light);
    frames(1);
    EXPECT_FALSE(mr->enabled());
}

TEST_F(Models, PoliceLightBarFlashesRedAndBlueInTurnAboutThreeTimesASecond) {
    Node* car = Node::create("Police", nullptr);
    const CarParts parts = policeCar(car);
    expectSoundMeshes(car, "police");
    Node* red = car->find("LightBar/Red");
    Node* blue = car->find("LightBar/Blue");
    ASSERT_NE(red, nullptr);
    ASSERT_NE(blue, nullptr);
    EXPECT_NEAR(parts.size.z, 4.8f, 0.3f);
    // The bar sits on the roof, the highest part of the car.
    EXPECT_NEAR(red->getComponent<MeshRenderer>()->bounds().max().y, solidBounds(car).max().y, 1e-3f);

    auto* flash = car->find("LightBar")->getComponent<FlashingLights>();
    ASSERT_NE(flash, nullptr);
    auto redColour = [&] { return red->getComponent<MeshRenderer>()->material()->color(); };
    auto blueColour = [&] { return blue->getComponent<MeshRenderer>()->material()->color(); };
    int changes = 0;
    // Read before the first frame, so a switch on that very frame is counted too.
    bool last = flash->redLit();
    for (int f = 0; f < 60; ++f) {  // two seconds
        frames(1);
        const bool redLit = flash->redLit();
        if (redLit != last) ++changes;
        last = redLit;
        // Exactly one of the two is bright at any time.
        EXPECT_EQ(redColour() == flash->redOn, redLit) << f;
        EXPECT_EQ(blueColour() == flash->blueOn, !redLit) << f;
    }
    EXPECT_GE(changes, 10);  // 3 cycles a second: 12 switches in two seconds
    EXPECT_LE(changes, 13);
}

// ---- Items ----------------------------------------------------------------------------------------

TEST_F(Models, ItemsAreSingleMeshesOfTheirSize) {
    struct Case {
        const char* name;
        // A common signature for all builders. The obstacle goes through a lambda because it has a
        // second, defaulted parameter, and default arguments are lost when a function is stored as
        // a value.
        std::function<Node*(Node*)> build;
        vec3 minSize, maxSize;
    };
    const Case cases[] = {
        {"coin", coin, {1.2f, 1.2f, 0.1f}, {1.6f, 1.6f, 0.4f}},           // upright disc facing z
        {"magnet", magnet, {1.2f, 1.2f, 0.2f}, {2.0f, 2.0f, 0.6f}},
        {"shield", shield, {1.2f, 1.2f, 0.2f}, {2.0f, 2.2f, 0.6f}},
        {"heart", heart, {1.2f, 1.2f, 0.2f}, {2.0f, 2.0f, 0.6f}},
        {"speedPad", speedPad, {3.8f, 0.0f, 5.8f}, {4.2f, 0.2f, 6.2f}},   // flat on the road
        {"obstacle", [](Node* p) { return obstacle(p); }, {2.9f, 0.9f, 0.3f}, {4.5f, 1.6f, 1.0f}},
    };
    for (const Case& c : cases) {
        Node* item = Node::create(c.name, nullptr);
        item->setPosition(vec3(0, 1.2f, 50));
        Node* model = c.build(item);
        ASSERT_NE(model, nullptr) << c.name;
        // The builder returns the model it hung under the item, not the item itself; tests that
        // want to remove both destroy the parent.
        EXPECT_EQ(model->parent(), item) << c.name;
        expectSoundMeshes(item, c.name);
        // One renderer per item keeps a long row of pick-ups cheap to draw.
        EXPECT_EQ(renderers(item).size(), 1u) << c.name;
        const vec3 s = solidBounds(item).size();
        for (int k = 0; k < 3; ++k) {
            EXPECT_GE(s[k], c.minSize[k]) << c.name << " axis " << k;
            EXPECT_LE(s[k], c.maxSize[k]) << c.name << " axis " << k;
        }
    }
}

// Models built from the same geometry are one mesh (each renderer with its own material): the
// item pool's coins, a car's four wheels and the wheels of cars of a kind. Different geometry
// is not shared, nor the road's scenery, which is edited once built; a mesh no model holds any
// more is not handed out again.
TEST_F(Models, IdenticalModelsShareOneMeshWithMaterialsOfTheirOwn) {
    // Returns the shared pointer by value, and null for a missing node or renderer. The copies die
    // with the statement that uses them, so they do not keep a mesh alive for the expiry check
    // further down.
    auto meshOf = [](const Node* n) {
        const auto* mr = n ? n->getComponent<MeshRenderer>() : nullptr;
        return mr ? mr->mesh : nullptr;
    };
    auto materialOf = [](const Node* n) { return n->getComponent<MeshRenderer>()->materials.front(); };
    Node* a = coin(Node::create("CoinA", nullptr));
    Node* b = coin(Node::create("CoinB", nullptr));
    Node* m = magnet(Node::create("Magnet", nullptr));
    ASSERT_TRUE(a && b && m);
    EXPECT_EQ(meshOf(a), meshOf(b));
    // A material shared along with the mesh would let a colour change on one coin show on all of
    // them.
    EXPECT_NE(materialOf(a), materialOf(b));
    EXPECT_NE(meshOf(a), meshOf(m));

    Node* car1 = Node::create("Car1", nullptr);
    Node* car2 = Node::create("Car2", nullptr);
    Node* truck = Node::create("Truck", nullptr);
    const CarParts p1 = trafficCar(car1, 0), p2 = trafficCar(car2, 0), pt = trafficCar(truck, 2);
    for (size_t w = 0; w < 4; ++w) {
        EXPECT_EQ(meshOf(p1.wheels[w]), meshOf(p1.wheels[0])) << "wheel " << w;
        // Compared with the first car's wheel, so this proves sharing between cars and not just
        // within one.
        EXPECT_EQ(meshOf(p2.wheels[w]), meshOf(p1.wheels[0])) << "wheel " << w;
        EXPECT_NE(materialOf(p1.wheels[w]), materialOf(p2.wheels[w])) << "wheel " << w;
    }
    EXPECT_NE(meshOf(pt.wheels[0]), meshOf(p1.wheels[0])) << "the truck's wheels are larger";
    expectSoundMeshes(car2, "a car built after an identical one");

    Node* road1 = Node::create("Road1", nullptr);
    Node* road2 = Node::create("Road2", nullptr);
    // Both segments get identical arguments, so only the rule that scenery is not shared can make
    // their meshes differ.
    roadSegment(road1, 0, 120.0f);
    roadSegment(road2, 0, 120.0f);
    ASSERT_NE(meshOf(road1->findDeep("Scenery")), nullptr);
    EXPECT_NE(meshOf(road1->findDeep("Scenery")), meshOf(road2->findDeep("Scenery")));
    EXPECT_TRUE(meshOf(road2->findDeep("Scenery"))->gpuOnly);

    // A weak pointer watches the mesh without keeping it alive; a shared one would make the check
    // below fail by itself.
    std::weak_ptr<engine::Mesh> gone = meshOf(a);
    // coin() returned the model, so its parent is destroyed to take the whole item away. The frame
    // that follows lets the removal finish.
    Node::destroy(a->parent());
    Node::destroy(b->parent());
    frames(1);
    // Expiry shows that whatever lets models share a mesh does not own it: the last coin takes the
    // mesh with it.
    EXPECT_TRUE(gone.expired());
    Node* c = coin(Node::create("CoinC", nullptr));
    ASSERT_NE(c, nullptr);
    expectSoundMeshes(c->parent(), "a coin built after the others went");
}

TEST_F(Models, ObstacleStandsOnTheRoadBelowItsNode) {
    Node* item = Node::create("Obstacle", nullptr);
    item->setPosition(vec3(0, 1.2f, 0));
    // The offset is relative to the item: 1.2 up and 1.2 down put the base at exactly 0.
    obstacle(item, -1.2f);
    EXPECT_NEAR(solidBounds(item).min().y, 0.0f, 1e-3f);
}

// ---- Road -----------------------------------------------------------------------------------------

// Every vertex of the named child's mesh, in world space.
std::vector<vec3> worldVertices(const Node* n) {
    std::vector<vec3> out;
    // A missing node or mesh gives an empty list, so a caller can pass a part that a given kind of
    // road does not have.
    if (!n) return out;
    const auto* mr = n->getComponent<MeshRenderer>();
    if (!mr || !mr->mesh) return out;
    const glm::mat4 m = n->localToWorld();
    for (const vec3& p : mr->mesh->positions) out.push_back(vec3(m * glm::vec4(p, 1.0f)));
    return out;
}

TEST_F(Models, RoadSegmentsKeepScenerySideOfTheRoadAndWithinTheirLength) {
    for (float length : {500.0f, 60.0f}) {
        for (int kind = 0; kind < ROAD_KIND_COUNT; ++kind) {
            const std::string what = "kind " + std::to_string(kind) + " length " + std::to_string(length);
            Node* seg = Node::create("Segment", nullptr);
            // Centred on z = 1000, a segment of length 500 must stay within 750 to 1250. A builder
            // that ignored the node's position would fail at once.
            seg->setPosition(vec3(0, 0, 1000));
            roadSegment(seg, kind, length, kind);
            expectSoundMeshes(seg, what);
            EXPECT_LE(renderers(seg).size(), 3u) << what;

            const auto* surface = seg->find("Surface")->getComponent<MeshRenderer>();
            ASSERT_NE(surface, nullptr) << what;
            const engine::Bounds road = surface->bounds();
            EXPECT_NEAR(road.size().z, length, 1e-3f) << what;
            EXPECT_NEAR(road.center.z, 1000.0f, 1e-3f) << what;
            EXPECT_GE(road.max().y, 0.0f) << what;
            EXPECT_LE(road.max().y, 0.15f) << what;
            EXPECT_GE(road.size().x, 20.0f) << what;
            EXPECT_LE(road.size().x, 22.01f) << what;

            const Node* scenery = seg->find("Scenery");
            ASSERT_NE(scenery, nullptr) << what;
            // Single vertices are tested because scenery stands on both sides, so its bounding box
            // would span the road even when the lanes are clear. The list type is spelled out
            // because the two pointers differ in constness and could not be deduced together.
            for (const Node* part : std::initializer_list<const Node*>{scenery, seg->find("SceneryGlow")})
                for (const vec3& p : worldVertices(part)) {
                    ASSERT_GE(std::fabs(p.x), SCENERY_MIN_X - 1e-3f) << what << " at " << p.x << "," << p.z;
                    ASSERT_LE(std::fabs(p.z - 1000.0f), length * 0.5f + 1e-3f) << what << " at " << p.z;
                }
        }
    }
}

TEST_F(Models, RoadMarksLaneLinesButLeavesTheLanesClear) {
    Node* seg = Node::create("Segment", nullptr);
    roadSurface(seg, 200.0f);
    // Paint floats just above the asphalt; collect where it lies.
    int atLaneLines = 0, atEdges = 0;
    for (const vec3& p : worldVertices(seg)) {
        // Skips the asphalt itself, so that what remains is paint.
        if (p.y < 0.01f) continue;
        // The three lane centres must each have 1.5 units free of paint to either side, a clear
        // strip 3 wide.
        for (float lane : {-6.5f, 0.0f, 6.5f}) ASSERT_GT(std::fabs(p.x - lane), 1.5f) << "paint in a lane at " << p.x;
        if (std::fabs(std::fabs(p.x) - LANE_LINE_X) < 0.3f) ++atLaneLines;
        if (std::fabs(p.x) > 9.0f && std::fabs(p.x) < ROAD_HALF_WIDTH) ++atEdges;
    }
    // Without these counts, a road with no paint at all would pass the checks above.
    EXPECT_GT(atLaneLines, 0);
    EXPECT_GT(atEdges, 0);
}

TEST_F(Models, SceneryDiffersByKindAndVariantAndLeavesTheGameRandomAlone) {
    engine::Random::seed(42);
    // The first draw after seeding is kept, then the generator is seeded again. If building
    // scenery took even one number from the shared generator, the draw after the loop would be a
    // later one and differ.
    const uint64_t expected = engine::Random::next();
    engine::Random::seed(42);
    std::vector<size_t> counts;
    std::vector<vec4> grounds;
    for (int kind = 0; kind < ROAD_KIND_COUNT; ++kind) {
        Node* seg = Node::create("Segment", nullptr);
        roadScenery(seg, kind, 300.0f, 0);
        const auto& mesh = *seg->find("Scenery")->getComponent<MeshRenderer>()->mesh;
        counts.push_back(mesh.positions.size());
        grounds.push_back(mesh.colors.front());  // the first solid is the ground
    }
    EXPECT_EQ(engine::Random::next(), expected);
    for (int a = 0; a < ROAD_KIND_COUNT; ++a)
        for (int b = a + 1; b < ROAD_KIND_COUNT; ++b) {
            EXPECT_NE(counts[a], counts[b]) << a << " vs " << b;
            EXPECT_GT(glm::length(vec3(grounds[a]) - vec3(grounds[b])), 0.1f) << a << " vs " << b;
        }

    auto positions = [](int variant) {
        Node* seg = Node::create("Segment", nullptr);
        roadScenery(seg, 0, 300.0f, variant);
        return seg->find("Scenery")->getComponent<MeshRenderer>()->mesh->positions;
    };
    // The same variant built twice must match vertex for vertex, so the layout depends on the
    // arguments alone and not on how many segments came before.
    EXPECT_EQ(positions(1), positions(1));
    EXPECT_NE(positions(0), positions(1));
}

// ---- Weather --------------------------------------------------------------------------------------

float luminance(const vec3& c) { return 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b; }

TEST_F(Models, WeathersSetTheirOwnSkyFogAndLightAndNightIsDarkest) {
    Node* lightNode = Node::create("Directional Light", nullptr);
    auto* light = lightNode->addComponent<engine::Light>();
    Node* camNode = Node::create("Main Camera", nullptr);
    // applyWeather is handed just the light, yet the camera's clear colour is compared as well, so
    // a tagged camera has to exist before the first call.
    camNode->setTag("MainCamera");
    auto* cam = camNode->addComponent<engine::Camera>();

    struct Seen {
        vec3 skyTop, skyHorizon, fog, ambient, lightColour;
        float fogEnd, intensity;
        vec4 clear;
        glm::quat rotation;
    };
    std::vector<Seen> seen;
    // The order fixes the indices used further down: day is 0, dusk 1 and night 2.
    for (Weather w : {Weather::Day, Weather::Dusk, Weather::Night}) {
        applyWeather(w, lightNode);
        EXPECT_EQ(currentWeather(), w);
        EXPECT_TRUE(engine::RenderSettings::fog);
        EXPECT_LT(engine::RenderSettings::fogStart, engine::RenderSettings::fogEnd);
        // Copied out at once, because the next applyWeather overwrites the same global settings
        // and the same light.
        seen.push_back({engine::RenderSettings::skyTop, engine::RenderSettings::skyHorizon, engine::RenderSettings::fogColor,
                        engine::RenderSettings::ambient, light->color, engine::RenderSettings::fogEnd, light->intensity,
                        cam->clearColor, lightNode->rotation()});
    }
    for (size_t a = 0; a < seen.size(); ++a)
        for (size_t b = a + 1; b < seen.size(); ++b) {
            EXPECT_GT(glm::length(seen[a].skyTop - seen[b].skyTop), 0.1f) << a << " vs " << b;
            EXPECT_GT(glm::length(seen[a].skyHorizon - seen[b].skyHorizon), 0.1f) << a << " vs " << b;
            EXPECT_GT(glm::length(seen[a].fog - seen[b].fog), 0.1f) << a << " vs " << b;
            EXPECT_GT(glm::length(seen[a].clear - seen[b].clear), 0.1f) << a << " vs " << b;
            // The absolute value treats a quaternion and its negative as one rotation. A dot of
            // 0.999 is a turn of about 5 degrees, so the light must point at least that
            // differently in each weather.
            EXPECT_LT(std::fabs(glm::dot(seen[a].rotation, seen[b].rotation)), 0.999f) << a << " vs " << b;
        }
    // Ambient light plus the directional light scaled by its intensity, a rough measure of how
    // bright a surface facing the light looks.
    auto brightness = [](const Seen& s) { return luminance(s.ambient) + luminance(s.lightColour) * s.intensity; };
    const Seen &day = seen[0], &dusk = seen[1], &night = seen[2];
    EXPECT_GT(brightness(day), brightness(dusk));
    EXPECT_GT(brightness(dusk), brightness(night));
    EXPECT_LT(brightness(night), 0.5f * brightness(day));
    EXPECT_LT(luminance(night.skyTop), luminance(day.skyTop));
    EXPECT_LT(night.fogEnd, day.fogEnd);  // the night closes in
    // Dusk is warm: orange at the horizon, purple above.
    EXPECT_GT(dusk.skyHorizon.r, dusk.skyHorizon.b + 0.3f);
    EXPECT_GT(dusk.skyTop.b, dusk.skyTop.g);
    // Night is blue.
    EXPECT_GT(night.skyHorizon.b, night.skyHorizon.r);
}

TEST_F(Models, WeatherWithoutALightLogsAndStillSetsTheScene) {
    collectErrors();
    applyWeather(Weather::Night, nullptr);
    // The missing light costs exactly one error and nothing else: the sky is still set and the
    // weather still recorded.
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_EQ(engine::RenderSettings::skyTop, weatherSetup(Weather::Night).skyTop);
    EXPECT_EQ(currentWeather(), Weather::Night);
}

TEST_F(Models, WeatherNodesApplyTheirWeatherWhenEnabled) {
    Node* lightNode = Node::create("Directional Light", nullptr);
    auto* light = lightNode->addComponent<engine::Light>();
    Node* dusk = weatherNode(nullptr, Weather::Dusk, lightNode);
    Node* night = weatherNode(nullptr, Weather::Night, lightNode);
    frames(1);
    EXPECT_FALSE(dusk->activeSelf());
    EXPECT_EQ(currentWeather(), Weather::Day);  // built inactive: nothing applied yet
    night->setActive(true);
    // No frame runs between enabling the node and this check, so the weather must be applied by
    // the enabling itself.
    EXPECT_EQ(currentWeather(), Weather::Night);
    EXPECT_FLOAT_EQ(light->intensity, weatherSetup(Weather::Night).lightIntensity);
    night->setActive(false);
    // Dusk is enabled after night has been switched off, and its own fog must replace what night
    // left behind.
    dusk->setActive(true);
    EXPECT_EQ(currentWeather(), Weather::Dusk);
    EXPECT_EQ(engine::RenderSettings::fogColor, weatherSetup(Weather::Dusk).fogColor);
}

// ---- Effects --------------------------------------------------------------------------------------

TEST_F(Models, EffectsAreBrightShortLivedAndAdditive) {
    using Setter = void (*)(engine::ParticleSystem&);
    const std::pair<const char*, Setter> looks[] = {{"exhaust", exhaust},       {"nitroFlame", nitroFlame},
                                                    {"speedLines", speedLines}, {"coinSparkle", coinSparkle},
                                                    {"powerUpBurst", powerUpBurst}};
    for (const auto& [name, set] : looks) {
        Node* n = Node::create(name, nullptr);
        auto* ps = n->addComponent<engine::ParticleSystem>();
        set(*ps);
        EXPECT_EQ(ps->blend, engine::ParticleSystem::Blend::Additive) << name;
        EXPECT_LE(ps->startLifetime, 0.6f) << name;
        // The brightest channel decides, so a strongly coloured effect counts as bright as well as
        // a white one.
        EXPECT_GT(std::max({ps->startColor.r, ps->startColor.g, ps->startColor.b}), 0.9f) << name;
        EXPECT_EQ(ps->endColor.a, 0.0f) << name;  // fades out
        ps->play();
        // Three frames are 0.1 s: every effect must have something on screen that soon after
        // play(), without going over its own limit.
        frames(3);
        EXPECT_GT(ps->particles().size(), 0u) << name;
        EXPECT_LE(static_cast<int>(ps->particles().size()), ps->maxParticles) << name;
    }
}

}  // namespace
