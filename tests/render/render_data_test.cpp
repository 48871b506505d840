// The renderer's data side, which game logic uses without any GL context: shaders by name,
// per-instance materials, mesh builders, camera projections and rays, bounds, particles.
#include <gtest/gtest.h>
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/platform/Screen.h"
#include "engine/render/Display.h"
#include "engine/render/Components.h"
#include "engine/render/Renderer.h"
#include "engine/scene/Node.h"
#include "engine/scene/World.h"
#include <glm/gtc/quaternion.hpp>
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

using namespace engine;

namespace {

// Tests here share process-wide state: the screen size, the log and the engine's world. SetUp
// fixes the size the camera tests count on, and TearDown resets the engine.
// MainCameraPrefersTheTaggedOne needs that, since it begins by expecting no camera at all.
class RenderData : public ::testing::Test {
protected:
    void SetUp() override {
        Log::setQuiet(true);
        // Half of 540 x 960 is (270, 480), the screen centre the camera tests expect as literal
        // numbers. Changing the size here means changing them too.
        Screen::setSize(540, 960);
    }
    void TearDown() override {
        Engine::reset();
        Screen::setSize(540, 960);
    }
};

TEST_F(RenderData, ShadersAreFoundByTheirBuiltInNames) {
    struct Case {
        const char* name;
        bool transparent;
    };
    const Case cases[] = {{"Mobile/Diffuse", false},         {"Unlit/Color", false},
                          {"iPhone/AlphaBlend_Color", true}, {"Particles/Additive", true},
                          {"Skybox/Gradient", false}};
    for (const Case& c : cases) {
        const Shader* s = Shader::find(c.name);
        ASSERT_NE(s, nullptr) << c.name;
        EXPECT_EQ(s->name(), c.name);
        EXPECT_EQ(s->transparent(), c.transparent) << c.name;
        EXPECT_EQ(Shader::find(c.name), s) << "one shader object per name";
    }
    // An unknown or empty name gives null, not a default shader. Material copes with that null in
    // two ways, both tested below: setShader ignores it, while the constructor falls back to
    // Mobile/Diffuse.
    EXPECT_EQ(Shader::find("No/Such"), nullptr);
    EXPECT_EQ(Shader::find(""), nullptr);
}

TEST_F(RenderData, MaterialsAreIndependentCopiesWithDefaults) {
    Material m;
    EXPECT_EQ(m.shader(), Shader::find("Mobile/Diffuse"));
    EXPECT_EQ(m.color(), glm::vec4(1.0f));
    EXPECT_EQ(m.textureOffset(), glm::vec2(0.0f));
    EXPECT_TRUE(m.hasProperty("_TintColor"));

    // The colour is set before the copy is made, so the copy must carry the red along. What is
    // changed on the copy afterwards must not reach m.
    m.setColor(glm::vec4(1, 0, 0, 1));
    Material copy = m;  // a per-instance material made from a shared one
    copy.setShader(Shader::find("iPhone/AlphaBlend_Color"));
    copy.setColor("_TintColor", glm::vec4(1, 1, 1, 0.2f));
    copy.setTextureOffset("_MainTex", glm::vec2(0.25f, 0));
    EXPECT_EQ(m.shader(), Shader::find("Mobile/Diffuse"));
    EXPECT_EQ(m.getColor("_TintColor"), glm::vec4(1.0f));
    EXPECT_EQ(m.textureOffset(), glm::vec2(0.0f));
    EXPECT_EQ(copy.color(), glm::vec4(1, 0, 0, 1));
    EXPECT_FLOAT_EQ(copy.getColor("_TintColor").a, 0.2f);
    EXPECT_FLOAT_EQ(copy.textureOffset("_MainTex").x, 0.25f);

    copy.setShader(nullptr);  // a shader that was not found leaves the material as it was
    EXPECT_EQ(copy.shader(), Shader::find("iPhone/AlphaBlend_Color"));
    Material fromNull(nullptr);
    EXPECT_EQ(fromNull.shader(), Shader::find("Mobile/Diffuse"));
}

// Every face of a convex builder shape must face outwards: the winding (clockwise when seen
// from outside) and the stored normal agree, and both point away from the centre.
void expectOutwardFaces(const Mesh& m, const glm::vec3& centre, const char* what) {
    // A failed ASSERT leaves only this helper, not the test that called it, so the caller goes on
    // with its own checks.
    ASSERT_EQ(m.indices.size() % 3, 0u) << what;
    ASSERT_EQ(m.normals.size(), m.positions.size()) << what;
    ASSERT_EQ(m.colors.size(), m.positions.size()) << what;
    for (size_t i = 0; i < m.indices.size(); i += 3) {
        const glm::vec3 a = m.positions[m.indices[i]], b = m.positions[m.indices[i + 1]], c = m.positions[m.indices[i + 2]];
        // With this order of corners a clockwise triangle gives a cross product towards the
        // viewer. For (0,0,0), (0,1,0), (1,1,0) the edges are (0,1,0) and (1,1,0), and their
        // product is (0,0,-1): it faces -z, the side from which it looks clockwise.
        const glm::vec3 wound = glm::cross(b - a, c - a);
        // A triangle without area has no direction to check, and normalizing its zero vector below
        // would give NaN.
        if (glm::length(wound) < 1e-8f) continue;
        const glm::vec3 faceCentre = (a + b + c) / 3.0f;
        // This holds for a convex shape only when the given centre lies strictly inside it. A
        // centre on a face makes the product zero there, and the check fails.
        EXPECT_GT(glm::dot(wound, faceCentre - centre), 0.0f) << what << " triangle " << i / 3;
        // A cosine of 0.99 allows about 8 degrees, so normals must be flat per face. On the
        // 12-sided cylinder below, normals smoothed across the edges would be 15 degrees off, a
        // cosine of about 0.966, and would fail.
        EXPECT_GT(glm::dot(m.normals[m.indices[i]], glm::normalize(wound)), 0.99f) << what << " triangle " << i / 3;
    }
}

TEST_F(RenderData, BuilderShapesFaceOutwardsAndHaveTheirSize) {
    {
        MeshBuilder b;
        MeshPtr box = b.box(glm::vec3(1, 2, 3), glm::vec3(2, 4, 6), glm::vec4(1, 0, 0, 1)).build();
        expectOutwardFaces(*box, glm::vec3(1, 2, 3), "box");
        // Six faces of two triangles with three indices each. The bounds follow from centre and
        // size: 1 - 2/2 = 0 and 1 + 2/2 = 2 along x, and likewise 0 to 4 along y and 0 to 6 along
        // z.
        EXPECT_EQ(box->indices.size(), 36u);
        const Bounds bb = box->localBounds();
        EXPECT_EQ(bb.min(), glm::vec3(0, 0, 0));
        EXPECT_EQ(bb.max(), glm::vec3(2, 4, 6));
        EXPECT_EQ(box->colors.front(), glm::vec4(1, 0, 0, 1));
        EXPECT_TRUE(b.build()->positions.empty()) << "build() hands the mesh over and starts afresh";
    }
    for (float front : {0.0f, 0.5f}) {
        MeshBuilder b;
        MeshPtr w = b.wedge(glm::vec3(0), glm::vec3(2, 2, 4), front).build();
        // The reference point sits below the origin because the sharp wedge's slope runs from y =
        // 1 at the back to y = -1 at the front and passes through the origin itself. Measured from
        // there, the slope would give zero and fail.
        expectOutwardFaces(*w, glm::vec3(0, -0.3f, 0), front == 0 ? "sharp wedge" : "wedge");
        float frontTop = -1e9f, backTop = -1e9f;
        // The conditional picks which of the two maxima is updated, by the side of z = 0 the
        // vertex is on. The wedge is 2 high about the origin, so its back reaches y = 1 and its
        // front -1 + front: -1 when sharp, -0.5 for 0.5.
        for (const glm::vec3& p : w->positions) (p.z > 0 ? frontTop : backTop) = std::max(p.z > 0 ? frontTop : backTop, p.y);
        EXPECT_FLOAT_EQ(backTop, 1.0f);
        EXPECT_FLOAT_EQ(frontTop, -1.0f + front);
    }
    for (int axis = 0; axis < 3; ++axis) {
        MeshBuilder b;
        MeshPtr cyl = b.cylinder(glm::vec3(0), 0.5f, 2.0f, axis, 12).build();
        expectOutwardFaces(*cyl, glm::vec3(0), "cylinder");
        const glm::vec3 size = cyl->localBounds().size();
        EXPECT_NEAR(size[axis], 2.0f, 1e-5f) << "axis " << axis;
        // The width across is 1 only where corners of the 12-sided outline lie on this axis.
        // Measured between flat sides it would be cos(15 degrees), about 0.966, which is outside
        // the tolerance.
        EXPECT_NEAR(size[(axis + 1) % 3], 1.0f, 0.02f) << "axis " << axis;
    }
    {
        MeshBuilder b;
        MeshPtr q = b.quad({0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}).build();
        // Seen from both sides: one face towards -z, one towards +z.
        bool towardsMinusZ = false, towardsPlusZ = false;
        // The corners are given once, yet normals must come out in both directions, so a quad
        // carries a face for each side.
        for (const glm::vec3& n : q->normals) (n.z < 0 ? towardsMinusZ : towardsPlusZ) = true;
        EXPECT_TRUE(towardsMinusZ && towardsPlusZ);
    }
}

TEST_F(RenderData, MeshesKeepNoGrowthSlackOnceBuiltOrDrawn) {
    // Models are built by appending many solids; the arrays' doubling growth must not stay.
    MeshBuilder b;
    for (int i = 0; i < 300; ++i) b.box(glm::vec3(static_cast<float>(i), 0, 0), glm::vec3(1));
    MeshPtr built = b.build();
    // A box has 24 vertices, not 8, because each of its six faces keeps four of its own to hold a
    // flat normal.
    ASSERT_EQ(built->positions.size(), 300u * 24u);
    EXPECT_LE(built->positions.capacity(), built->positions.size() * 5 / 4);
    // 300 boxes make 10800 indices, so at most 13500 may be reserved. Growth by doubling from one
    // would have stopped at 16384.
    EXPECT_LE(built->indices.capacity(), built->indices.size() * 5 / 4);

    // A mesh assembled elsewhere is compacted when its renderer wakes, its content unchanged.
    auto mesh = std::make_shared<Mesh>();
    mesh->positions.reserve(4096);
    mesh->colors.reserve(4096);
    mesh->indices.reserve(4096);
    mesh->positions = {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    mesh->colors.assign(3, glm::vec4(0.5f));
    mesh->indices = {0, 1, 2};
    World::beginBuild();  // as a prefab builder does: the renderer wakes with its mesh set
    Node::create("Model")->addComponent<MeshRenderer>()->mesh = mesh;
    World::endBuild();
    // The bound is loose because shrinking a vector need not bring its capacity down to exactly
    // its size. 64 still tells three vertices apart from the 4096 reserved above.
    EXPECT_LT(mesh->positions.capacity(), 64u);
    EXPECT_LT(mesh->indices.capacity(), 64u);
    EXPECT_EQ(mesh->positions[2], glm::vec3(1, 1, 0));
    EXPECT_EQ(mesh->colors[1], glm::vec4(0.5f));
    EXPECT_EQ(mesh->indices, (std::vector<uint32_t>{0, 1, 2}));
}

TEST_F(RenderData, VertexColoursRoundToTheNearestByteAndClamp) {
    // Every channel rounds as lround does, halves up, right at each step between two bytes and a
    // float either side of it; out-of-range and NaN channels clamp. Each channel has its own byte.
    std::vector<float> values = {0.0f, 1.0f, -0.25f, 1.5f, std::numeric_limits<float>::quiet_NaN(),
                                 std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()};
    for (int k = 0; k < 256; ++k) {
        // The point halfway between bytes k and k + 1. For k = 0 it is 0.5 / 255, where the byte
        // turns from 0 to 1. For k = 255 it lies just above 1, so that step tests the clamp
        // instead.
        const float step = (static_cast<float>(k) + 0.5f) / 255.0f;
        for (float v : {step, std::nextafter(step, 0.0f), std::nextafter(step, 2.0f), static_cast<float>(k) / 255.0f})
            values.push_back(v);
    }
    const auto expected = [](float v) {
        // NaN is sorted out first: std::clamp would hand it through, as its comparisons are all
        // false, and lround has no defined result for it.
        const float c = std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f);
        return static_cast<uint32_t>(std::lround(c * 255.0f));
    };
    for (size_t i = 0; i < values.size(); ++i) {
        // There are 7 + 256 * 4 = 1031 values, a number that shares no factor with 7, so stepping
        // by 7 takes green through the whole list too, in another order than red. A channel put in
        // the wrong byte then shows up.
        const float v = values[i], other = values[(i * 7 + 3) % values.size()];
        const uint32_t packed = gl::Renderer::packColor(glm::vec4(v, other, 0.25f, v));
        ASSERT_EQ(packed & 0xFFu, expected(v)) << "red " << v;
        ASSERT_EQ((packed >> 8) & 0xFFu, expected(other)) << "green " << other;
        // 0.25 * 255 is 63.75, which rounds to 64; cutting off the fraction would give 63.
        ASSERT_EQ((packed >> 16) & 0xFFu, 64u) << "blue";
        ASSERT_EQ(packed >> 24, expected(v)) << "alpha " << v;
    }
}

// The default rotation is the identity, with w as the first argument. The node comes back without
// a camera, so that a test can tag it before adding the component.
Node* cameraNode(const glm::vec3& pos, const glm::quat& rot = glm::quat(1, 0, 0, 0)) {
    Node* n = Node::create("Camera");
    n->setPosition(pos);
    n->setRotation(rot);
    return n;
}

TEST_F(RenderData, CameraMapsTheLeftHandedWorldToTheScreen) {
    Camera* cam = cameraNode(glm::vec3(0, 0, -10))->addComponent<Camera>();
    // The camera stands at z = -10 and looks along +z, so a point at z = 10 is 20 units ahead, and
    // being on the axis it lands in the middle of the screen.
    const glm::vec3 ahead = cam->worldToScreenPoint(glm::vec3(0, 0, 10));
    EXPECT_NEAR(ahead.x, 270.0f, 1e-3f);
    EXPECT_NEAR(ahead.y, 480.0f, 1e-3f);
    EXPECT_NEAR(ahead.z, 20.0f, 1e-4f) << "z is the distance along the view";
    const glm::vec3 right = cam->worldToScreenPoint(glm::vec3(2, 0, 10));
    const glm::vec3 up = cam->worldToScreenPoint(glm::vec3(0, 2, 10));
    EXPECT_GT(right.x, 270.0f) << "x right";
    EXPECT_GT(up.y, 480.0f) << "y up, pixels from the bottom";
    // The top edge of a 60-degree view at distance d is d * tan(30 degrees) up.
    const glm::vec3 top = cam->worldToScreenPoint(glm::vec3(0, 20.0f * std::tan(glm::radians(30.0f)), 10));
    EXPECT_NEAR(top.y, 960.0f, 0.05f);

    // Turned 90 degrees about y (left-handed: +z turns to +x), the camera looks along +x.
    Camera* turned = cameraNode(glm::vec3(0), glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 1, 0)))->addComponent<Camera>();
    const glm::vec3 p = turned->worldToScreenPoint(glm::vec3(5, 0, 0));
    EXPECT_NEAR(p.x, 270.0f, 1e-3f);
    EXPECT_NEAR(p.z, 5.0f, 1e-4f);
    EXPECT_LT(turned->worldToScreenPoint(glm::vec3(-5, 0, 0)).z, 0.0f) << "behind the camera";
}

