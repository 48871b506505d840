#include "engine/ui/UIPainter.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace engine {

namespace {
uint8_t toByte(float v) { return static_cast<uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); }
float coverageOf(float signedDistance) { return std::clamp(0.5f - signedDistance, 0.0f, 1.0f); }
}  // namespace

TexturePtr makeUIImage(int width, int height) {
    width = std::max(1, width);
    height = std::max(1, height);
    return Texture::fromPixels(width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 4, 0));
}

namespace {
// The pixel helpers are inline here: the shapes call them for every pixel they cover.
inline glm::vec4 readPixel(const Texture& img, int x, int y) {
    if (x < 0 || y < 0 || x >= img.width || y >= img.height) return glm::vec4(0);
    const size_t i = (static_cast<size_t>(y) * img.width + x) * 4;
    if (i + 3 >= img.pixels.size()) return glm::vec4(0);
    const uint8_t* p = &img.pixels[i];
    return glm::vec4(p[0], p[1], p[2], p[3]) / 255.0f;
}
}  // namespace

glm::vec4 imagePixel(const Texture& img, int x, int y) { return readPixel(img, x, y); }

inline glm::vec4 UIPainter::pixel(int x, int y) const { return readPixel(m_img, x, y); }

inline void UIPainter::setPixel(int x, int y, const glm::vec4& c) {
    if (x < 0 || y < 0 || x >= m_img.width || y >= m_img.height) return;
    const size_t i = (static_cast<size_t>(y) * m_img.width + x) * 4;
    if (i + 3 >= m_img.pixels.size()) return;
    uint8_t* p = &m_img.pixels[i];
    p[0] = toByte(c.r);
    p[1] = toByte(c.g);
    p[2] = toByte(c.b);
    p[3] = toByte(c.a);
    m_img.gpuDirty = true;
}

inline void UIPainter::blendPixel(int x, int y, const glm::vec4& c, float coverage) {
    if (coverage <= 0.0f) return;
    const float a = std::clamp(c.a * coverage, 0.0f, 1.0f);
    if (a == 1.0f) {  // covers what is there: the blend below gives the colour itself
        setPixel(x, y, glm::vec4(glm::vec3(c), 1.0f));
        return;
    }
    const glm::vec4 dst = pixel(x, y);
    const float outA = a + dst.a * (1.0f - a);
    glm::vec3 rgb(0.0f);
    if (outA > 0.0f) rgb = (glm::vec3(c) * a + glm::vec3(dst) * dst.a * (1.0f - a)) / outA;
    setPixel(x, y, glm::vec4(rgb, outA));
}

// A pixel wholly covered by an opaque colour takes the colour's own bytes: what the blend would
// give, without reading the pixel (most of a shape's pixels are such).
struct UIPainter::Fill {
    glm::vec4 colour;
    bool solid = false;  // opaque, and the image is a whole RGBA image
    uint8_t bytes[4] = {};
    Fill(const glm::vec4& c, const Texture& img)
        : colour(c),
          solid(std::clamp(c.a, 0.0f, 1.0f) == 1.0f && img.pixels.size() >= static_cast<size_t>(img.width) * img.height * 4),
          bytes{toByte(c.r), toByte(c.g), toByte(c.b), 255} {}
};

inline void UIPainter::cover(int x, int y, const Fill& f, float coverage) {
    if (coverage <= 0.0f) return;
    if (coverage == 1.0f && f.solid) {
        uint8_t* p = &m_img.pixels[(static_cast<size_t>(y) * m_img.width + x) * 4];
        p[0] = f.bytes[0];
        p[1] = f.bytes[1];
        p[2] = f.bytes[2];
        p[3] = f.bytes[3];
        m_img.gpuDirty = true;
        return;
    }
    blendPixel(x, y, f.colour, coverage);
}

// The image's pixels a shape within these bounds can touch, with a pixel's margin for its soft rim.
UIPainter::PixelBox UIPainter::pixelsAround(float x0, float y0, float x1, float y1) const {
    return {std::max(0, static_cast<int>(std::floor(x0)) - 1), std::max(0, static_cast<int>(std::floor(y0)) - 1),
            std::min(width() - 1, static_cast<int>(std::ceil(x1)) + 1), std::min(height() - 1, static_cast<int>(std::ceil(y1)) + 1)};
}

template <class Dist>
void UIPainter::fillByDistance(float x0, float y0, float x1, float y1, const glm::vec4& c, Dist d) {
    const PixelBox b = pixelsAround(x0, y0, x1, y1);
    const int ix0 = b.x0, iy0 = b.y0, ix1 = b.x1, iy1 = b.y1;
    const Fill f(c, m_img);
    for (int y = iy0; y <= iy1; ++y)
        for (int x = ix0; x <= ix1; ++x)
            cover(x, y, f, coverageOf(d(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f)));
}

