// Frames drawn offscreen (SDL's offscreen video driver, EGL on Mesa's software rasterizer) and
// read back: what is on screen where the ground, the box and the sky are.
#include <gtest/gtest.h>
#include "RenderTestScene.h"
#include "render/DrawnSceneFixture.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/platform/Screen.h"
#include "engine/render/Canvas2D.h"
#include "engine/render/Display.h"
#include "engine/render/Fonts.h"
#include "engine/render/GpuHooks.h"
#include "engine/render/Renderer.h"
#include <stb/stb_image.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <malloc.h>

using namespace engine;
using rendertest::Image;

namespace {

class RenderSmoke : public rendertest::DrawnSceneFixture {};

bool near(const glm::vec3& a, const glm::vec3& b, float tol) { return glm::all(glm::lessThan(glm::abs(a - b), glm::vec3(tol))); }

TEST_F(RenderSmoke, TheSceneShowsSkyGroundAndTheRedBox) {
    rendertest::Scene s = rendertest::build();
    const Image img = rendertest::draw();
    ASSERT_EQ(img.width, 540);
    ASSERT_EQ(img.height, 960);
    EXPECT_EQ(Screen::width(), 540);

    const glm::vec3 box = img.atWorld(*s.camera, glm::vec3(0, 1, 4));  // the face towards the camera
    EXPECT_GT(box.r, 0.5f);
    EXPECT_LT(box.g, 0.1f);
    EXPECT_LT(box.b, 0.1f);
    const glm::vec3 ground = img.atWorld(*s.camera, glm::vec3(3, 0, 10));
    EXPECT_GT(ground.g, ground.r + 0.1f) << "green ground";
    EXPECT_GT(ground.g, ground.b + 0.1f);
    const glm::vec3 skyTop = img.at(270, 955), skyLow = img.at(270, 700);
    EXPECT_GT(skyTop.b, skyTop.r + 0.2f) << "blue sky at the top";
    EXPECT_GT(skyLow.r, skyTop.r) << "paler towards the horizon";
    EXPECT_LE(Display::drawCalls(), 3) << "sky and one batch of opaque boxes";

    // The lit top of the ground is brighter than the same colour unlit from the side would be:
    // the light works.
    RenderSettings::ambient = glm::vec3(0.2f);
    const Image dim = rendertest::draw();
    EXPECT_LT(dim.atWorld(*s.camera, glm::vec3(3, 0, 10)).g, ground.g - 0.05f);
}

TEST_F(RenderSmoke, FogFadesDistantThingsToTheFogColour) {
    rendertest::Scene s = rendertest::build();
    s.redBox->setActive(false);
    RenderSettings::fogColor = glm::vec3(0.2f, 0.0f, 0.4f);
    RenderSettings::fogStart = 40;
    RenderSettings::fogEnd = 300;
    rendertest::boxNode("Near", glm::vec3(-3, 2, 10), glm::vec3(2, 2, 1), glm::vec4(1), "Unlit/Color");
    rendertest::boxNode("Far", glm::vec3(3, 8, 200), glm::vec3(16, 16, 1), glm::vec4(1), "Unlit/Color");
    const glm::vec3 nearP(-3, 2, 9.5f), farP(3, 8, 199.5f);

    RenderSettings::fog = false;
    const Image clear = rendertest::draw();
    RenderSettings::fog = true;
    const Image foggy = rendertest::draw();
    EXPECT_TRUE(near(clear.atWorld(*s.camera, farP), glm::vec3(1), 0.02f)) << "white without fog";
    EXPECT_TRUE(near(foggy.atWorld(*s.camera, nearP), glm::vec3(1), 0.02f)) << "nearer than the fog start";
    // At about 210 units, two thirds into the fog: white pulled most of the way to the fog colour.
    const glm::vec3 far = foggy.atWorld(*s.camera, farP);
    EXPECT_LT(far.g, 0.5f);
    EXPECT_GT(far.b, far.g + 0.1f);
    EXPECT_NEAR(far.r, 1.0f + (0.2f - 1.0f) * (211.0f - 40.0f) / 260.0f, 0.06f);
}

// Textured light that adds itself (lamp halos, beams, flames) fades to nothing in the fog, not
// to the fog's colour: before the fog it adds texel x colour x alpha, halfway in half of that,
// beyond the fog's end nothing. A card of each kind straight ahead, the light it adds read
// against the same frame without it.
TEST_F(RenderSmoke, AdditiveLightFadesToNothingInTheFog) {
    rendertest::Scene s = rendertest::build();
    s.redBox->setActive(false);
    s.ground->setActive(false);
    RenderSettings::fogColor = glm::vec3(0.2f, 0.6f, 0.4f);
    RenderSettings::fogStart = 40;
    RenderSettings::fogEnd = 300;
    RenderSettings::fog = true;
    std::vector<uint8_t> px(4 * 4 * 4);
    for (size_t i = 0; i < px.size(); i += 4) px[i] = 255, px[i + 1] = 204, px[i + 2] = 153, px[i + 3] = 153;  // (1, 0.8, 0.6) at 0.6
    const TexturePtr tex = Texture::fromPixels(4, 4, std::move(px));
    const glm::vec3 eye = s.camera->node()->position(), ahead = s.camera->node()->forward();
    const glm::vec4 colour(0.9f, 0.5f, 0.7f, 0.75f);
    // A dark wall beyond the fog behind them all (the fog's colour there), so no sum saturates.
    rendertest::boxNode("Wall", eye + ahead * 400.0f, glm::vec3(600, 600, 1), glm::vec4(0, 0, 0, 1), "Unlit/Color");
    const Image without = rendertest::draw();
    struct Case {
        float distance, fog;  // the fog's share at that distance
    };
    for (const Case c : {Case{20, 0.0f}, Case{170, 0.5f}, Case{320, 1.0f}}) {
        SCOPED_TRACE(c.distance);
        const glm::vec3 at = eye + ahead * c.distance;
        const float h = 0.1f * c.distance;  // about 50 pixels across whatever the distance
        Node* card = Node::create("Light");
        MeshBuilder b;
        b.quad(at + glm::vec3(-h, -h, 0), at + glm::vec3(-h, h, 0), at + glm::vec3(h, h, 0), at + glm::vec3(h, -h, 0));
        auto* r = card->addComponent<MeshRenderer>();
        r->mesh = b.build();
        auto m = std::make_shared<Material>(Shader::find("Particles/Additive"));
        m->setColor(colour);
        m->mainTexture = tex;
        r->materials.push_back(m);
        const Image with = rendertest::draw();
        const glm::vec3 added = with.atWorld(*s.camera, at) - without.atWorld(*s.camera, at);
        const glm::vec3 expected = glm::vec3(1.0f, 0.8f, 0.6f) * glm::vec3(colour) * (0.6f * colour.a) * (1.0f - c.fog);
        EXPECT_NEAR(added.r, expected.r, 0.02f);
        EXPECT_NEAR(added.g, expected.g, 0.02f);
        EXPECT_NEAR(added.b, expected.b, 0.02f);
        Node::destroy(card);
        Engine::runFrame(1.0 / 30);
    }
}

TEST_F(RenderSmoke, TranslucentMaterialsBlendOverWhatIsBehindThem) {
    // Added before the red box, yet drawn after it: translucent geometry comes last.
    Node* glass = rendertest::boxNode("Glass", glm::vec3(0, 1, 2), glm::vec3(3, 3, 0.2f), glm::vec4(0, 0, 1, 1), "iPhone/AlphaBlend_Color");
    glass->getComponent<MeshRenderer>()->material()->setColor("_TintColor", glm::vec4(1, 1, 1, 0.5f));
    Node* hidden = rendertest::boxNode("BehindBox", glm::vec3(0, 1, 9), glm::vec3(3, 3, 0.2f), glm::vec4(0, 1, 0, 1), "iPhone/AlphaBlend_Color");
    hidden->getComponent<MeshRenderer>()->material()->setColor("_TintColor", glm::vec4(1, 1, 1, 0.9f));
    rendertest::Scene s = rendertest::build();
    const Image img = rendertest::draw();
    const glm::vec3 mixed = img.atWorld(*s.camera, glm::vec3(0, 1, 1.8f));
    EXPECT_GT(mixed.r, 0.2f) << "the red box shows through";
    EXPECT_GT(mixed.b, 0.2f) << "tinted by the glass";
    EXPECT_LT(mixed.g, 0.1f) << "the green pane behind the box is hidden by it";

    // Without its tint's alpha the same pane is fully opaque blue.
    glass->getComponent<MeshRenderer>()->material()->setColor("_TintColor", glm::vec4(1));
    const glm::vec3 solid = rendertest::draw().atWorld(*s.camera, glm::vec3(0, 1, 1.8f));
    EXPECT_LT(solid.r, 0.05f);
    EXPECT_GT(solid.b, 0.5f);
}

TEST_F(RenderSmoke, ManyObjectsKeepTheirOwnColoursInFewDrawCalls) {
    rendertest::Scene s = rendertest::build();
    s.redBox->setActive(false);
    MeshBuilder b;
    MeshPtr shared = b.box(glm::vec3(0), glm::vec3(0.8f)).build();
    for (int i = 0; i < 300; ++i) {
        Node* n = Node::create("Cube" + std::to_string(i));
        n->setPosition(glm::vec3(-7.5f + static_cast<float>(i % 10) * 1.6f, 0.4f, 2.0f + static_cast<float>(i / 10) * 2.0f));
        auto* r = n->addComponent<MeshRenderer>();
        r->mesh = shared;
        auto m = std::make_shared<Material>(Shader::find("Unlit/Color"));
        m->setColor(i % 2 ? glm::vec4(0, 0, 1, 1) : glm::vec4(1, 1, 0, 1));
        r->materials.push_back(m);
    }
    const Image img = rendertest::draw();
    EXPECT_LE(Display::drawCalls(), 3);
    const glm::vec3 even = img.atWorld(*s.camera, glm::vec3(-7.5f + 4 * 1.6f, 0.4f, 1.6f));  // cube 4: yellow
    const glm::vec3 odd = img.atWorld(*s.camera, glm::vec3(-7.5f + 5 * 1.6f, 0.4f, 1.6f));   // cube 5: blue
    EXPECT_TRUE(near(even, glm::vec3(1, 1, 0), 0.05f));
    EXPECT_TRUE(near(odd, glm::vec3(0, 0, 1), 0.05f));
}

TEST_F(RenderSmoke, LargeMeshesMirroredModelsAndEditedMeshes) {
    rendertest::Scene s = rendertest::build();
    s.redBox->setActive(false);
    // Merged scenery beyond the stream's size limit draws from its own buffers.
    MeshBuilder b;
    for (int i = 0; i < 60; ++i) b.box(glm::vec3(-9.0f + static_cast<float>(i % 10) * 2.0f, 0.5f, static_cast<float>(i / 10) * 2.0f),
                                       glm::vec3(1.5f), glm::vec4(1, 1, 1, 1));
    MeshPtr big = b.build();
    ASSERT_GT(big->positions.size(), gl::Renderer::STATIC_MESH_VERTICES);
    Node* scenery = Node::create("Scenery");
    scenery->setPosition(glm::vec3(0, 0, 4));
    auto* r = scenery->addComponent<MeshRenderer>();
    r->mesh = big;
    auto m = std::make_shared<Material>(Shader::find("Unlit/Color"));
    m->setColor(glm::vec4(1, 0.5f, 0, 1));
    r->materials.push_back(m);
    // A mirrored small box (negative scale) still shows its outside.
    Node* mirrored = rendertest::boxNode("Mirrored", glm::vec3(-4, 4, 3), glm::vec3(1.5f), glm::vec4(1, 0, 1, 1), "Unlit/Color");
    mirrored->setLocalScale(glm::vec3(-1, 1, 1));

    const glm::vec3 boxFace(-1.0f, 0.5f, 4 + 4 - 0.76f);  // a face of the box at row 2, column 4
    Image img = rendertest::draw();
    EXPECT_TRUE(near(img.atWorld(*s.camera, boxFace), glm::vec3(1, 0.5f, 0), 0.05f));
    EXPECT_TRUE(near(img.atWorld(*s.camera, glm::vec3(-4, 4, 2.2f)), glm::vec3(1, 0, 1), 0.05f));

    // Edited in place and marked: the next frame draws the new colours.
    for (glm::vec4& c : big->colors) c = glm::vec4(0, 1, 1, 1);
    big->gpuDirty = true;
    img = rendertest::draw();
    EXPECT_TRUE(near(img.atWorld(*s.camera, boxFace), glm::vec3(0, 0.5f, 0), 0.05f));
}

TEST_F(RenderSmoke, TexturesAndTheirOffsetShowOnMeshes) {
    rendertest::Scene s = rendertest::build();
    s.redBox->setActive(false);
    Node* sign = Node::create("Sign");
    auto* r = sign->addComponent<MeshRenderer>();
    MeshBuilder b;
    r->mesh = b.quad({-1, 0, 3}, {-1, 2, 3}, {1, 2, 3}, {1, 0, 3}).build();
    auto m = std::make_shared<Material>(Shader::find("Unlit/Color"));
    m->mainTexture = Texture::fromPixels(2, 1, {255, 0, 0, 255, 0, 255, 0, 255});  // red | green
    m->mainTexture->smooth = false;
    m->mainTexture->repeat = true;
    r->materials.push_back(m);
    const glm::vec3 left(-0.5f, 1, 3), right(0.5f, 1, 3);
    Image img = rendertest::draw();
    EXPECT_TRUE(near(img.atWorld(*s.camera, left), glm::vec3(1, 0, 0), 0.02f));
    EXPECT_TRUE(near(img.atWorld(*s.camera, right), glm::vec3(0, 1, 0), 0.02f));
    m->setTextureOffset("_MainTex", glm::vec2(0.5f, 0));  // an animated texture steps its offset
    m->setColor(glm::vec4(1, 1, 1, 1));
    img = rendertest::draw();
    EXPECT_TRUE(near(img.atWorld(*s.camera, left), glm::vec3(0, 1, 0), 0.02f));
    EXPECT_TRUE(near(img.atWorld(*s.camera, right), glm::vec3(1, 0, 0), 0.02f));
}

TEST_F(RenderSmoke, ParticlesAddLightInFrontOfTheScene) {
    rendertest::Scene s = rendertest::build();
    Node* fx = Node::create("Sparks");
    fx->setPosition(glm::vec3(0, 1, 2));
    auto* ps = fx->addComponent<ParticleSystem>();
    ps->startSpeed = 0;
    ps->startSize = 1.5f;
    ps->endSize = 1.5f;
    ps->startColor = ps->endColor = glm::vec4(0, 0.8f, 0, 1);
    ps->startLifetime = 10;
    ps->burst = 1;
    const glm::vec3 before = rendertest::draw().atWorld(*s.camera, glm::vec3(0, 1, 2));
    ps->play();
    const glm::vec3 after = rendertest::draw().atWorld(*s.camera, glm::vec3(0, 1, 2));
    EXPECT_GT(after.g, before.g + 0.6f) << "additive green over the red box";
    EXPECT_NEAR(after.r, before.r, 0.03f) << "the red stays: added, not replaced";

    ps->blend = ParticleSystem::Blend::Alpha;
    ps->startColor = ps->endColor = glm::vec4(0, 0, 1, 0.5f);
    const glm::vec3 alpha = rendertest::draw().atWorld(*s.camera, glm::vec3(0, 1, 2));
    EXPECT_NEAR(alpha.r, before.r * 0.5f, 0.05f);
    EXPECT_NEAR(alpha.b, 0.5f, 0.05f);
}

TEST_F(RenderSmoke, TheUiCameraDrawsItsOwnTreeOverTheSceneAndThe2DPassComesLast) {
    rendertest::Scene s = rendertest::build();
    Node* uiRoot = Node::create("UIRoot");
    Node* uiCam = Node::create("Camera", uiRoot);
    auto* cam = uiCam->addComponent<Camera>();
    cam->orthographic = true;
    cam->orthographicSize = 640;
    cam->depth = 1;
    cam->nearClip = -10;
    cam->farClip = 10;
    // A white panel in UI units under the UI root, off to the left.
    rendertest::boxNode("Panel", glm::vec3(-200, 0, 0), glm::vec3(100, 100, 1), glm::vec4(1), "Unlit/Color", uiRoot);
    // Canvas drawing over everything.
    Canvas2D::addPainter([] {
        Canvas2D::drawRect({400, 40, 100, 60}, glm::vec4(1, 0, 1, 1));
        TextStyle big;
        big.size = 48;
        big.color = glm::vec4(1, 1, 0, 1);
        Canvas2D::drawText({20, 860}, "NITRO", big);
    });
    const Image img = rendertest::draw();
    const glm::vec3 panel = img.at(270.0f - 200 * 0.75f, 480.0f);  // 640 units of half height in 480 pixels
    EXPECT_TRUE(near(panel, glm::vec3(1), 0.03f)) << "the UI camera draws its tree";
    const glm::vec3 box = img.atWorld(*s.camera, glm::vec3(0, 1, 4));
    EXPECT_GT(box.r, 0.5f) << "and does not clear the scene behind";
    EXPECT_TRUE(near(img.at(450, 960 - 70), glm::vec3(1, 0, 1), 0.02f)) << "the 2-D rectangle";
    if (Fonts::available()) {
        int yellow = 0;
        for (int y = 860; y < 920; ++y)
            for (int x = 20; x < 200; ++x) {
                const unsigned char* p = &img.rgba[(static_cast<size_t>(y) * img.width + x) * 4];
                yellow += p[0] > 200 && p[1] > 200 && p[2] < 60;
            }
        EXPECT_GT(yellow, 300) << "the text's glyphs";
    }
    // Camera, panel and canvas: a handful of draws.
    EXPECT_LE(Display::drawCalls(), 6);
}

// An opaque image over the whole screen, tinted, with a translucent rectangle and text over it.
// Its first frame blends it over the scene (the image's texels are not known to be opaque before
// their upload); from the second on it hides the scene and draws without blending: the same
// bytes. The image's pixels are its texels times the tint; the rectangle blends over them.
TEST_F(RenderSmoke, TheCoveringImageDrawsTheSameBytesWithoutTheSceneUnderIt) {
    rendertest::build();
    const std::vector<uint8_t> texels = {200, 40, 10,  255, 20,  220, 60, 255, 90, 90, 250, 255, 255, 255, 255, 255,
                                         0,   0,  0,   255, 128, 64,  32, 255, 10, 250, 10, 255, 180, 0,  200, 255};
    TexturePtr image = Texture::fromPixels(4, 2, texels);
    image->smooth = false;
    const glm::vec4 tint(0.5f, 1.0f, 0.8f, 1.0f);
    Canvas2D::addPainter([&] {
        Canvas2D::drawImage({0, 0, 540, 960}, image, tint);
        Canvas2D::drawRect({100, 100, 200, 100}, glm::vec4(0, 0, 1, 0.5f));
        TextStyle style;
        style.size = 40;
        style.outline = 2;
        Canvas2D::drawText({60, 880}, "NITRO 120", style);
    });
    const Image blended = rendertest::draw();
    const int sceneCalls = Display::drawCalls();
    const Image covering = rendertest::draw();
    EXPECT_LT(Display::drawCalls(), sceneCalls) << "the scene under the image is not drawn";
    ASSERT_EQ(blended.rgba.size(), covering.rgba.size());
    size_t differ = 0;
    for (size_t i = 0; i < blended.rgba.size(); ++i) differ += blended.rgba[i] != covering.rgba[i];
    EXPECT_EQ(differ, 0u);
    // Texel (tx, ty) fills 135 x 480 pixels; its middle, rows from the top.
    for (int ty = 0; ty < 2; ++ty)
        for (int tx = 0; tx < 4; ++tx) {
            const uint8_t* t = &texels[static_cast<size_t>(ty * 4 + tx) * 4];
            const int x = tx * 135 + 67, y = ty * 480 + (ty == 0 ? 400 : 120);
            const unsigned char* p = &covering.rgba[(static_cast<size_t>(y) * covering.width + x) * 4];
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(p[k], t[k] * tint[k], 1.0f) << "texel " << tx << "," << ty << " channel " << k;
        }
    // The rectangle: half blue over the second texel's tinted colour.
    const unsigned char* r = &covering.rgba[(static_cast<size_t>(150) * covering.width + 200) * 4];
    EXPECT_NEAR(r[0], 20 * 0.5f * 0.5f, 1.5f);
    EXPECT_NEAR(r[1], 220 * 0.5f, 1.5f);
    EXPECT_NEAR(r[2], 60 * 0.8f * 0.5f + 255 * 0.5f, 1.5f);
}

// A render scale below 1 draws the frame smaller and stretches it over the whole screen: the
// same things in the same places (a clipped 2-D rectangle keeps to its clip), read back at the
// screen's size; back at 1 the frame is the full-size one again, byte for byte.
TEST_F(RenderSmoke, ARenderScaleDrawsTheSameFrameSmallerAndStretchesIt) {
    rendertest::Scene s = rendertest::build();
    Canvas2D::addPainter([] {
        Canvas2D::pushClip({100, 100, 80, 60});
        Canvas2D::drawRect({0, 0, 540, 960}, glm::vec4(1, 0, 1, 1));
        Canvas2D::popClip();
    });
    const Image full = rendertest::draw();
    Display::setRenderScale(0.5f);
    EXPECT_FLOAT_EQ(Display::renderScale(), 0.5f);
    const Image half = rendertest::draw();
    Display::setRenderScale(0.1f);
    EXPECT_FLOAT_EQ(Display::renderScale(), 0.25f) << "a quarter at least";
    Display::setRenderScale(1.0f);
    const Image again = rendertest::draw();
    ASSERT_EQ(half.width, 540);
    ASSERT_EQ(half.height, 960);
    EXPECT_TRUE(full.rgba == again.rgba) << "full size again: the same bytes";
    EXPECT_FALSE(full.rgba == half.rgba) << "the stretched frame is softer";
    const glm::vec3 box = half.atWorld(*s.camera, glm::vec3(0, 1, 4));
    EXPECT_GT(box.r, 0.5f) << "the red box where it was";
    EXPECT_LT(box.g, 0.1f);
    EXPECT_TRUE(near(half.at(270, 955), full.at(270, 955), 0.03f)) << "the sky at the top";
    // The clip (pixels from the top-left): inside magenta, outside the scene.
    const auto top = [&](const Image& img, int x, int y) { return img.at(static_cast<float>(x), static_cast<float>(959 - y)); };
    EXPECT_TRUE(near(top(half, 140, 130), glm::vec3(1, 0, 1), 0.02f));
    EXPECT_TRUE(near(top(half, 140, 190), top(full, 140, 190), 0.1f)) << "below the clip";
    EXPECT_TRUE(near(top(half, 60, 130), top(full, 60, 130), 0.1f)) << "left of the clip";
}

// With a display open, a large block freed does not raise the C library's threshold for mapping
// blocks on their own: the next block above the threshold is still mapped on its own (and its
// pages go back when it is freed) instead of coming from the heap.
TEST_F(RenderSmoke, LargeBlocksStayOutOfTheHeapWhileDrawing) {
#if defined(__SANITIZE_ADDRESS__) || !defined(__GLIBC__)
    GTEST_SKIP() << "the C library's own allocator is not in use";
#else
    auto keep = [](void* p) { asm volatile("" : : "r"(p) : "memory"); };
    void* huge = std::malloc(30u << 20);
    keep(huge);
    std::free(huge);  // the library's sliding threshold would now be 30 MB
    // Far above the threshold, and larger than any hole the heap may have (memory the GL driver
    // gave back leaves holes of a few megabytes, which a smaller block could come from).
    const size_t size = 16u << 20;
    static_assert((16u << 20) > 2 * Display::LARGE_BLOCK);
    const struct mallinfo2 before = mallinfo2();
    void* block = std::malloc(size);
    keep(block);
    const struct mallinfo2 after = mallinfo2();
    std::free(block);
    EXPECT_EQ(after.hblks, before.hblks + 1) << "mapped on its own";
    EXPECT_GE(after.hblkhd, before.hblkhd + size);
#endif
}

// Free pages inside the heap (holes between blocks in use, which the C library alone keeps) go
// back within Display::TRIM_FRAMES frames drawn.
TEST_F(RenderSmoke, FreePagesInsideTheHeapGoBackWhileDrawing) {
#if defined(__SANITIZE_ADDRESS__) || !defined(__GLIBC__)
    GTEST_SKIP() << "the C library's own allocator is not in use";
#else
    auto heapKb = [] {  // resident kB of the heap
        std::ifstream smaps("/proc/self/smaps");
        bool heap = false;
        long kb = 0;
        for (std::string line; std::getline(smaps, line);) {
            if (line.find(" [heap]") != std::string::npos) heap = true;
            else if (line.find('-') < 17 && line.find(':') > line.find(' ')) heap = false;
            if (heap && line.rfind("Rss:", 0) == 0) kb += std::stol(line.substr(4));
        }
        return kb;
    };
    rendertest::build();
    rendertest::draw();
    // Holes between blocks in use, which the C library alone keeps: 48 freed blocks of 100 KB
    // (under the mapping threshold) between 48 kept, all written, so resident.
    std::vector<char*> blocks;
    for (int i = 0; i < 96; ++i) {
        blocks.push_back(static_cast<char*>(std::malloc(100 * 1024)));
        std::memset(blocks.back(), 1, 100 * 1024);
    }
    const long written = heapKb();
    for (size_t i = 0; i < blocks.size(); i += 2) std::free(blocks[i]);
    const long before = heapKb();
    EXPECT_GT(before, written - 1000) << "freeing alone gives the holes' pages back to no one";
    for (int i = 0; i < Display::TRIM_FRAMES; ++i) Display::renderNow();
    // At least half of the holes' pages (the frames drawn may take some of them again).
    EXPECT_LE(heapKb(), before - 2400) << "the holes' pages given back";
    for (size_t i = 1; i < blocks.size(); i += 2) std::free(blocks[i]);
#endif
}

TEST_F(RenderSmoke, GlyphsFirstUsedInALaterFrameShow) {
    if (!Fonts::available()) GTEST_SKIP() << "DejaVu Sans is not installed (fonts-dejavu-core)";
    rendertest::build();
    // A size no other test uses, so these glyphs enter the atlas in these frames.
    TextStyle style;
    style.size = 61;
    style.color = glm::vec4(1, 1, 0, 1);
    // More than a shelf of glyphs first, so the later ones lie below the atlas's top rows.
    std::string text = "ABCDEFGHIJKLMNOPRSTUVXY0123456789abcdefghijklmnopqrstuvwxyz";
    const int painter = Canvas2D::addPainter([&] { Canvas2D::drawText({40, 40}, text, style); });
    rendertest::draw();  // the atlas is on the GPU with these
    text = "QWZ";        // new glyphs: only the atlas rows they changed are sent
    const Image partial = rendertest::draw();
    Fonts::clearDirty();  // the same text again, after sending the whole atlas
    Fonts::atlas()->gpuDirty = true;
    const Image whole = rendertest::draw();
    int yellow = 0, differ = 0;
    for (int y = 40; y < 120; ++y)
        for (int x = 40; x < 260; ++x) {
            const size_t i = (static_cast<size_t>(y) * partial.width + x) * 4;
            const unsigned char* p = &partial.rgba[i];
            yellow += p[0] > 200 && p[1] > 200 && p[2] < 60;
            differ += std::abs(p[0] - whole.rgba[i]) + std::abs(p[2] - whole.rgba[i + 2]) > 8;
        }
    EXPECT_GT(yellow, 600) << "the glyphs added after the first upload";
    EXPECT_EQ(differ, 0) << "and they are the glyphs asked for";
    Canvas2D::removePainter(painter);
}

TEST_F(RenderSmoke, ScreenshotsAreWrittenAfterTheirFrame) {
    rendertest::Scene s = rendertest::build();
    const std::string path = (std::filesystem::temp_directory_path() / "nitro_render_smoke.png").string();
    std::remove(path.c_str());
    Display::setRenderEveryFrame(false);
    const int drawn = Display::framesDrawn();
    Engine::runFrame(1.0 / 30);
    EXPECT_EQ(Display::framesDrawn(), drawn) << "frames without a request are not drawn";
    const std::string second = path + ".second.png";
    Display::requestScreenshot(path);
    Display::requestScreenshot(second);  // two files of one frame
    Engine::runFrame(1.0 / 30);
    EXPECT_EQ(Display::framesDrawn(), drawn + 1);
    EXPECT_TRUE(std::filesystem::exists(second));
    std::remove(second.c_str());
    int w = 0, h = 0, n = 0;
    unsigned char* data = stbi_load(path.c_str(), &w, &h, &n, 4);
    ASSERT_NE(data, nullptr) << "a readable PNG at " << path;
    Image img;
    img.width = w;
    img.height = h;
    img.rgba.assign(data, data + static_cast<size_t>(w) * h * 4);
    stbi_image_free(data);
    EXPECT_EQ(w, 540);
    EXPECT_EQ(h, 960);
    const glm::vec3 box = img.atWorld(*s.camera, glm::vec3(0, 1, 4));
    EXPECT_GT(box.r, 0.5f);
    EXPECT_LT(box.g, 0.1f);
    std::remove(path.c_str());

    Log::resetCounts();
    Display::requestScreenshot("/no/such/folder/shot.png");
    Engine::runFrame(1.0 / 30);
    EXPECT_EQ(Log::errorCount(), 1) << "an unwritable path is logged, the run goes on";
}

// A mesh over the streamed size whose arrays are left to the GPU draws as one that keeps them,
// keeps its counts and bounds, gives its place in the list up when freed, and draws the same
// again from the arrays read back when the GL context is made anew.
TEST_F(RenderSmoke, AMeshLeftToTheGpuDrawsTheSameAndAgainInANewContext) {
    rendertest::Scene s = rendertest::build();
    auto wall = [] {  // 15 x 15 small boxes in graded colours: 5,400 vertices
        MeshBuilder b;
        for (int i = 0; i < 15; ++i)
            for (int j = 0; j < 15; ++j)
                b.box(glm::vec3(-2.8f + i * 0.4f, 0.2f + j * 0.4f, 0), glm::vec3(0.3f), glm::vec4(i / 14.0f, j / 14.0f, 0.5f, 1));
        return b.build();
    };
    Node* n = rendertest::boxNode("Wall", glm::vec3(0, 0, 3), glm::vec3(1), glm::vec4(1));
    auto* r = n->getComponent<MeshRenderer>();
    r->mesh = wall();
    ASSERT_GT(r->mesh->positions.size(), gl::Renderer::STATIC_MESH_VERTICES);
    const Image kept = rendertest::draw();
    EXPECT_FALSE(r->mesh->arraysOnGpu) << "without the flag the arrays stay";
    EXPECT_FALSE(r->mesh->positions.empty());
    const glm::vec3 corner = kept.atWorld(*s.camera, glm::vec3(2.8f, 5.8f, 2.85f));  // the last box: red and green full
    EXPECT_GT(corner.r, 0.3f);
    EXPECT_GT(corner.g, 0.3f);
    EXPECT_LT(corner.b, corner.r);
    const Bounds keptBounds = r->bounds();

    MeshPtr mesh = wall();
    mesh->gpuOnly = true;
    const size_t vertices = mesh->positions.size(), indices = mesh->indices.size();
    const Bounds local = mesh->localBounds();
    r->mesh = mesh;
    MeshPtr freed = wall();  // a second one, freed while its arrays are on the GPU
    freed->gpuOnly = true;
    Node* other = rendertest::boxNode("Other", glm::vec3(0, 0, 40), glm::vec3(1), glm::vec4(1));
    other->getComponent<MeshRenderer>()->mesh = freed;
    const Image onGpu = rendertest::draw();
    EXPECT_FALSE(onGpu.rgba == kept.rgba) << "the second wall shows too";
    other->setActive(false);
    const Image alone = rendertest::draw();
    EXPECT_TRUE(alone.rgba == kept.rgba) << "drawn as the mesh that keeps its arrays";
    EXPECT_TRUE(mesh->arraysOnGpu);
    EXPECT_TRUE(mesh->positions.empty() && mesh->normals.empty() && mesh->colors.empty() && mesh->uvs.empty() &&
                mesh->indices.empty());
    EXPECT_EQ(mesh->positions.capacity(), 0u) << "the memory is given back";
    EXPECT_EQ(mesh->vertexCount(), vertices);
    EXPECT_EQ(mesh->indexCount(), indices);
    EXPECT_EQ(mesh->localBounds().center, local.center);
    EXPECT_EQ(mesh->localBounds().size(), local.size());
    EXPECT_EQ(r->bounds().center, keptBounds.center);
    EXPECT_EQ(gpu::meshesOnGpuOnly().size(), 2u);
    other->getComponent<MeshRenderer>()->mesh.reset();
    freed.reset();
    ASSERT_EQ(gpu::meshesOnGpuOnly().size(), 1u);
    EXPECT_EQ(gpu::meshesOnGpuOnly().front(), mesh.get());

    Display::close();
    ASSERT_TRUE(Display::open(DisplayOptions{false, 540, 960, "render test"}));
    EXPECT_FALSE(mesh->arraysOnGpu) << "read back before the old context closed";
    EXPECT_EQ(mesh->positions.size(), vertices);
    EXPECT_EQ(mesh->indices.size(), indices);
    EXPECT_TRUE(gpu::meshesOnGpuOnly().empty());
    const Image again = rendertest::draw();
    EXPECT_TRUE(again.rgba == kept.rgba) << "the same frame from the arrays read back";
    EXPECT_TRUE(mesh->arraysOnGpu) << "left to the new context's GPU in turn";
}

}  // namespace
