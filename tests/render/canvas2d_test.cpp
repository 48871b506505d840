// The 2-D queue and text layout, without a GL context.
#include <gtest/gtest.h>
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/platform/Screen.h"
#include "engine/render/Canvas2D.h"
#include "engine/render/Fonts.h"
#include <SDL2/SDL_ttf.h>
#include <cstdlib>
#include <cstring>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

using namespace engine;

namespace {

class Canvas2DTest : public ::testing::Test {
protected:
    void SetUp() override {
        Log::setQuiet(true);
        Screen::setSize(540, 960);
        Canvas2D::reset();
    }
    void TearDown() override {
        Canvas2D::reset();
        Engine::reset();
        Screen::setSize(540, 960);
    }
};

// Area covered by the queued triangles.
float queuedArea(size_t from = 0) {
    const auto& v = Canvas2D::vertices();
    float area = 0;
    for (size_t i = from; i + 2 < v.size(); i += 3) {
        const glm::vec2 a = v[i].pos, b = v[i + 1].pos, c = v[i + 2].pos;
        area += std::fabs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)) * 0.5f;
    }
    return area;
}

TEST_F(Canvas2DTest, ReferenceUnitsFitThePortraitFrame) {
    EXPECT_FLOAT_EQ(Canvas2D::referenceScale(), 0.75f);
    EXPECT_EQ(Canvas2D::fromReference({0, 0}), glm::vec2(270, 480));
    EXPECT_EQ(Canvas2D::fromReference({-360, 640}), glm::vec2(0, 0)) << "top-left corner, y up";
    EXPECT_EQ(Canvas2D::toReference({540, 960}), glm::vec2(360, -640));
    const Rect2D r = Canvas2D::referenceRect({0, 0}, {200, 100});
    EXPECT_FLOAT_EQ(r.x, 270 - 75);
    EXPECT_FLOAT_EQ(r.w, 150);
    Screen::setSize(1920, 1080);  // a landscape window: the height decides
    EXPECT_FLOAT_EQ(Canvas2D::referenceScale(), 1080.0f / 1280.0f);
}

TEST_F(Canvas2DTest, ShapesCoverTheirArea) {
    Canvas2D::drawRect({10, 10, 100, 50}, glm::vec4(1));
    EXPECT_NEAR(queuedArea(), 5000.0f, 1e-2f);
    const size_t before = Canvas2D::vertices().size();
    Canvas2D::drawRoundedRect({0, 0, 100, 100}, 20, glm::vec4(1));
    // A square less its four corners outside the quarter circles.
    const float expected = 100 * 100 - (4 - 3.14159f) * 20 * 20;
    EXPECT_NEAR(queuedArea(before), expected, 0.01f * expected);
    Canvas2D::drawRect({0, 0, 0, 10}, glm::vec4(1));         // empty
    Canvas2D::drawRect({0, 0, 10, 10}, glm::vec4(1, 1, 1, 0));  // invisible
    EXPECT_EQ(Canvas2D::commandCount(), 4u);
    EXPECT_EQ(Canvas2D::batches().size(), 1u) << "solid shapes share the atlas: one run";
}

// The 2-D pass shades each triangle in one colour (not interpolated): no shape may give the
// corners of a triangle different colours.
TEST_F(Canvas2DTest, EveryTriangleHasOneColour) {
    auto tex = Texture::fromPixels(2, 2, std::vector<uint8_t>(16, 255));
    const glm::vec4 colours[] = {{1, 0, 0, 1}, {0, 1, 0, 0.5f}, {0.2f, 0.3f, 0.9f, 1}, {1, 1, 0, 0.7f}};
    Canvas2D::drawRect({0, 0, 50, 20}, colours[0]);
    Canvas2D::drawRoundedRect({0, 30, 100, 60}, 15, colours[1]);
    Canvas2D::drawRoundedFrame({0, 100, 100, 60}, 15, 4, colours[2]);
    Canvas2D::drawImage({0, 200, 80, 80}, tex, colours[3], Fill{Fill::Method::Radial360, 0.6f, false});
    Canvas2D::drawImage({100, 200, 80, 80}, tex, colours[0], Fill{Fill::Method::Horizontal, 0.3f, true});
    TextStyle style;
    style.outline = 2;
    style.shadowOffset = {2, 2};
    style.color = colours[2];
    Canvas2D::drawText({0, 300}, "Ag 8", style);
    const auto& v = Canvas2D::vertices();
    ASSERT_EQ(v.size() % 3, 0u);
    ASSERT_GT(v.size(), 100u);
    for (size_t i = 0; i < v.size(); i += 3) {
        EXPECT_EQ(v[i].color, v[i + 1].color) << "triangle " << i / 3;
        EXPECT_EQ(v[i].color, v[i + 2].color) << "triangle " << i / 3;
    }
}

