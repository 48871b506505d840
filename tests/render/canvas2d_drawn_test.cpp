// The 2-D pass drawn offscreen and read back, byte for byte: what the renderer's shortcuts for
// solid shapes must not change.
#include <gtest/gtest.h>
#include "RenderTestScene.h"
#include "render/DrawnSceneFixture.h"
#include "engine/render/Canvas2D.h"
#include "engine/render/Fonts.h"

using namespace engine;
using rendertest::Image;

namespace {

class Canvas2DDrawn : public rendertest::DrawnSceneFixture {};

const unsigned char* pixel(const Image& img, int x, int y) {  // y from the top
    return &img.rgba[(static_cast<size_t>(y) * static_cast<size_t>(img.width) + static_cast<size_t>(x)) * 4];
}

// Opaque stripes of different colours across the whole width, then the same translucent and
// opaque colours on both halves: on the left as solid rectangles (drawn without a texture, and
// at full alpha without blending), on the right as a white image tinted by them (the texel, 1,
// times the colour, blended). Every pixel of the left half equals its twin on the right.
TEST_F(Canvas2DDrawn, SolidShapesDrawTheSameBytesAsAWhiteImageTintedByTheirColour) {
    const glm::vec4 stripes[] = {{0.1f, 0.7f, 0.3f, 1}, {0.9f, 0.2f, 0.55f, 1}, {0, 0, 0, 1}, {1, 1, 1, 1}, {0.35f, 0.5f, 0.95f, 1}};
    const glm::vec4 colours[] = {{1, 0.5f, 0.25f, 0.1f}, {0.2f, 0.9f, 0.6f, 0.33f}, {0.8f, 0.1f, 0.7f, 0.5f},
                                 {0.05f, 0.3f, 0.45f, 0.85f}, {0.6f, 0.6f, 0.1f, 1}};
    TexturePtr white = Texture::fromPixels(1, 1, {255, 255, 255, 255});
    Canvas2D::addPainter([&] {
        for (int i = 0; i < 24; ++i) Canvas2D::drawRect({0, i * 40.0f, 540, 40}, stripes[i % 5]);
        for (int j = 0; j < 5; ++j) {
            const float y = 15.0f + j * 185.0f;  // each crosses several stripes
            Canvas2D::drawRect({20, y, 230, 170}, colours[j]);
            Canvas2D::drawImage({290, y, 230, 170}, white, colours[j]);
        }
    });
    const Image img = rendertest::draw();
    ASSERT_EQ(img.width, 540);
    int differ = 0, tinted = 0;
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < 270; ++x) {
            const unsigned char *l = pixel(img, x, y), *r = pixel(img, x + 270, y);
            differ += l[0] != r[0] || l[1] != r[1] || l[2] != r[2];
            tinted += x >= 20 && x < 250 && (y - 15) % 185 < 170;
        }
    EXPECT_EQ(differ, 0);
    EXPECT_GT(tinted, 100000);
    // And drawn where asked: the third colour at half alpha over the first stripe (row 410).
    const unsigned char* p = pixel(img, 100, 410);
    const glm::vec3 want = (glm::vec3(colours[2]) * 0.5f + glm::vec3(stripes[0]) * 0.5f) * 255.0f;
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(p[k], want[k], 1.5f) << "channel " << k;
}

// A rounded rectangle at half alpha over black: every pixel is black or covered exactly once
// (twice would be brighter), and covered where its centre lies inside the round-cornered
// outline, black where outside (allowing the arcs' chords and the pixel rule a band of 0.75
// pixels at the edge). Odd positions, a pill, a circle, a radius barely round and a large panel.
TEST_F(Canvas2DDrawn, ARoundedRectangleCoversEveryPixelInsideItsOutlineOnce) {
    struct Case {
        Rect2D r;
        float radius;
    };
    const Case cases[] = {{{20.3f, 30.7f, 200.5f, 120.25f}, 30},
                          {{240.5f, 60.2f, 280, 61}, 40},        // a pill: the radius clamped to half the height
                          {{300.25f, 300.75f, 151, 151}, 100},   // a circle
                          {{30, 330, 100, 50}, 0.6f},            // corners barely round
                          {{12.5f, 520.5f, 516, 300}, 24}};
    Canvas2D::addPainter([&] {
        Canvas2D::drawRect({0, 0, 540, 960}, glm::vec4(0, 0, 0, 1));
        for (const Case& c : cases) Canvas2D::drawRoundedRect(c.r, c.radius, glm::vec4(1, 1, 1, 0.5f));
    });
    const Image img = rendertest::draw();
    const unsigned char once = pixel(img, 100, 90)[0];  // inside the first
    EXPECT_NEAR(once, 127.5f, 1.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "rectangle at " << c.r.x << "," << c.r.y << " radius " << c.radius);
        const float rad = std::min(c.radius, std::min(c.r.w, c.r.h) * 0.5f);
        const glm::vec2 centre(c.r.x + c.r.w * 0.5f, c.r.y + c.r.h * 0.5f), half(c.r.w * 0.5f - rad, c.r.h * 0.5f - rad);
        int wrongValue = 0, missed = 0, spilled = 0, covered = 0;
        for (int y = static_cast<int>(c.r.y) - 2; y < static_cast<int>(c.r.y + c.r.h) + 2; ++y)
            for (int x = static_cast<int>(c.r.x) - 2; x < static_cast<int>(c.r.x + c.r.w) + 2; ++x) {
                const unsigned char v = pixel(img, x, y)[0];
                wrongValue += v != 0 && v != once;
                // Distance of the pixel's centre outside the outline (negative inside).
                const glm::vec2 q = glm::abs(glm::vec2(x + 0.5f, y + 0.5f) - centre) - half;
                const float d = glm::length(glm::max(q, 0.0f)) + std::min(std::max(q.x, q.y), 0.0f) - rad;
                missed += d < -0.75f && v != once;
                spilled += d > 0.75f && v != 0;
                covered += v == once;
            }
        EXPECT_EQ(wrongValue, 0) << "a pixel covered twice";
        EXPECT_EQ(missed, 0);
        EXPECT_EQ(spilled, 0) << "the corners are round";
        // The outline's area: each quarter circle is six chords.
        const float area = c.r.w * c.r.h - (4.0f - 12.0f * std::sin(3.14159265f / 12.0f)) * rad * rad;
        EXPECT_NEAR(static_cast<float>(covered), area, 0.01f * area + 2.0f);
    }
}

