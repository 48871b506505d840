// How the effects draw: sprites that are soft all the way to their rim, streaks drawn along their
// motion, sprites that fade out instead of filling the screen near the camera, and translucent
// solids that show only their front-most surface.
#include <gtest/gtest.h>
#include "RenderTestScene.h"
#include "render/DrawnSceneFixture.h"
#include "content/models/Sprites.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/render/Canvas2D.h"
#include "engine/render/Display.h"
#include <algorithm>
#include <cmath>

using namespace engine;
using content::models::Sprite;
using rendertest::Image;

namespace {

class EffectsRender : public rendertest::DrawnSceneFixture {
protected:
    // One still particle of a size and colour at a point, playing.
    static ParticleSystem* still(const glm::vec3& at, float size, const glm::vec4& colour) {
        Node* fx = Node::create("Fx");
        fx->setPosition(at);
        auto* ps = fx->addComponent<ParticleSystem>();
        ps->startSpeed = 0;
        ps->startSize = ps->endSize = size;
        ps->startColor = ps->endColor = colour;
        ps->startLifetime = 10;
        ps->loop = false;
        ps->emissionRate = 0;
        ps->burst = 1;
        ps->play();
        return ps;
    }
    static float brightness(const glm::vec3& c) { return c.r + c.g + c.b; }
};

}  // namespace