TEST_F(Canvas2DTest, FilledImagesCoverTheirFillAmount) {
    auto tex = Texture::fromPixels(2, 2, std::vector<uint8_t>(16, 255));
    const Rect2D r{0, 0, 200, 100}, square{0, 0, 100, 100};
    struct Case {
        Fill::Method method;
        float amount;
        bool invert;
    };
    // Radial fills go by angle, so their area is proportional only at eighths of a turn on a square.
    const Case cases[] = {{Fill::Method::Horizontal, 0.25f, false}, {Fill::Method::Horizontal, 0.6f, true},
                          {Fill::Method::Vertical, 0.3f, false},    {Fill::Method::Radial360, 0.125f, false},
                          {Fill::Method::Radial360, 0.375f, true},  {Fill::Method::Radial360, 0.875f, false},
                          {Fill::Method::Radial360, 1.0f, false}};
    for (const Case& c : cases) {
        Canvas2D::clear();
        const Rect2D& target = c.method == Fill::Method::Radial360 ? square : r;
        Canvas2D::drawImage(target, tex, glm::vec4(1), Fill{c.method, c.amount, c.invert});
        EXPECT_NEAR(queuedArea(), target.w * target.h * c.amount, 20.0f) << static_cast<int>(c.method) << " " << c.amount;
    }
    // A radial fill from the top, clockwise: an eighth covers the top edge right of the centre.
    Canvas2D::clear();
    Canvas2D::drawImage(square, tex, glm::vec4(1), Fill{Fill::Method::Radial360, 0.125f, false});
    for (const auto& v : Canvas2D::vertices()) {
        EXPECT_GE(v.pos.x, 50.0f - 1e-3f);
        EXPECT_LE(v.pos.y, 50.0f + 1e-3f);
    }
    // Where the fills sit: a horizontal fill from the left, inverted from the right; a vertical
    // one from the bottom; texture coordinates follow the positions.
    Canvas2D::clear();
    Canvas2D::drawImage(r, tex, glm::vec4(1), Fill{Fill::Method::Horizontal, 0.5f, true});
    for (const auto& v : Canvas2D::vertices()) {
        EXPECT_GE(v.pos.x, 100.0f);
        EXPECT_NEAR(v.uv.x, v.pos.x / 200.0f, 1e-5f);
    }
    Canvas2D::clear();
    Canvas2D::drawImage(r, tex, glm::vec4(1), Fill{Fill::Method::Vertical, 0.5f, false});
    for (const auto& v : Canvas2D::vertices()) EXPECT_GE(v.pos.y, 50.0f);
    Canvas2D::clear();
    Canvas2D::drawImage(r, tex, glm::vec4(1), Fill{Fill::Method::Radial360, 0.0f, false});
    EXPECT_TRUE(Canvas2D::vertices().empty());
}

TEST_F(Canvas2DTest, RunsSplitByTextureAndClip) {
    auto a = Texture::fromPixels(1, 1, {255, 0, 0, 255});
    Canvas2D::drawRect({0, 0, 10, 10}, glm::vec4(1));
    Canvas2D::drawImage({0, 0, 10, 10}, a);
    Canvas2D::drawImage({20, 0, 10, 10}, a);
    Canvas2D::pushClip({0, 0, 50, 50});
    Canvas2D::pushClip({25, 25, 100, 100});
    Canvas2D::drawRect({0, 0, 100, 100}, glm::vec4(1));
    Canvas2D::popClip();
    Canvas2D::popClip();
    Canvas2D::drawRect({0, 0, 10, 10}, glm::vec4(1));
    const auto& b = Canvas2D::batches();
    ASSERT_EQ(b.size(), 4u);
    EXPECT_EQ(b[1].texture, a);
    EXPECT_EQ(b[1].vertexCount, 12u) << "two images of one texture in one run";
    ASSERT_TRUE(b[2].clipped);
    EXPECT_FLOAT_EQ(b[2].clip.x, 25);
    EXPECT_FLOAT_EQ(b[2].clip.w, 25) << "nested clips intersect";
    EXPECT_FALSE(b[3].clipped);
    Canvas2D::popClip();  // unbalanced: logged, harmless
    EXPECT_EQ(Canvas2D::batches().size(), 4u);
}

