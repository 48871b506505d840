#include "content/models/Sprites.h"
#include "engine/render/Components.h"
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace content::models {

namespace {

constexpr int kColumns = 4, kRows = 2;

float clamp01(float t) { return std::clamp(t, 0.0f, 1.0f); }
// 0 at t <= 0, 1 at t >= 1, smooth in between.
float smooth(float t) {
    t = clamp01(t);
    return t * t * (3.0f - 2.0f * t);
}
// 1 at the centre, 0 at r >= 1, with no crease anywhere.
float soft(float r) { return 1.0f - smooth(r); }

// Cheap value noise on a small grid, for the smoke's cloudy look.
float hash(int x, int y) {
    uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return static_cast<float>((h ^ (h >> 16)) & 0xFFFFu) / 65535.0f;
}
float noise(float x, float y) {
    const int ix = static_cast<int>(std::floor(x)), iy = static_cast<int>(std::floor(y));
    const float fx = smooth(x - static_cast<float>(ix)), fy = smooth(y - static_cast<float>(iy));
    const float a = hash(ix, iy), b = hash(ix + 1, iy), c = hash(ix, iy + 1), d = hash(ix + 1, iy + 1);
    return (a + (b - a) * fx) + ((c + (d - c) * fx) - (a + (b - a) * fx)) * fy;
}

}  // namespace

float spriteAlpha(Sprite s, float x, float y) {
    const float dx = x - 0.5f, dy = y - 0.5f;
    const float dist = std::sqrt(dx * dx + dy * dy);
    switch (s) {
        case Sprite::Puff: {
            const float cloud = 0.65f * noise(x * 5.0f, y * 5.0f) + 0.35f * noise(x * 11.0f + 3.0f, y * 11.0f);
            return soft(dist / 0.46f) * (0.55f + 0.45f * cloud);
        }
        case Sprite::Flame: {
            const float halfWidth = 0.1f + 0.24f * y;  // narrow tip at the top, round root below
            const float across = soft(std::fabs(dx) / halfWidth);
            const float along = smooth((y - 0.06f) / 0.45f) * soft((y - 0.72f) / 0.22f);
            return across * along;
        }
        case Sprite::Spark: {
            const float r = dist / 0.48f;
            return std::max(soft(r / 0.3f), 0.35f * soft(r));
        }
        case Sprite::Streak: {
            const float across = soft(std::fabs(dx) / 0.2f);
            const float along = smooth((y - 0.04f) / 0.16f) * soft((y - 0.2f) / 0.76f);
            return across * along;
        }
        case Sprite::Glow: {
            const float r = dist / 0.48f;
            return 0.6f * soft(r) + 0.4f * soft(r / 0.35f);
        }
        case Sprite::Beam: {
            const float t = 1.0f - y;  // 0 at the lamp, 1 at the far end
            const float halfWidth = beamHalfWidth(t);
            const float across = soft(std::fabs(dx) / halfWidth);
            const float along = smooth((t - 0.03f) / 0.14f) * soft((t - 0.17f) / 0.8f);
            return across * along;
        }
        case Sprite::Flash: {
            const float r = dist / 0.48f;
            const float rays = (soft(std::fabs(dy) / 0.08f) + soft(std::fabs(dx) / 0.08f)) * soft(r) * 0.4f;
            return clamp01(0.5f * soft(r) * soft(r) + soft(r / 0.3f) + rays);
        }
        case Sprite::Trail: {
            const float t = 1.0f - y;  // 0 at the car, 1 at the far end
            const float across = soft(std::fabs(dx) / 0.42f);
            return across * smooth((t - 0.03f) / 0.14f) * soft((t - 0.17f) / 0.8f);
        }
    }
    return 0.0f;
}

float beamHalfWidth(float t) { return 0.12f + 0.34f * clamp01(t); }

namespace {

// The byte the sheet holds at texel (x, y) of the whole sheet (clamped to its edge, as the
// sheet is sampled).
uint8_t sheetAlpha(int x, int y) {
    const int w = kColumns * SPRITE_CELL, h = kRows * SPRITE_CELL;
    x = std::clamp(x, 0, w - 1);
    y = std::clamp(y, 0, h - 1);
    const int i = (y / SPRITE_CELL) * kColumns + x / SPRITE_CELL;
    if (i >= SPRITE_COUNT) return 0;
    const float u = (static_cast<float>(x % SPRITE_CELL) + 0.5f) / SPRITE_CELL;
    const float v = (static_cast<float>(y % SPRITE_CELL) + 0.5f) / SPRITE_CELL;
    return static_cast<uint8_t>(std::lround(clamp01(spriteAlpha(static_cast<Sprite>(i), u, v)) * 255.0f));
}

}  // namespace

engine::TexturePtr spriteSheet() {
    static const engine::TexturePtr sheet = [] {
        const int w = kColumns * SPRITE_CELL, h = kRows * SPRITE_CELL;
        std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4, 255);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) px[(static_cast<size_t>(y) * w + static_cast<size_t>(x)) * 4 + 3] = sheetAlpha(x, y);
        auto t = engine::Texture::fromPixels(w, h, std::move(px));
        t->smooth = true;
        t->repeat = false;
        return t;
    }();
    return sheet;
}

std::vector<glm::vec2> spriteOutline(Sprite s) {
    const int i = std::clamp(static_cast<int>(s), 0, SPRITE_COUNT - 1);
    const int cx = (i % kColumns) * SPRITE_CELL, cy = (i / kColumns) * SPRITE_CELL;
    // A filtered sample mixes the texels whose centres lie less than a texel away in x and in y,
    // so it can be other than clear only within a texel of a texel that is not: the rectangle
    // round those, the cell's texels and the ring of its neighbours' that its rim samples alike.
    // (A closer outline with more corners costs the rasterizer more than the pixels it saves.)
    int x0 = SPRITE_CELL + 1, y0 = SPRITE_CELL + 1, x1 = -2, y1 = -2;
    for (int y = -1; y <= SPRITE_CELL; ++y)
        for (int x = -1; x <= SPRITE_CELL; ++x) {
            if (sheetAlpha(cx + x, cy + y) == 0) continue;
            x0 = std::min(x0, x);
            y0 = std::min(y0, y);
            x1 = std::max(x1, x);
            y1 = std::max(y1, y);
        }
    if (x1 < x0) return {};
    // Texel k's centre is at (k + 0.5) / SPRITE_CELL; a texel further on each side.
    auto at = [](int k) { return std::clamp((static_cast<float>(k) + 0.5f) / SPRITE_CELL, 0.0f, 1.0f); };
    const float l = at(x0 - 1), t = at(y0 - 1), r = at(x1 + 1), b = at(y1 + 1);
    return {{l, b}, {l, t}, {r, t}, {r, b}};
}

glm::vec4 spriteRect(Sprite s) {
    const int i = std::clamp(static_cast<int>(s), 0, SPRITE_COUNT - 1);
    const float cw = 1.0f / kColumns, ch = 1.0f / kRows;
    const float u0 = static_cast<float>(i % kColumns) * cw, v0 = static_cast<float>(i / kColumns) * ch;
    return glm::vec4(u0, v0, u0 + cw, v0 + ch);
}

void useSprite(engine::ParticleSystem& ps, Sprite s) {
    ps.texture = spriteSheet();
    ps.uvRect = spriteRect(s);
    ps.outline = spriteOutline(s);  // the clear margins of the cell are not drawn
}

}  // namespace content::models