// Every cell of the sheet: nothing at its rim (so no square edge shows, and filtering never
// bleeds a neighbour in), a clear shape inside, and no step between neighbouring texels that
// would read as a hard edge.
TEST(SpriteSheet, EveryCellIsSoftToItsRim) {
    const TexturePtr sheet = content::models::spriteSheet();
    ASSERT_TRUE(sheet && sheet->complete());
    const int cell = content::models::SPRITE_CELL;
    struct Case {
        Sprite sprite;
        const char* name;
    };
    const Case cases[] = {{Sprite::Puff, "puff"},   {Sprite::Flame, "flame"}, {Sprite::Spark, "spark"},
                          {Sprite::Streak, "streak"}, {Sprite::Glow, "glow"},   {Sprite::Beam, "beam"},
                          {Sprite::Flash, "flash"}, {Sprite::Trail, "trail"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const glm::vec4 r = content::models::spriteRect(c.sprite);
        const int x0 = static_cast<int>(std::lround(r.x * sheet->width)), y0 = static_cast<int>(std::lround(r.y * sheet->height));
        ASSERT_EQ(static_cast<int>(std::lround((r.z - r.x) * sheet->width)), cell);
        auto alpha = [&](int x, int y) {
            return sheet->pixels[(static_cast<size_t>(y0 + y) * sheet->width + static_cast<size_t>(x0 + x)) * 4 + 3];
        };
        int rim = 0, peak = 0, step = 0;
        for (int y = 0; y < cell; ++y)
            for (int x = 0; x < cell; ++x) {
                const int a = alpha(x, y);
                peak = std::max(peak, a);
                if (x == 0 || y == 0 || x == cell - 1 || y == cell - 1) rim = std::max(rim, a);
                if (x > 0) step = std::max(step, std::abs(a - alpha(x - 1, y)));
                if (y > 0) step = std::max(step, std::abs(a - alpha(x, y - 1)));
                // White everywhere: the effect's colour alone tints it, with no dark fringe.
                ASSERT_EQ(sheet->pixels[(static_cast<size_t>(y0 + y) * sheet->width + static_cast<size_t>(x0 + x)) * 4], 255);
            }
        EXPECT_EQ(rim, 0);
        EXPECT_GE(peak, 150);
        EXPECT_LE(step, 48) << "a jump of " << step << "/255 between two texels";
    }
}

// A sprite's outline leaves out only what filtering reads as clear, and no more than a texel of
// it: the sheet sampled as the rasterizer samples it (linear, clamped at the sheet's edge) at
// points a quarter texel apart across each cell.
TEST(SpriteSheet, AnOutlineLeavesOutOnlyTheClearPartOfItsCell) {
    const TexturePtr sheet = content::models::spriteSheet();
    ASSERT_TRUE(sheet && sheet->complete());
    auto texel = [&](int x, int y) {
        x = std::clamp(x, 0, sheet->width - 1);
        y = std::clamp(y, 0, sheet->height - 1);
        return static_cast<float>(sheet->pixels[(static_cast<size_t>(y) * sheet->width + static_cast<size_t>(x)) * 4 + 3]);
    };
    auto sample = [&](float u, float v) {  // GL_LINEAR at texture coordinates (u, v)
        const float x = u * static_cast<float>(sheet->width) - 0.5f, y = v * static_cast<float>(sheet->height) - 0.5f;
        const int ix = static_cast<int>(std::floor(x)), iy = static_cast<int>(std::floor(y));
        const float fx = x - static_cast<float>(ix), fy = y - static_cast<float>(iy);
        return (texel(ix, iy) * (1 - fx) + texel(ix + 1, iy) * fx) * (1 - fy) +
               (texel(ix, iy + 1) * (1 - fx) + texel(ix + 1, iy + 1) * fx) * fy;
    };
    const float texelSize = 1.0f / static_cast<float>(content::models::SPRITE_CELL);
    struct Case {
        Sprite sprite;
        const char* name;
        float mostArea;  // of the cell
    };
    const Case cases[] = {{Sprite::Puff, "puff", 1.0f},   {Sprite::Flame, "flame", 0.7f}, {Sprite::Spark, "spark", 1.0f},
                          {Sprite::Streak, "streak", 0.5f}, {Sprite::Glow, "glow", 1.0f},  {Sprite::Beam, "beam", 1.0f},
                          {Sprite::Flash, "flash", 1.0f}, {Sprite::Trail, "trail", 1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<glm::vec2> o = content::models::spriteOutline(c.sprite);
        ASSERT_EQ(o.size(), 4u);
        const float l = o[1].x, t = o[1].y, r = o[3].x, b = o[3].y;
        // Corners going round as the cell's: (l, b), (l, t), (r, t), (r, b).
        EXPECT_EQ(o[0], glm::vec2(l, b));
        EXPECT_EQ(o[2], glm::vec2(r, t));
        ASSERT_TRUE(0.0f <= l && l < r && r <= 1.0f && 0.0f <= t && t < b && b <= 1.0f);
        EXPECT_LE((r - l) * (b - t), c.mostArea);
        const glm::vec4 cell = content::models::spriteRect(c.sprite);
        auto at = [&](float x, float y) { return sample(cell.x + x * (cell.z - cell.x), cell.y + y * (cell.w - cell.y)); };
        // Outside the outline every sample is clear; a texel inside each of its edges, one is not.
        float outside = 0, nearLeft = 0, nearRight = 0, nearTop = 0, nearBottom = 0;
        for (int j = 0; j <= 256; ++j)
            for (int i = 0; i <= 256; ++i) {
                const float x = static_cast<float>(i) / 256.0f, y = static_cast<float>(j) / 256.0f, a = at(x, y);
                if (x < l || x > r || y < t || y > b) outside = std::max(outside, a);
                if (x <= l + texelSize) nearLeft = std::max(nearLeft, a);
                if (x >= r - texelSize) nearRight = std::max(nearRight, a);
                if (y <= t + texelSize) nearTop = std::max(nearTop, a);
                if (y >= b - texelSize) nearBottom = std::max(nearBottom, a);
            }
        EXPECT_EQ(outside, 0.0f);
        // Unless the edge is the cell's own, the shape reaches within a texel of it.
        EXPECT_TRUE(l == 0.0f || nearLeft > 0.0f);
        EXPECT_TRUE(r == 1.0f || nearRight > 0.0f);
        EXPECT_TRUE(t == 0.0f || nearTop > 0.0f);
        EXPECT_TRUE(b == 1.0f || nearBottom > 0.0f);
    }
}

// Sprites cut to their outline draw what their whole cells drew: each of the effects' sprites,
// still and streaking, adding its light and covering what lies behind, over a lit scene.
TEST_F(EffectsRender, ASpriteCutToItsOutlineDrawsWhatItsWholeCellDrew) {
    rendertest::build();
    struct Case {
        Sprite sprite;
        const char* name;
        ParticleSystem::Blend blend;
        float stretch;
    };
    const Case cases[] = {{Sprite::Flame, "flame", ParticleSystem::Blend::Additive, 0.0f},
                          {Sprite::Flame, "flame streaking", ParticleSystem::Blend::Additive, 0.05f},
                          {Sprite::Streak, "streak", ParticleSystem::Blend::Additive, 0.05f},
                          {Sprite::Spark, "spark", ParticleSystem::Blend::Additive, 0.0f},
                          {Sprite::Puff, "smoke", ParticleSystem::Blend::Alpha, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ParticleSystem* ps = still(glm::vec3(0.4f, 1.4f, 5.0f), 3.0f, glm::vec4(0.9f, 0.8f, 1.0f, 0.9f));
        content::models::useSprite(*ps, c.sprite);
        ps->blend = c.blend;
        ps->stretch = c.stretch;
        const_cast<ParticleSystem::Particle&>(ps->particles().front()).velocity = glm::vec3(12, 9, 0);
        ASSERT_EQ(ps->outline.size(), 4u);
        const Image cut = rendertest::draw();
        const std::vector<glm::vec2> outline = ps->outline;
        ps->outline.clear();
        const Image whole = rendertest::draw();
        ps->outline = outline;
        ASSERT_EQ(cut.rgba.size(), whole.rgba.size());
        int worst = 0, lit = 0;
        for (size_t i = 0; i < cut.rgba.size(); ++i) {
            if (i % 4 == 3) continue;
            worst = std::max(worst, std::abs(static_cast<int>(cut.rgba[i]) - static_cast<int>(whole.rgba[i])));
        }
        const Image none = (Node::destroy(ps->node()), Engine::runFrame(1.0 / 30), rendertest::draw());
        for (size_t i = 0; i < whole.rgba.size(); i += 4)
            if (std::abs(static_cast<int>(whole.rgba[i]) - static_cast<int>(none.rgba[i])) > 8) ++lit;
        EXPECT_GT(lit, 400) << "the sprite shows";
        EXPECT_LE(worst, 1) << "rounding of the texture coordinates at most";
    }
}

TEST_F(EffectsRender, AParticleWithoutATextureIsASoftDotNotASquare) {
    rendertest::Scene s = rendertest::build();
    s.redBox->setActive(false);
    const glm::vec3 at(0, 1.6f, 6);  // over the ground
    const Image before = rendertest::draw();
    ParticleSystem* ps = still(at, 3.0f, glm::vec4(0.9f, 0.9f, 0.2f, 1));
    const Image after = rendertest::draw();
    const glm::vec3 centre = s.camera->worldToScreenPoint(at);
    // Nearly half a side from the centre straight down, and towards a corner of the quad.
    const glm::vec3 edge = s.camera->worldToScreenPoint(at + glm::vec3(0, -1.2f, 0));
    const glm::vec3 corner = s.camera->worldToScreenPoint(at + glm::vec3(1.3f, -1.3f, 0));
    EXPECT_GT(brightness(after.at(centre.x, centre.y)), brightness(before.at(centre.x, centre.y)) + 0.9f);
    EXPECT_LT(brightness(after.at(edge.x, edge.y)), brightness(before.at(edge.x, edge.y)) + 0.35f) << "fading towards the rim";
    EXPECT_NEAR(brightness(after.at(corner.x, corner.y)), brightness(before.at(corner.x, corner.y)), 0.03f)
        << "nothing in the corners of the quad";
    ASSERT_EQ(ps->particles().size(), 1u);
}

TEST_F(EffectsRender, AStretchedParticleIsDrawnAlongItsMotion) {
    rendertest::Scene s = rendertest::build();
    s.redBox->setActive(false);
    const glm::vec3 at(0, 3, 6);
    ParticleSystem* ps = still(at, 0.4f, glm::vec4(1, 1, 1, 1));
    content::models::useSprite(*ps, Sprite::Spark);
    const Image plain = rendertest::draw();
    ps->stretch = 0.1f;
    // Moving sideways at 30 units a second: three units long across the screen.
    const_cast<ParticleSystem::Particle&>(ps->particles().front()).velocity = glm::vec3(30, 0, 0);
    const Image streak = rendertest::draw();
    const glm::vec3 along = s.camera->worldToScreenPoint(at + glm::vec3(0.9f, 0, 0));
    const glm::vec3 up = s.camera->worldToScreenPoint(at + glm::vec3(0, 0.9f, 0));
    EXPECT_GT(brightness(streak.at(along.x, along.y)), brightness(plain.at(along.x, along.y)) + 0.3f);
    EXPECT_NEAR(brightness(streak.at(up.x, up.y)), brightness(plain.at(up.x, up.y)), 0.05f) << "no wider than the particle";
}

TEST_F(EffectsRender, SpritesFadeOutAsTheyComeCloseToTheCamera) {
    rendertest::Scene s = rendertest::build();
    const glm::vec3 cam = s.camera->node()->position();
    const glm::vec3 fwd = s.camera->node()->forward();
    const glm::vec3 screenMiddle(270, 480, 0);
    const Image before = rendertest::draw();
    struct Case {
        float distance;
        bool shows;
    };
    for (const Case c : {Case{0.8f, false}, Case{6.0f, true}}) {
        SCOPED_TRACE(c.distance);
        ParticleSystem* ps = still(cam + fwd * c.distance, 1.0f, glm::vec4(1, 1, 1, 1));
        const glm::vec3 seen = rendertest::draw().at(screenMiddle.x, screenMiddle.y);
        const float gain = brightness(seen) - brightness(before.at(screenMiddle.x, screenMiddle.y));
        if (c.shows) EXPECT_GT(gain, 1.0f);
        else EXPECT_NEAR(gain, 0.0f, 0.03f);
        Node::destroy(ps->node());
        Engine::runFrame(1.0 / 30);
    }
}

// A see-through solid made of two boxes, one inside the other and poking out behind it: seen
// from the front, only the outer box's front face is blended over the scene.
TEST_F(EffectsRender, ATranslucentSolidShowsOnlyItsFrontSurface) {
    rendertest::Scene s = rendertest::build();
    s.redBox->setActive(false);
    Node* solid = Node::create("Solid");
    solid->setPosition(glm::vec3(0, 1.5f, 4));
    auto* r = solid->addComponent<MeshRenderer>();
    MeshBuilder b;
    b.box(glm::vec3(0), glm::vec3(3, 3, 3), glm::vec4(0.1f, 0.3f, 1.0f, 1));
    b.box(glm::vec3(0, 0, 1), glm::vec3(1.5f, 1.5f, 4), glm::vec4(1.0f, 0.2f, 0.1f, 1));  // the inner box
    r->mesh = b.build();
    auto m = std::make_shared<Material>(Shader::find("iPhone/AlphaBlend_Color"));
    m->setColor("_TintColor", glm::vec4(1, 1, 1, 0.4f));
    r->materials.push_back(m);
    const glm::vec3 middle = s.camera->worldToScreenPoint(glm::vec3(0, 1.5f, 2.5f));
    const glm::vec3 rim = s.camera->worldToScreenPoint(glm::vec3(1.2f, 1.5f, 2.5f));
    const Image img = rendertest::draw();
    const glm::vec3 inMiddle = img.at(middle.x, middle.y), atRim = img.at(rim.x, rim.y);
    // Where the inner box lies behind the front face the colour is the same as beside it: the
    // inner box's red faces are not drawn through the outer one.
    EXPECT_NEAR(inMiddle.r, atRim.r, 0.04f);
    EXPECT_NEAR(inMiddle.b, atRim.b, 0.04f);
    EXPECT_GT(inMiddle.b, inMiddle.r) << "tinted by the blue front face";

    // The same mesh in a translucent shader without the pre-pass shows the red inside.
    m->setShader(Shader::find("Particles/Alpha Blended"));
    const Image layered = rendertest::draw();
    EXPECT_GT(layered.at(middle.x, middle.y).r, layered.at(rim.x, rim.y).r + 0.05f);
}