// Solid shapes run apart from text and images (and those at full alpha apart from translucent
// ones), and every vertex of their runs samples only white texels of the atlas (all four that
// linear filtering reads): the renderer may draw them without the texture and get the same
// colour.
TEST_F(Canvas2DTest, SolidShapesRunApartAndSampleOnlyWhiteTexels) {
    auto tex = Texture::fromPixels(1, 1, {255, 0, 0, 255});
    Canvas2D::drawRect({0, 0, 10, 10}, glm::vec4(1, 0, 0, 0.5f));
    Canvas2D::drawRoundedRect({0, 20, 100, 40}, 12, glm::vec4(0, 1, 0, 1));
    Canvas2D::drawRoundedFrame({0, 20, 100, 40}, 12, 3, glm::vec4(1));
    Canvas2D::drawImage({0, 70, 30, 30}, nullptr, glm::vec4(0.2f, 0.4f, 0.6f, 0.8f));  // no image: a tinted rectangle
    Canvas2D::drawText({0, 100}, "Go", TextStyle());
    Canvas2D::drawImage({0, 150, 30, 30}, tex);
    Canvas2D::drawRect({0, 200, 10, 10}, glm::vec4(1));
    const bool text = Fonts::available();
    struct Run {
        bool plain, opaque, atlas;
    };
    // The translucent rectangle; the panel and its rim at full alpha; the tinted rectangle;
    // the text; the image; the white rectangle.
    std::vector<Run> expected = {{true, false, true},  {true, true, true},    {true, false, true},
                                 {false, false, true}, {false, false, false}, {true, true, true}};
    if (!text) expected.erase(expected.begin() + 3);
    const auto& b = Canvas2D::batches();
    ASSERT_EQ(b.size(), expected.size());
    const TexturePtr& atlas = Fonts::atlas();
    const int n = atlas->width;
    for (size_t i = 0; i < b.size(); ++i) {
        SCOPED_TRACE(::testing::Message() << "run " << i);
        EXPECT_EQ(b[i].plain, expected[i].plain);
        EXPECT_EQ(b[i].opaque, expected[i].opaque);
        EXPECT_EQ(b[i].texture == nullptr, expected[i].atlas);
        if (!b[i].plain) continue;
        for (size_t v = b[i].firstVertex; v < b[i].firstVertex + b[i].vertexCount; ++v) {
            const glm::vec2 t = Canvas2D::vertices()[v].uv * static_cast<float>(n) - 0.5f;
            const int x0 = static_cast<int>(std::floor(t.x)), y0 = static_cast<int>(std::floor(t.y));
            for (int y = y0; y <= y0 + 1; ++y)
                for (int x = x0; x <= x0 + 1; ++x) {
                    ASSERT_TRUE(x >= 0 && y >= 0 && x < n && y < n) << "vertex " << v;
                    EXPECT_EQ(atlas->pixels[static_cast<size_t>(y) * n + x], 255) << "vertex " << v << " texel " << x << "," << y;
                }
        }
    }
}

TEST_F(Canvas2DTest, PaintersRunInOrderAndTheQueueStartsEmptyEachFrame) {
    std::vector<int> order;
    const int late = Canvas2D::addPainter([&] { order.push_back(2); }, 10);
    Canvas2D::addPainter([&] { order.push_back(1); Canvas2D::drawRect({0, 0, 5, 5}, glm::vec4(1)); }, 0);
    Canvas2D::addPainter([&] { throw std::runtime_error("bad widget"); }, 5);
    Canvas2D::paint();
    EXPECT_EQ(order, (std::vector<int>{1, 2})) << "a painter that throws is logged and skipped";
    EXPECT_EQ(Canvas2D::commandCount(), 1u);
    Engine::runFrame(1.0 / 30);  // a new frame: last frame's queue is gone
    Canvas2D::removePainter(late);
    order.clear();
    Canvas2D::paint();
    EXPECT_EQ(order, (std::vector<int>{1}));
    EXPECT_EQ(Canvas2D::commandCount(), 1u);
}

