// The painter fills a shape's wholly covered pixels in runs and works distances out only near
// its edges. Those short cuts must paint exactly the bytes of the plain rule: every pixel's
// coverage from its centre's signed distance to the shape, blended over what is there.
#include "engine/ui/UIPainter.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

using namespace engine;

namespace {

uint8_t byteOf(float v) { return static_cast<uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); }

// The plain rule, pixel by pixel over the whole image.
void paintPlain(Texture& img, const glm::vec4& c, const std::function<float(float, float)>& distance) {
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            // Adding 0.5 samples at the pixel's centre. Coverage ramps across one pixel at the
            // edge: a distance of -0.5 or less gives 1, 0 gives 0.5, and 0.5 or more gives 0.
            const float cov = std::clamp(0.5f - distance(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f), 0.0f, 1.0f);
            // An uncovered pixel keeps even the colour stored under alpha 0, which the blend below
            // would turn to black.
            if (cov <= 0.0f) continue;
            uint8_t* p = &img.pixels[(static_cast<size_t>(y) * img.width + x) * 4];
            // Clamped after the product: alpha 1.7 at coverage 0.6 gives 1.02 and counts as 1, but
            // at coverage 0.5 it gives 0.85 and still blends.
            const float a = std::clamp(c.a * cov, 0.0f, 1.0f);
            glm::vec4 out(glm::vec3(c), 1.0f);
            if (a != 1.0f) {
                const glm::vec4 dst = glm::vec4(p[0], p[1], p[2], p[3]) / 255.0f;
                out.a = a + dst.a * (1.0f - a);
                // Source-over on colours not premultiplied: each side is weighted by its alpha,
                // then the sum is divided by the total alpha. Alpha 0.55 over a stored 90 gives
                // 0.55 + 0.353 x 0.45 = 0.709, byte 181. The test for 0 avoids dividing by a zero
                // total.
                out = glm::vec4(out.a > 0.0f ? (glm::vec3(c) * a + glm::vec3(dst) * dst.a * (1.0f - a)) / out.a : glm::vec3(0.0f), out.a);
            }
            p[0] = byteOf(out.r);
            p[1] = byteOf(out.g);
            p[2] = byteOf(out.b);
            p[3] = byteOf(out.a);
        }
}

float boxDistance(float px, float py, float x0, float y0, float x1, float y1, float r) {
    const float cx = (x0 + x1) * 0.5f, cy = (y0 + y1) * 0.5f;
    const float hx = (x1 - x0) * 0.5f, hy = (y1 - y0) * 0.5f;
    // A radius past the shorter half side is cut to it: the pill, 12.7 high, asks for 40 and gets
    // 6.35. The box's corners must come in order, since std::clamp needs an upper bound not below
    // 0.
    r = std::clamp(r, 0.0f, std::min(hx, hy));
    const float qx = std::fabs(px - cx) - (hx - r), qy = std::fabs(py - cy) - (hy - r);
    const float ox = std::max(qx, 0.0f), oy = std::max(qy, 0.0f);
    // Outside the inner box the root gives the distance to it; inside, the root is 0 and the
    // larger, nearer of qx and qy counts. At the centre of the 58 x 43 badge with radius 12 that
    // is -9.5 - 12 = -21.5.
    return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0f) - r;
}

float polygonDistance(float px, float py, const std::vector<glm::vec2>& pts) {
    const glm::vec2 p(px, py);
    float best = 1e30f;
    bool inside = false;
    // j trails i by one and starts at the last point, so the closing edge is included.
    for (size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++) {
        const glm::vec2 a = pts[j], b = pts[i], e = b - a, w = p - a;
        // The nearest point is kept on the segment, and the tiny floor stops a repeated point, an
        // edge of length 0, from dividing by zero.
        const float t = std::clamp(glm::dot(w, e) / std::max(glm::dot(e, e), 1e-9f), 0.0f, 1.0f);
        best = std::min(best, glm::length(w - e * t));
        // Each edge crossed to the right of the point flips the side. The comparison counts a
        // vertex lying on the row for one end only, and it rules out level edges, so b.y - a.y is
        // never 0 here.
        if ((a.y > py) != (b.y > py) && px < a.x + (py - a.y) * (b.x - a.x) / (b.y - a.y)) inside = !inside;
    }
    return inside ? -best : best;
}

// A background of bands: transparent, translucent and opaque, in three colours.
TexturePtr background(int w, int h) {
    TexturePtr img = makeUIImage(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &img->pixels[(static_cast<size_t>(y) * w + x) * 4];
            // Diagonal bands: 0 is clear, 1 has alpha 90, 2 is opaque. The clear ones still carry
            // colour, so any leak of it into a blend changes the bytes.
            const int band = (x / 7 + y / 5) % 3;
            p[0] = static_cast<uint8_t>(40 + band * 90);
            p[1] = static_cast<uint8_t>(200 - band * 60);
            p[2] = static_cast<uint8_t>(x * 3 % 256);
            p[3] = static_cast<uint8_t>(band == 0 ? 0 : band == 1 ? 90 : 255);
        }
    return img;
}

struct BoxCase {
    std::string name;
    float x0, y0, x1, y1, r;
    glm::vec4 c;
};