// Outlined text on the left; on the right the same text with its outline drawn as eight
// copies, shifted by the outline's width each way, one over the other. The two agree but for
// the rounding of eight blends against one: no channel off by more than 3, most pixels not at all.
// Positions at fractions of a pixel (the copies round to different whole shifts on each side),
// outlines of full and of part alpha, over stripes of several colours.
TEST_F(Canvas2DDrawn, OutlinedTextDrawsAsItsEightCopiesBlendedOneOverTheOther) {
    if (!Fonts::available()) GTEST_SKIP() << "DejaVu Sans is not installed (fonts-dejavu-core)";
    const glm::vec4 stripes[] = {{0.1f, 0.7f, 0.3f, 1}, {0.9f, 0.8f, 0.55f, 1}, {0.2f, 0.2f, 0.25f, 1}, {0.35f, 0.5f, 0.95f, 1}};
    struct Case {
        glm::vec2 at;
        float size, outline;
        bool bold;
        glm::vec4 color, outlineColor;
        const char* text;
    };
    const Case cases[] = {{{20.3f, 40.6f}, 44, 1.875f, true, {1, 1, 1, 1}, {0.05f, 0.05f, 0.1f, 1}, "19882"},
                          {{10.7f, 200.2f}, 30, 2.25f, true, {1, 0.85f, 0.2f, 1}, {0, 0, 0, 0.85f}, "PLAY Top"},
                          {{15.5f, 380.45f}, 17, 1.5f, false, {0.4f, 0.8f, 1, 1}, {0.1f, 0.1f, 0.3f, 0.6f}, "SCORE km/h"},
                          {{30.1f, 520.9f}, 60, 3.0f, true, {1, 1, 1, 1}, {0.3f, 0, 0, 1}, "Ag@"}};
    Canvas2D::addPainter([&] {
        for (int i = 0; i < 24; ++i) Canvas2D::drawRect({0, i * 40.0f, 540, 40}, stripes[i % 4]);
        for (const Case& c : cases) {
            TextStyle outlined;
            outlined.size = c.size;
            outlined.bold = c.bold;
            outlined.color = c.color;
            outlined.outline = c.outline;
            outlined.outlineColor = c.outlineColor;
            Canvas2D::drawText(c.at, c.text, outlined);
            TextStyle copy = outlined;
            copy.outline = 0;
            copy.color = c.outlineColor;
            const float o = c.outline;
            const glm::vec2 right(270, 0), offsets[8] = {{-o, 0}, {o, 0}, {0, -o}, {0, o}, {-o, -o}, {o, -o}, {-o, o}, {o, o}};
            for (const glm::vec2& off : offsets) Canvas2D::drawText(c.at + right + off, c.text, copy);
            copy.color = c.color;
            Canvas2D::drawText(c.at + right, c.text, copy);
        }
    });
    const Image img = rendertest::draw();
    int worst = 0, differ = 0, inked = 0;
    for (int y = 0; y < 700; ++y)
        for (int x = 0; x < 270; ++x) {
            const unsigned char *l = pixel(img, x, y), *r = pixel(img, x + 270, y);
            int d = 0;
            for (int k = 0; k < 3; ++k) d = std::max(d, std::abs(l[k] - r[k]));
            worst = std::max(worst, d);
            differ += d > 0;

            // Not the stripe's own colour: text or outline.
            const glm::vec3 bg = glm::vec3(stripes[(y / 40) % 4]) * 255.0f;
            inked += std::abs(l[0] - bg.r) + std::abs(l[1] - bg.g) + std::abs(l[2] - bg.b) > 6.0f;
        }
    EXPECT_LE(worst, 3);
    EXPECT_GT(inked, 8000);
    EXPECT_LT(differ, inked / 5);
}

}  // namespace