TEST_F(Canvas2DTest, TextMeasuresAlignsAndDrawsInTheAtlas) {
    if (!Fonts::available()) GTEST_SKIP() << "DejaVu Sans is not installed (fonts-dejavu-core)";
    const glm::vec2 one = Canvas2D::measureText("8", 32);
    const glm::vec2 three = Canvas2D::measureText("888", 32);
    EXPECT_GT(one.x, 10.0f);
    EXPECT_NEAR(three.x, 3 * one.x, 0.5f) << "digits share one advance";
    EXPECT_GT(Canvas2D::measureText("888", 32, true).x, three.x) << "bold is wider";
    const glm::vec2 two = Canvas2D::measureText("88\n8", 32);
    EXPECT_NEAR(two.x, 2 * one.x, 0.5f);
    EXPECT_NEAR(two.y, 2 * one.y, 0.5f);
    EXPECT_EQ(Canvas2D::measureText("", 32), glm::vec2(0.0f));

    // Aligned at the centre, the glyphs straddle the anchor.
    TextStyle centre;
    centre.align = TextStyle::Align::Center;
    centre.valign = TextStyle::VAlign::Middle;
    Canvas2D::drawText({270, 480}, "SCORE 1200", centre);
    float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
    for (const auto& v : Canvas2D::vertices()) {
        minX = std::min(minX, v.pos.x);
        maxX = std::max(maxX, v.pos.x);
        minY = std::min(minY, v.pos.y);
        maxY = std::max(maxY, v.pos.y);
        EXPECT_GE(v.uv.x, 0.0f);
        EXPECT_LE(v.uv.x, 1.0f);
    }
    EXPECT_NEAR((minX + maxX) * 0.5f, 270.0f, 3.0f);
    EXPECT_NEAR((minY + maxY) * 0.5f, 480.0f, 3.0f);
    EXPECT_EQ(Canvas2D::vertices().size(), 9u * 6u) << "one quad per visible glyph (the space has none)";

    // Under the text a shadow, then an outline: an image a glyph, composited from its eight
    // copies, in the outline's colour at full alpha; fading text (its alpha changes from frame
    // to frame) draws the eight copies.
    Canvas2D::clear();
    TextStyle fx;
    fx.outline = 2;
    fx.outlineColor = glm::vec4(0.1f, 0.2f, 0.3f, 0.85f);
    fx.shadowOffset = {2, 2};
    Canvas2D::drawText({0, 0}, "ab", fx);
    ASSERT_EQ(Canvas2D::vertices().size(), 3u * 2u * 6u);
    EXPECT_EQ(Canvas2D::vertices()[12].color, glm::vec4(0.1f, 0.2f, 0.3f, 1.0f));
    EXPECT_EQ(Canvas2D::vertices().back().color, fx.color) << "the text itself comes last, on top";
    Canvas2D::clear();
    fx.color.a = 0.5f;
    Canvas2D::drawText({0, 0}, "ab", fx);
    ASSERT_EQ(Canvas2D::vertices().size(), 10u * 2u * 6u);
    EXPECT_FLOAT_EQ(Canvas2D::vertices()[12].color.a, 0.85f * 0.5f);

    // Bytes that are not UTF-8 draw as replacement glyphs, never crash.
    Canvas2D::clear();
    Canvas2D::drawText({0, 0}, std::string("a\xff\xc3", 3), TextStyle());
    EXPECT_FALSE(Canvas2D::vertices().empty());
}