struct PolygonCase {
    std::string name;
    std::vector<glm::vec2> pts;
    glm::vec4 c;
};

}  // namespace

TEST(UiPainterRuns, RoundedBoxesPaintTheBytesOfThePlainRule) {
    const glm::vec4 orange{0.98f, 0.62f, 0.1f, 1.0f}, glass{0.2f, 0.4f, 0.9f, 0.55f};
    // The last colour has green 1.4, so clamping must follow the blend: at alpha 0.85 over an
    // opaque green of 80 the sum passes 1 and gives 255, where clamping first would give 229.
    const std::vector<BoxCase> cases{
        {"opaque badge", 3.0f, 2.0f, 61.0f, 45.0f, 12.0f, orange},
        {"translucent badge", 3.0f, 2.0f, 61.0f, 45.0f, 12.0f, glass},
        {"square corners at half pixels", 4.5f, 6.5f, 40.5f, 30.5f, 0.0f, orange},
        {"radius past half the height: a pill", 5.3f, 10.2f, 58.7f, 22.9f, 40.0f, orange},
        {"thinner than a pixel", 10.0f, 20.0f, 50.0f, 20.6f, 0.2f, orange},
        {"a sliver one pixel wide", 30.2f, 1.0f, 30.9f, 46.0f, 0.0f, glass},
        {"over the image's edges", -20.0f, -9.0f, 90.0f, 30.0f, 25.0f, orange},
        {"wholly outside", 70.0f, 60.0f, 90.0f, 80.0f, 4.0f, orange},
        {"colour past opaque is opaque", 8.0f, 8.0f, 56.0f, 40.0f, 6.0f, {0.3f, 1.4f, -0.2f, 1.7f}},
    };
    for (const BoxCase& b : cases) {
        SCOPED_TRACE(b.name);
        TexturePtr painted = background(64, 48), plain = background(64, 48);
        UIPainter(*painted).fillRoundedRect(b.x0, b.y0, b.x1, b.y1, b.r, b.c);
        paintPlain(*plain, b.c, [&](float px, float py) { return boxDistance(px, py, b.x0, b.y0, b.x1, b.y1, b.r); });
        EXPECT_EQ(painted->pixels, plain->pixels);
    }
}

TEST(UiPainterRuns, PolygonsPaintTheBytesOfThePlainRule) {
    const glm::vec4 yellow{1.0f, 0.82f, 0.15f, 1.0f}, smoke{0.3f, 0.3f, 0.34f, 0.4f};
    const std::vector<PolygonCase> cases{
        {"the road's trapezoid", {{28, 4}, {36, 4}, {60, 44}, {4, 44}}, yellow},
        {"a concave bolt", {{35, 2}, {14, 26}, {29, 26}, {18, 46}, {50, 20}, {34, 20}, {40, 2}}, yellow},
        {"the bolt, translucent", {{35, 2}, {14, 26}, {29, 26}, {18, 46}, {50, 20}, {34, 20}, {40, 2}}, smoke},
        {"a thin slanted blade", {{2, 1}, {3.2f, 1}, {62, 46}, {60.9f, 46.5f}}, yellow},
        {"crossing itself (even-odd)", {{4, 4}, {60, 44}, {60, 4}, {4, 44}}, smoke},
        {"edges on pixel centres and rows", {{10.5f, 10.5f}, {50.5f, 10.5f}, {50.5f, 30.5f}, {10.5f, 30.5f}}, yellow},
        {"past the image's edges", {{-30, -10}, {90, 20}, {-5, 70}}, yellow},
    };
    for (const PolygonCase& pc : cases) {
        SCOPED_TRACE(pc.name);
        TexturePtr painted = background(64, 48), plain = background(64, 48);
        UIPainter(*painted).fillPolygon(pc.pts, pc.c);
        paintPlain(*plain, pc.c, [&](float px, float py) { return polygonDistance(px, py, pc.pts); });
        EXPECT_EQ(painted->pixels, plain->pixels);
    }
}

// The soft highlight scales each drawn pixel's colour by its row's factor and leaves clear
// pixels and every alpha alone.
TEST(UiPainterRuns, VerticalShadeScalesDrawnPixelsByTheirRow) {
    TexturePtr img = background(64, 48);
    const std::vector<uint8_t> before = img->pixels;
    UIPainter(*img).shadeVertical(1.3f, 0.5f);
    // These columns fall in bands 0, 1, 2, 1, 0 on all three rows, so every row checks clear,
    // translucent and opaque pixels.
    for (int y : {0, 17, 47})
        for (int x : {0, 7, 14, 33, 63}) {
            SCOPED_TRACE("pixel " + std::to_string(x) + "," + std::to_string(y));
            const size_t i = (static_cast<size_t>(y) * 64 + x) * 4;
            // The factor runs from 1.3 on row 0 to 0.5 on the last row, 47. At x = 14 on row 0,
            // green 80 becomes 104 and red 220 would be 286, so it stops at 255.
            const float f = 1.3f + (0.5f - 1.3f) * static_cast<float>(y) / 47.0f;
            EXPECT_EQ(img->pixels[i + 3], before[i + 3]);
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(img->pixels[i + k], before[i + 3] == 0 ? before[i + k] : byteOf(static_cast<float>(before[i + k]) / 255.0f * f));
        }
}