// As fillByDistance, for a shape whose distance along a row never falls away from some middle
// point (a rounded box): from each end of a row the pixels are worked out inwards until one is
// wholly covered, and every pixel between the two found is then wholly covered too.
template <class Dist>
void UIPainter::fillByRowDistance(float x0, float y0, float x1, float y1, const glm::vec4& c, Dist d) {
    const PixelBox b = pixelsAround(x0, y0, x1, y1);
    const int ix0 = b.x0, iy0 = b.y0, ix1 = b.x1, iy1 = b.y1;
    const Fill f(c, m_img);
    for (int y = iy0; y <= iy1; ++y) {
        const float py = static_cast<float>(y) + 0.5f;
        int left = ix0;
        for (; left <= ix1; ++left) {
            const float cov = coverageOf(d(static_cast<float>(left) + 0.5f, py));
            cover(left, y, f, cov);
            if (cov == 1.0f) break;
        }
        if (left > ix1) continue;  // no pixel of the row wholly covered: each was worked out
        int right = ix1;
        for (; right > left; --right) {
            const float cov = coverageOf(d(static_cast<float>(right) + 0.5f, py));
            cover(right, y, f, cov);
            if (cov == 1.0f) break;
        }
        if (f.solid) {
            uint8_t* p = &m_img.pixels[(static_cast<size_t>(y) * m_img.width + left + 1) * 4];
            for (int x = left + 1; x < right; ++x, p += 4) std::memcpy(p, f.bytes, 4);
            m_img.gpuDirty = true;
        } else {
            for (int x = left + 1; x < right; ++x) blendPixel(x, y, c, 1.0f);
        }
    }
}

void UIPainter::clear(const glm::vec4& c) {
    for (int y = 0; y < height(); ++y)
        for (int x = 0; x < width(); ++x) setPixel(x, y, c);
}

void UIPainter::fillRect(float x0, float y0, float x1, float y1, const glm::vec4& c) {
    fillRoundedRect(x0, y0, x1, y1, 0.0f, c);
}

namespace {
float roundedBoxDistance(float px, float py, float x0, float y0, float x1, float y1, float r) {
    const float cx = (x0 + x1) * 0.5f, cy = (y0 + y1) * 0.5f;
    const float hx = (x1 - x0) * 0.5f, hy = (y1 - y0) * 0.5f;
    r = std::clamp(r, 0.0f, std::min(hx, hy));
    const float qx = std::fabs(px - cx) - (hx - r);
    const float qy = std::fabs(py - cy) - (hy - r);
    const float ox = std::max(qx, 0.0f), oy = std::max(qy, 0.0f);
    return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0f) - r;
}
}  // namespace

void UIPainter::fillRoundedRect(float x0, float y0, float x1, float y1, float radius, const glm::vec4& c) {
    fillByRowDistance(x0, y0, x1, y1, c,
                   [=](float px, float py) { return roundedBoxDistance(px, py, x0, y0, x1, y1, radius); });
}

void UIPainter::strokeRoundedRect(float x0, float y0, float x1, float y1, float radius, float thickness,
                                  const glm::vec4& c) {
    const float half = thickness * 0.5f;
    fillByDistance(x0 - half, y0 - half, x1 + half, y1 + half, c, [=](float px, float py) {
        return std::fabs(roundedBoxDistance(px, py, x0, y0, x1, y1, radius)) - half;
    });
}

void UIPainter::fillCircle(float cx, float cy, float r, const glm::vec4& c) {
    fillByDistance(cx - r, cy - r, cx + r, cy + r, c,
                   [=](float px, float py) { return std::hypot(px - cx, py - cy) - r; });
}

void UIPainter::strokeCircle(float cx, float cy, float r, float thickness, const glm::vec4& c) {
    const float half = thickness * 0.5f;
    fillByDistance(cx - r - half, cy - r - half, cx + r + half, cy + r + half, c,
                   [=](float px, float py) { return std::fabs(std::hypot(px - cx, py - cy) - r) - half; });
}

void UIPainter::fillArc(float cx, float cy, float rInner, float rOuter, float a0, float a1, const glm::vec4& c) {
    constexpr float kTwoPi = 6.28318531f;
    while (a1 < a0) a1 += kTwoPi;
    fillByDistance(cx - rOuter, cy - rOuter, cx + rOuter, cy + rOuter, c, [=](float px, float py) {
        const float dx = px - cx, dy = cy - py;  // y up for the angle
        const float dist = std::hypot(dx, dy);
        float ang = std::atan2(dy, dx);
        while (ang < a0) ang += kTwoPi;
        while (ang > a0 + kTwoPi) ang -= kTwoPi;
        const float radial = std::max(rInner - dist, dist - rOuter);
        if (ang <= a1) return radial;
        // Outside the sector: distance to the nearer edge ray, roughly.
        const float toEnd = std::min(ang - a1, a0 + kTwoPi - ang) * std::max(dist, 1.0f);
        return std::max(radial, toEnd);
    });
}