// A glyph keeps only the part of its bitmap that it covers, in the same place: every texel of
// the whole bitmap (as SDL2_ttf renders it, a line high) shows at the same pixel from the pen,
// and nothing outside the kept part is covered.
TEST_F(Canvas2DTest, GlyphsKeepEveryCoveredTexelOfTheirBitmapInPlace) {
    if (!Fonts::available()) GTEST_SKIP() << "DejaVu Sans is not installed (fonts-dejavu-core)";
    struct Case {
        uint32_t cp;
        int size;
        bool bold;
    };
    const Case cases[] = {{'A', 32, false}, {'g', 48, false}, {'.', 40, true}, {'-', 24, false}, {'8', 96, true},
                          {0xC9, 64, true} /* E with an accent above */, {'j', 20, false}, {0xFFFD, 32, true}};
    const TexturePtr& atlas = Fonts::atlas();
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "U+" << std::hex << c.cp << std::dec << " size " << c.size);
        const Fonts::Glyph* g = Fonts::glyph(c.cp, c.size, c.bold);
        ASSERT_NE(g, nullptr);
        ASSERT_GT(g->width, 0);
        TTF_Font* f = TTF_OpenFont((c.bold ? Fonts::BOLD_PATH : Fonts::REGULAR_PATH).c_str(), c.size);
        ASSERT_NE(f, nullptr);
        int minx = 0, maxx = 0, miny = 0, maxy = 0, adv = 0;
        ASSERT_EQ(TTF_GlyphMetrics32(f, c.cp, &minx, &maxx, &miny, &maxy, &adv), 0);
        SDL_Surface* raw = TTF_RenderGlyph32_Blended(f, c.cp, SDL_Color{255, 255, 255, 255});
        ASSERT_NE(raw, nullptr);
        SDL_Surface* full = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_ABGR8888, 0);
        SDL_FreeSurface(raw);
        TTF_CloseFont(f);
        ASSERT_NE(full, nullptr);
        EXPECT_LT(g->width * g->height, full->w * full->h) << "the empty rows of the line are left out";
        const int ax = static_cast<int>(std::lround(g->uv0.x * Fonts::ATLAS_SIZE));
        const int ay = static_cast<int>(std::lround(g->uv0.y * Fonts::ATLAS_SIZE));
        EXPECT_EQ(static_cast<int>(std::lround(g->uv1.x * Fonts::ATLAS_SIZE)) - ax, g->width) << "one texel a pixel";
        EXPECT_EQ(static_cast<int>(std::lround(g->uv1.y * Fonts::ATLAS_SIZE)) - ay, g->height);
        // The whole bitmap's left edge sits at min(0, minx) from the pen, its top at the line's top.
        const int fullLeft = std::min(0, minx);
        int wrong = 0, covered = 0;
        SDL_LockSurface(full);
        for (int y = 0; y < full->h; ++y)
            for (int x = 0; x < full->w; ++x) {
                const uint8_t want = static_cast<const uint8_t*>(full->pixels)[y * full->pitch + x * 4 + 3];
                const int kx = fullLeft + x - g->xOffset, ky = y - g->yOffset;  // in the kept part
                const bool inside = kx >= 0 && ky >= 0 && kx < g->width && ky < g->height;
                const uint8_t got = inside ? atlas->pixels[static_cast<size_t>(ay + ky) * Fonts::ATLAS_SIZE + static_cast<size_t>(ax + kx)] : 0;
                wrong += got != want ? 1 : 0;
                covered += want ? 1 : 0;
            }
        SDL_UnlockSurface(full);
        SDL_FreeSurface(full);
        EXPECT_GT(covered, 0);
        EXPECT_EQ(wrong, 0);
        // The kept part is tight: its first and last rows and columns are covered somewhere.
        auto texel = [&](int x, int y) { return atlas->pixels[static_cast<size_t>(ay + y) * Fonts::ATLAS_SIZE + static_cast<size_t>(ax + x)]; };
        bool top = false, bottom = false, left = false, right = false;
        for (int x = 0; x < g->width; ++x) top |= texel(x, 0) != 0, bottom |= texel(x, g->height - 1) != 0;
        for (int y = 0; y < g->height; ++y) left |= texel(0, y) != 0, right |= texel(g->width - 1, y) != 0;
        EXPECT_TRUE(top && bottom && left && right);
    }
}