TEST_F(RenderData, ScreenRaysPassThroughThePointsThatMapThere) {
    // Turning by +15 degrees about x tips the view downwards, so the round trip is tested with a
    // pitched camera and not just along an axis.
    Node* n = cameraNode(glm::vec3(1, 6, -12), glm::angleAxis(glm::radians(15.0f), glm::vec3(1, 0, 0)));
    Camera* cam = n->addComponent<Camera>();
    cam->fieldOfView = 70;
    const glm::vec3 points[] = {{0, 0, 20}, {-6.5f, 0, 35}, {6.5f, 1, 8}, {3, 4, 100}};
    for (const glm::vec3& w : points) {
        const glm::vec3 s = cam->worldToScreenPoint(w);
        glm::vec3 origin, dir;
        // The depth in s is dropped: a pixel fixes only a ray. The point must therefore lie
        // somewhere on that ray, not at a known distance.
        cam->screenPointToRay(glm::vec2(s), origin, dir);
        EXPECT_NEAR(glm::length(dir), 1.0f, 1e-4f);
        const glm::vec3 toPoint = w - origin;
        // The distance along the ray to the spot nearest the point. It must be positive, or the
        // ray would point away from it; what remains after taking it off is the sideways miss,
        // allowed to be 0.2 percent of the distance.
        const float along = glm::dot(toPoint, dir);
        EXPECT_GT(along, 0.0f);
        EXPECT_NEAR(glm::length(toPoint - dir * along), 0.0f, 2e-3f * glm::length(toPoint));
    }
    Camera* ortho = cameraNode(glm::vec3(0))->addComponent<Camera>();
    ortho->orthographic = true;
    ortho->orthographicSize = 640;
    const glm::vec3 s = ortho->worldToScreenPoint(glm::vec3(0, 640, 5));
    EXPECT_NEAR(s.y, 960.0f, 1e-2f) << "orthographic size is half the height";
}