void UIPainter::fillPolygon(const std::vector<glm::vec2>& pts, const glm::vec4& c) {
    if (pts.size() < 3) return;
    glm::vec2 mn = pts[0], mx = pts[0];
    for (const auto& p : pts) {
        mn = glm::min(mn, p);
        mx = glm::max(mx, p);
    }
    // Pixels are painted row by row: where each edge crosses the row is worked out once a row.
    // An edge farther than half a pixel from a pixel's centre does not change its coverage (0
    // outside, 1 inside), so its distance is worked out only for the pixels within a pixel of
    // the edge's part that runs within a pixel of the row.
    struct Edge {
        glm::vec2 a, b, nearMin, nearMax;
        bool crosses = false;
        float crossX = 0.0f, rowMinX = 0.0f, rowMaxX = 0.0f;
    };
    std::vector<Edge> edges(pts.size());
    for (size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++) {
        const glm::vec2 a = pts[j], b = pts[i];
        edges[i] = Edge{a, b, glm::min(a, b) - 1.0f, glm::max(a, b) + 1.0f};
    }
    std::vector<const Edge*> row;  // the edges within a pixel of the row
    row.reserve(edges.size());
    float rowY = std::numeric_limits<float>::quiet_NaN();
    fillByDistance(mn.x, mn.y, mx.x, mx.y, c, [&edges, &row, &rowY](float px, float py) {
        if (!(py == rowY)) {
            rowY = py;
            row.clear();
            for (Edge& e : edges) {
                if (py < e.nearMin.y || py > e.nearMax.y) continue;  // nor does it cross the row
                e.crosses = (e.a.y > py) != (e.b.y > py);
                if (e.crosses) e.crossX = e.a.x + (py - e.a.y) * (e.b.x - e.a.x) / (e.b.y - e.a.y);
                // The part of the edge within a pixel of the row, widened by a pixel.
                e.rowMinX = e.nearMin.x;
                e.rowMaxX = e.nearMax.x;
                if (e.a.y != e.b.y) {
                    const float ta = std::clamp((py - 1.0f - e.a.y) / (e.b.y - e.a.y), 0.0f, 1.0f);
                    const float tb = std::clamp((py + 1.0f - e.a.y) / (e.b.y - e.a.y), 0.0f, 1.0f);
                    const float xa = e.a.x + (e.b.x - e.a.x) * ta, xb = e.a.x + (e.b.x - e.a.x) * tb;
                    e.rowMinX = std::min(xa, xb) - 1.0f;
                    e.rowMaxX = std::max(xa, xb) + 1.0f;
                }
                row.push_back(&e);
            }
        }
        const glm::vec2 p(px, py);
        float best = 1e30f;
        bool inside = false;
        for (const Edge* edge : row) {
            if (edge->crosses && px < edge->crossX) inside = !inside;
            if (px < edge->rowMinX || px > edge->rowMaxX) continue;
            const glm::vec2 e = edge->b - edge->a, w = p - edge->a;
            const float t = std::clamp(glm::dot(w, e) / std::max(glm::dot(e, e), 1e-9f), 0.0f, 1.0f);
            best = std::min(best, glm::length(w - e * t));
        }
        return inside ? -best : best;
    });
}

void UIPainter::line(glm::vec2 a, glm::vec2 b, float thickness, const glm::vec4& c) {
    const float half = thickness * 0.5f;
    const glm::vec2 mn = glm::min(a, b) - half, mx = glm::max(a, b) + half;
    fillByDistance(mn.x, mn.y, mx.x, mx.y, c, [=](float px, float py) {
        const glm::vec2 p(px, py), e = b - a, w = p - a;
        const float t = std::clamp(glm::dot(w, e) / std::max(glm::dot(e, e), 1e-9f), 0.0f, 1.0f);
        return glm::length(w - e * t) - half;
    });
}

void UIPainter::shadeVertical(float top, float bottom) {
    const int h = height(), w = width();
    if (m_img.pixels.size() < static_cast<size_t>(w) * h * 4) return;
    uint8_t shaded[256];
    for (int y = 0; y < h; ++y) {
        const float f = h > 1 ? top + (bottom - top) * static_cast<float>(y) / static_cast<float>(h - 1) : top;
        for (int v = 0; v < 256; ++v) shaded[v] = toByte(static_cast<float>(v) / 255.0f * f);
        uint8_t* p = &m_img.pixels[static_cast<size_t>(y) * w * 4];
        for (int x = 0; x < w; ++x, p += 4) {
            if (p[3] == 0) continue;  // nothing drawn there
            p[0] = shaded[p[0]];
            p[1] = shaded[p[1]];
            p[2] = shaded[p[2]];
            m_img.gpuDirty = true;
        }
    }
}

}  // namespace engine