// A glyph's outline image holds, at every texel, what the eight shifted copies of the glyph let
// through when blended one over the other at the outline's alpha: 1 − the product of
// (1 − alpha × coverage) over the copies. Shifts on each side differ (a text at a fraction of a
// pixel), alphas away from 1.
TEST_F(Canvas2DTest, AnOutlineImageCompositesTheGlyphsEightShiftedCopies) {
    if (!Fonts::available()) GTEST_SKIP() << "DejaVu Sans is not installed (fonts-dejavu-core)";
    struct Case {
        uint32_t cp;
        int size;
        bool bold;
        Fonts::OutlineShifts shifts;
        uint8_t alpha;
    };
    const Case cases[] = {{'A', 32, false, {-2, 2, -2, 2}, 255},
                          {'8', 40, true, {-1, 2, -2, 1}, 217},
                          {'g', 20, false, {-1, 1, 0, 1}, 128},
                          {'W', 24, true, {-3, 3, -3, 3}, 64}};
    const TexturePtr& atlas = Fonts::atlas();
    const int n = Fonts::ATLAS_SIZE;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "U+" << std::hex << c.cp << std::dec << " size " << c.size);
        const Fonts::Glyph* o = Fonts::outlineGlyph(c.cp, c.size, c.bold, c.shifts, c.alpha);
        const Fonts::Glyph* g = Fonts::glyph(c.cp, c.size, c.bold);
        ASSERT_TRUE(o && g);
        EXPECT_EQ(o->xOffset, g->xOffset + c.shifts.left);
        EXPECT_EQ(o->yOffset, g->yOffset + c.shifts.up);
        ASSERT_EQ(o->width, g->width + c.shifts.right - c.shifts.left);
        ASSERT_EQ(o->height, g->height + c.shifts.down - c.shifts.up);
        EXPECT_EQ(o->advance, g->advance);
        const auto texel = [&](const Fonts::Glyph* q, int x, int y) -> int {
            if (x < 0 || y < 0 || x >= q->width || y >= q->height) return 0;
            const int ax = static_cast<int>(std::lround(q->uv0.x * n)) + x, ay = static_cast<int>(std::lround(q->uv0.y * n)) + y;
            return atlas->pixels[static_cast<size_t>(ay) * n + static_cast<size_t>(ax)];
        };
        const int xs[3] = {c.shifts.left, 0, c.shifts.right}, ys[3] = {c.shifts.up, 0, c.shifts.down};
        int wrong = 0, covered = 0;
        for (int y = 0; y < o->height; ++y)
            for (int x = 0; x < o->width; ++x) {
                double through = 1.0;
                for (int j = 0; j < 3; ++j)
                    for (int i = 0; i < 3; ++i)
                        if (i != 1 || j != 1)  // the pixel (x, y) of the image is pixel (x + left − shift) of the copy
                            through *= 1.0 - c.alpha / 255.0 * texel(g, x + c.shifts.left - xs[i], y + c.shifts.up - ys[j]) / 255.0;
                const int want = static_cast<int>(std::lround((1.0 - through) * 255.0));
                wrong += std::abs(texel(o, x, y) - want) > 1;  // float against double
                covered += texel(o, x, y) > 0;
            }
        EXPECT_EQ(wrong, 0);
        EXPECT_GT(covered, o->width * o->height / 4);
    }
    Fonts::OutlineShifts wide{-(Fonts::MAX_OUTLINE_SHIFT + 1), 1, -1, 1};
    EXPECT_EQ(Fonts::outlineGlyph('A', 32, false, wide, 255), nullptr) << "too wide for an image";
}

// Every size of a face is drawn from one open font, switched to the size asked for: a size
// measures, kerns and draws as a font opened at that size alone, whatever size came before,
// and a dozen sizes cost the heap no more than their glyphs.
TEST_F(Canvas2DTest, EverySizeOfAFaceMeasuresAsItsOwnFontFromOneOpenFont) {
    if (!Fonts::available()) GTEST_SKIP() << "DejaVu Sans is not installed (fonts-dejavu-core)";
    struct Case {
        int size;
        bool bold;
    };
    // Back and forth between sizes and weights, so each is asked for after another.
    const Case cases[] = {{17, true}, {59, true}, {23, false}, {143, true}, {17, true}, {40, false}, {59, true}, {23, false}};
    const char* pairs[] = {"AV", "To", "Wa", "LT", "P."};
    int kerned = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "size " << c.size << (c.bold ? " bold" : ""));
        TTF_Font* own = TTF_OpenFont((c.bold ? Fonts::BOLD_PATH : Fonts::REGULAR_PATH).c_str(), c.size);
        ASSERT_NE(own, nullptr);
        EXPECT_EQ(Fonts::lineHeight(c.size, c.bold), TTF_FontHeight(own));
        EXPECT_EQ(Fonts::ascent(c.size, c.bold), TTF_FontAscent(own));
        for (const char* p : pairs) {
            const int want = TTF_GetFontKerningSizeGlyphs32(own, static_cast<uint8_t>(p[0]), static_cast<uint8_t>(p[1]));
            EXPECT_EQ(Fonts::kerning(static_cast<uint8_t>(p[0]), static_cast<uint8_t>(p[1]), c.size, c.bold), want) << p;
            kerned += want != 0 ? 1 : 0;
        }
        // A glyph made now, after the other sizes, has this size's advance and bitmap size.
        const uint32_t cp = static_cast<uint32_t>('a' + (&c - cases));
        int minx = 0, maxx = 0, miny = 0, maxy = 0, adv = 0;
        ASSERT_EQ(TTF_GlyphMetrics32(own, cp, &minx, &maxx, &miny, &maxy, &adv), 0);
        const Fonts::Glyph* g = Fonts::glyph(cp, c.size, c.bold);
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->advance, adv);
        EXPECT_NEAR(g->width, maxx - minx, 2);
        TTF_CloseFont(own);
    }
    EXPECT_GT(kerned, 10) << "pairs that DejaVu kerns";
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
    // Twenty-four more sizes: an open font per size held about 190 KB each with its caches.
    auto heapInUse = [] {
        const struct mallinfo2 mi = mallinfo2();
        return static_cast<long>(mi.uordblks + mi.hblkhd);
    };
    const long before = heapInUse();
    for (int size = 64; size < 88; ++size)
        for (uint32_t cp : {'W', '8'}) ASSERT_NE(Fonts::glyph(cp, size, true), nullptr);
    EXPECT_LT(heapInUse() - before, 700 * 1024) << "the sizes share one open font";