TEST_F(RenderData, MainCameraPrefersTheTaggedOne) {
    EXPECT_EQ(Camera::main(), nullptr);
    Camera* first = cameraNode(glm::vec3(0))->addComponent<Camera>();
    EXPECT_EQ(Camera::main(), first);
    Node* tagged = cameraNode(glm::vec3(0));
    tagged->setTag("MainCamera");
    Camera* mainCam = tagged->addComponent<Camera>();
    EXPECT_EQ(Camera::main(), mainCam);
    // A camera drops out in either of two ways, by its own switch or by its node being inactive.
    // The tagged one is switched off first, so the choice must fall back to the untagged one
    // before none is left.
    mainCam->setEnabled(false);
    EXPECT_EQ(Camera::main(), first);
    first->node()->setActive(false);
    EXPECT_EQ(Camera::main(), nullptr);
}

TEST_F(RenderData, RendererBoundsFollowTheNode) {
    Node* n = Node::create("Box");
    auto* r = n->addComponent<MeshRenderer>();
    EXPECT_EQ(r->bounds().size(), glm::vec3(0.0f)) << "no mesh: an empty box at the node";
    MeshBuilder b;
    r->mesh = b.box(glm::vec3(0, 0.5f, 0), glm::vec3(2, 1, 4)).build();
    n->setPosition(glm::vec3(10, 0, 0));
    n->setLocalScale(glm::vec3(2));
    n->setRotation(glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 1, 0)));
    // The mesh is scaled, turned, then moved: its centre (0, 0.5, 0) doubles to (0, 1, 0), stays
    // put under the turn about y and moves to (10, 1, 0). The 2-wide side ends up along z, 4 long.
    const Bounds wb = r->bounds();
    EXPECT_NEAR(wb.center.x, 10.0f, 1e-4f);
    EXPECT_NEAR(wb.center.y, 1.0f, 1e-4f);
    EXPECT_NEAR(wb.size().x, 8.0f, 1e-4f) << "the 4-long side now lies along x, doubled";
    EXPECT_NEAR(wb.size().z, 4.0f, 1e-4f);
}

