// The 2-D pass drawn offscreen and read back, byte for byte: what the renderer's shortcuts for
// solid shapes must not change.
#include <gtest/gtest.h>
#include "RenderTestScene.h"
#include "render/DrawnSceneFixture.h"
#include "engine/render/Canvas2D.h"

using namespace engine;
using rendertest::Image;

namespace {

class Canvas2DDrawn : public rendertest::DrawnSceneFixture {};

const unsigned char* pixel(const Image& img, int x, int y) {  // y from the top
    return &img.rgba[(static_cast<size_t>(y) * static_cast<size_t>(img.width) + static_cast<size_t>(x)) * 4];
}

// Opaque stripes of different colours across the whole width, then the same translucent and
// opaque colours on both halves: on the left as solid rectangles (drawn without a texture), on
// the right as a white image tinted by them (the texel, 1, times the colour). Every pixel of
// the left half equals its twin on the right.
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

}  // namespace