#endif
}

// The glyph atlas holds only the rows down to its lowest glyph; the room past them is not
// resident until glyphs reach it, and the rows past the pixels are clear. Only such an alpha
// texture may hold fewer rows than it is high.
TEST_F(Canvas2DTest, TheGlyphAtlasHoldsOnlyTheRowsItsGlyphsReach) {
    if (!Fonts::available()) GTEST_SKIP() << "DejaVu Sans is not installed (fonts-dejavu-core)";
    std::vector<uint8_t>().swap(Fonts::atlas()->pixels);  // its room made again below
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
    // Written memory freed inside the heap, where the atlas's room then comes from: resident
    // unless given back.
    mallopt(M_MMAP_THRESHOLD, 8 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
    char* used = static_cast<char*>(std::malloc(3 * 1024 * 1024));
    char* after = static_cast<char*>(std::malloc(256 * 1024));  // so the freed block is not the heap's top
    std::memset(used, 1, 3 * 1024 * 1024);
    volatile int written = 0;  // read back, so the writes are not left out
    for (size_t i = 0; i < 3u * 1024 * 1024; i += 4096) written = written + used[i];
    std::free(used);
#endif
    Fonts::shutdown();  // a fresh atlas, its room reserved again
    const TexturePtr& atlas = Fonts::atlas();
    const size_t n = Fonts::ATLAS_SIZE;
    ASSERT_TRUE(atlas->complete());
    EXPECT_EQ(atlas->rowsHeld(), 4) << "the white square alone";
    EXPECT_GE(atlas->pixels.capacity(), n * n);
    const Fonts::Glyph* g = Fonts::glyph('W', 48, true);
    ASSERT_NE(g, nullptr);
    const int bottom = static_cast<int>(std::lround(g->uv1.y * static_cast<float>(n)));
    EXPECT_EQ(atlas->rowsHeld(), bottom) << "down to the glyph's last row";
    EXPECT_LT(atlas->rowsHeld(), 100);
#if defined(__linux__)
    // Resident pages of the room past the rows held: none, or a page the last row shares.
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t from = (reinterpret_cast<uintptr_t>(atlas->pixels.data() + atlas->pixels.size()) + page - 1) / page * page;
    const uintptr_t to = reinterpret_cast<uintptr_t>(atlas->pixels.data() + n * n) / page * page;
    std::vector<unsigned char> resident((to - from) / page);
    ASSERT_EQ(mincore(reinterpret_cast<void*>(from), to - from, resident.data()), 0);
    size_t count = 0;
    for (unsigned char r : resident) count += r & 1;
    EXPECT_LE(count * page, 16 * 1024u) << "of " << (to - from) / 1024 << " KB of room";
#endif
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
    std::free(after);
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    mallopt(M_TRIM_THRESHOLD, 128 * 1024);
#endif
    // What may hold fewer rows: an alpha texture marked so, a whole number of rows.
    Texture t;
    t.width = 8;
    t.height = 8;
    t.format = Texture::Format::Alpha8;
    t.pixels.assign(8 * 3, 255);
    EXPECT_FALSE(t.complete()) << "not marked";
    t.rowsPastPixelsClear = true;
    EXPECT_TRUE(t.complete());
    EXPECT_EQ(t.rowsHeld(), 3);
    t.pixels.push_back(0);
    EXPECT_FALSE(t.complete()) << "a row in part";
    t.format = Texture::Format::RGBA8;
    t.pixels.assign(8 * 4 * 3, 255);
    EXPECT_FALSE(t.complete()) << "colour textures hold every row";
}

TEST_F(Canvas2DTest, Utf8Decoding) {
    struct Case {
        std::string text;
        std::vector<uint32_t> cps;
    };
    const Case cases[] = {{"A", {'A'}},
                          {"\xc3\xa9", {0xE9}},
                          {"\xe2\x82\xac!", {0x20AC, '!'}},
                          {"\xf0\x9f\x9a\x97", {0x1F697}},
                          {"\xc3", {0xFFFD}},
                          {"\x80x", {0xFFFD, 'x'}},
                          {"\xe2\x28\xa1", {0xFFFD, '(', 0xFFFD}}};
    for (const Case& c : cases) {
        std::vector<uint32_t> got;
        for (size_t i = 0; i < c.text.size();) got.push_back(decodeUtf8(c.text, i));
        EXPECT_EQ(got, c.cps) << c.text;
    }
}

}  // namespace