// Particles advance on the game clock in update().
void step(ParticleSystem* ps, int frames, float dt = 1.0f / 30.0f) {
    // These are whole engine frames, so everything else in the world advances too. The particle
    // system is passed only to say whose steps are meant.
    for (int i = 0; i < frames; ++i) {
        Engine::runFrame(dt);
        (void)ps;
    }
}

TEST_F(RenderData, ParticlesEmitAgeAndStop) {
    Node* n = Node::create("Fx");
    n->setPosition(glm::vec3(0, 1, 0));
    auto* ps = n->addComponent<ParticleSystem>();
    ps->emissionRate = 30;
    ps->burst = 5;
    ps->startLifetime = 0.5f;
    ps->startSpeed = 2;
    ps->direction = glm::vec3(0, 0, 1);
    ps->spread = 0;
    ps->loop = true;
    EXPECT_FALSE(ps->isPlaying());
    Engine::runFrame(1.0f / 30.0f);
    EXPECT_TRUE(ps->particles().empty()) << "not playing: nothing is emitted";

    ps->play();
    EXPECT_TRUE(ps->isPlaying());
    EXPECT_EQ(ps->particles().size(), 5u) << "the burst comes at once";
    step(ps, 6);  // 0.2 s
    // 30 a second for 0.2 s adds 6 to the burst of 5. One either way is allowed for a particle due
    // right at a frame's edge.
    EXPECT_NEAR(static_cast<int>(ps->particles().size()), 11, 1);
    float farthest = 0;
    for (const auto& p : ps->particles()) {
        EXPECT_NEAR(p.position.x, 0.0f, 1e-5f);
        EXPECT_NEAR(p.position.y, 1.0f, 1e-5f) << "born at the node";
        EXPECT_NEAR(p.position.z, p.age * 2.0f, 1e-4f) << "moving along the emission direction";
        farthest = std::max(farthest, p.position.z);
    }
    // The farthest are those of the burst, 0.2 s old at speed 2.
    EXPECT_NEAR(farthest, 0.4f, 0.01f);
    EXPECT_NEAR(ps->time(), 0.2f, 1e-3f);

    ps->stop();
    EXPECT_FALSE(ps->isPlaying());
    step(ps, 2);
    EXPECT_FALSE(ps->particles().empty()) << "living particles fade out after stop";
    // With the two frames above this makes 18, or 0.6 s since the stop, longer than the 0.5 s even
    // the youngest particle can live.
    step(ps, 16);
    EXPECT_TRUE(ps->particles().empty()) << "all gone after their lifetime";

    // A one-shot ends after its duration and starts over when played again.
    ps->loop = false;
    ps->duration = 0.1f;
    ps->burst = 0;
    ps->setTime(0);
    ps->play();
    // Four frames are about 0.133 s, past the duration of 0.1, and the time must stop at the
    // duration rather than overshoot it.
    step(ps, 4);
    EXPECT_FALSE(ps->isPlaying());
    EXPECT_FLOAT_EQ(ps->time(), 0.1f);
    ps->play();
    EXPECT_TRUE(ps->isPlaying());
    EXPECT_FLOAT_EQ(ps->time(), 0.0f);
}