TEST_F(Canvas2DTest, AnOpaqueImageOverTheWholeScreenHidesWhatWasDrawnBefore) {
    auto opaque = Texture::fromPixels(2, 2, std::vector<uint8_t>(16, 255));
    opaque->opaque = true;  // as found at its upload
    opaque->gpuDirty = false;
    auto seeThrough = Texture::fromPixels(2, 2, std::vector<uint8_t>(16, 255));
    seeThrough->opaque = false;
    seeThrough->gpuDirty = false;
    auto changed = Texture::fromPixels(2, 2, std::vector<uint8_t>(16, 255));
    changed->opaque = true;
    changed->gpuDirty = true;  // repainted since: its opacity is not known
    const Rect2D screen{-10, -20, 560, 1000};
    struct Case {
        const char* what;
        Rect2D rect;
        TexturePtr texture;
        glm::vec4 color;
        Rect2D uv;
        bool clipped, covers;
    } cases[] = {
        {"opaque, full alpha, over everything", screen, opaque, glm::vec4(0.5f, 1, 1, 1), {0, 0, 1, 1}, false, true},
        {"exactly the screen", {0, 0, 540, 960}, opaque, glm::vec4(1), {0.2f, 0.2f, 0.5f, 0.5f}, false, true},
        {"a pixel short", {1, 0, 539, 960}, opaque, glm::vec4(1), {0, 0, 1, 1}, false, false},
        {"a little translucent", screen, opaque, glm::vec4(1, 1, 1, 0.99f), {0, 0, 1, 1}, false, false},
        {"an image with see-through pixels", screen, seeThrough, glm::vec4(1), {0, 0, 1, 1}, false, false},
        {"an image changed since its upload", screen, changed, glm::vec4(1), {0, 0, 1, 1}, false, false},
        {"no image (a plain rectangle)", screen, nullptr, glm::vec4(1), {0, 0, 1, 1}, false, false},
        {"sampling past the image's edge", screen, opaque, glm::vec4(1), {-0.1f, 0, 1, 1}, false, false},
        {"clipped", screen, opaque, glm::vec4(1), {0, 0, 1, 1}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Canvas2D::clear();
        Canvas2D::drawRect({10, 10, 50, 50}, glm::vec4(1, 0, 0, 1));  // something before
        const size_t first = Canvas2D::vertices().size();
        if (c.clipped) Canvas2D::pushClip({0, 0, 540, 960});
        Canvas2D::drawImage(c.rect, c.texture, c.color, Fill(), c.uv);
        if (c.clipped) Canvas2D::popClip();
        Canvas2D::drawRect({20, 20, 50, 50}, glm::vec4(0, 1, 0, 0.5f));  // something after
        EXPECT_EQ(Canvas2D::coverVertex(), c.covers ? first : Canvas2D::NO_COVER);
    }
    // The last of two covers counts; a new frame starts without one.
    Canvas2D::clear();
    Canvas2D::drawImage(screen, opaque);
    const size_t second = Canvas2D::vertices().size();
    Canvas2D::drawImage(screen, opaque);
    EXPECT_EQ(Canvas2D::coverVertex(), second);
    Canvas2D::clear();
    EXPECT_EQ(Canvas2D::coverVertex(), Canvas2D::NO_COVER);
}