TEST_F(RenderData, ParticlesNeverExceedTheirLimitAndFade) {
    Node* n = Node::create("Fx");
    auto* ps = n->addComponent<ParticleSystem>();
    ps->maxParticles = 8;
    ps->emissionRate = 1000;
    ps->burst = 20;
    ps->startLifetime = 1;
    ps->play();
    // The burst of 20 is cut to the limit at once. The next 0.1 s would add about 100 more, and
    // none of the first 8 has died by then, so the count must stay put.
    EXPECT_EQ(ps->particles().size(), 8u);
    step(ps, 3);
    EXPECT_EQ(ps->particles().size(), 8u);
    // The two particles differ only in their third value, 0 against 1. That alone must take the
    // colour from startColor to endColor, in all four channels.
    ParticleSystem::Particle young{glm::vec3(0), glm::vec3(0), 0.0f, 1.0f, 1.0f};
    ParticleSystem::Particle old{glm::vec3(0), glm::vec3(0), 1.0f, 1.0f, 1.0f};
    for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(ps->colorOf(young)[k], ps->startColor[k], 1e-6f);
        EXPECT_NEAR(ps->colorOf(old)[k], ps->endColor[k], 1e-6f);
    }
    ps->clear();
    EXPECT_TRUE(ps->particles().empty());

    // Inactive nodes do not simulate.
    n->setActive(false);
    const float t = ps->time();
    step(ps, 3);
    EXPECT_FLOAT_EQ(ps->time(), t);
}

TEST_F(RenderData, PlayOnAwakeStartsWhenTheNodeWakes) {
    Node* n = Node::create("Fx");
    // The node is put to sleep before the component is added, so playOnAwake and burst are already
    // set when it wakes. The burst must then be there without a frame having run.
    n->setActive(false);
    auto* ps = n->addComponent<ParticleSystem>();
    ps->playOnAwake = true;
    ps->burst = 3;
    EXPECT_FALSE(ps->isPlaying());
    n->setActive(true);
    EXPECT_TRUE(ps->isPlaying());
    EXPECT_EQ(ps->particles().size(), 3u);
}

TEST_F(RenderData, WithoutADisplayTheGameRunsOnAndSaysWhatIsNotDrawn) {
    // The rest of the test means nothing with a display left open by another test in the same
    // process, so it stops here in that case.
    ASSERT_FALSE(Display::isOpen());
    Log::resetCounts();
    Display::requestScreenshot("/tmp/never.png");
    // Counted straight after the request, from zero, so the one error belongs to the screenshot
    // and not to the calls below.
    EXPECT_EQ(Log::errorCount(), 1);
    Display::renderNow();
    std::vector<unsigned char> px;
    int w = 0, h = 0;
    EXPECT_FALSE(Display::readPixels(w, h, px));
    EXPECT_FALSE(Display::paused());
    EXPECT_FALSE(Display::closeRequested());
    Display::waitForNextFrame(30);  // returns at once
    Engine::runFrame(1.0 / 30);
}

}  // namespace
