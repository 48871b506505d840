/*
 * Paints the interface's pictures in code and keeps one shared copy of each. icon() looks in a
 * static cache and runs the matching painter on the first request, so later requests get the same
 * texture. Painters either draw shapes through UIPainter, back to front because later shapes cover
 * earlier ones, or write RGBA bytes straight into the image; the speed bar does both. Coordinates
 * are image pixels with y growing downwards.
 */
#include "content/ui/UIIcons.h"
#include "engine/ui/UIPainter.h"
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace content::ui {

namespace {

using engine::UIPainter;
constexpr float kPi = 3.14159265f;

// Ten points, 36 degrees apart, alternate between the outer and inner radius. With y growing
// downwards, the default turn of -90 degrees puts the first tip at the top.
std::vector<glm::vec2> star(glm::vec2 c, float outer, float inner, float turn = -kPi / 2) {
    std::vector<glm::vec2> pts;
    for (int i = 0; i < 10; ++i) {
        const float r = (i % 2 == 0) ? outer : inner;
        const float a = turn + static_cast<float>(i) * kPi / 5.0f;
        pts.emplace_back(c.x + r * std::cos(a), c.y + r * std::sin(a));
    }
    return pts;
}

engine::TexturePtr paintMagnet() {
    auto img = engine::makeUIImage(96, 96);
    UIPainter p(*img);
    const glm::vec4 red{0.9f, 0.12f, 0.12f, 1}, dark{0.45f, 0.0f, 0.0f, 1}, silver{0.88f, 0.9f, 0.95f, 1};
    // The horseshoe opens upwards: a lower half ring and two legs.
    p.fillArc(48, 50, 14, 38, kPi, 2 * kPi, dark);
    // The dark shapes reach 3 pixels beyond the red ones painted over them, which leaves an
    // outline. The legs end at 51, one pixel past the ring's centre line, so no gap shows at the
    // joint.
    p.fillRect(10, 18, 34, 51, dark);
    p.fillRect(62, 18, 86, 51, dark);
    p.fillArc(48, 50, 17, 35, kPi, 2 * kPi, red);
    p.fillRect(13, 21, 31, 51, red);
    p.fillRect(65, 21, 83, 51, red);
    p.fillRect(13, 8, 31, 24, silver);
    p.fillRect(65, 8, 83, 24, silver);
    // Shading comes last so that it covers the outline, the red and the tips alike.
    p.shadeVertical(1.1f, 0.85f);
    return img;
}

engine::TexturePtr paintShield() {
    auto img = engine::makeUIImage(96, 96);
    UIPainter p(*img);
    // One outline serves both the white rim and the blue face. The bottom tip moves by 1.4 times
    // the inset, because its slanted sides would otherwise leave the rim thinner there: inset 6
    // lifts it from 90 to 81.6.
    auto shield = [](float inset) {
        std::vector<glm::vec2> pts;
        pts.emplace_back(48, 6 + inset);
        pts.emplace_back(86 - inset, 18 + inset * 0.6f);
        pts.emplace_back(82 - inset, 52);
        pts.emplace_back(48, 90 - inset * 1.4f);
        pts.emplace_back(14 + inset, 52);
        pts.emplace_back(10 + inset, 18 + inset * 0.6f);
        return pts;
    };
    p.fillPolygon(shield(0), {1, 1, 1, 1});
    p.fillPolygon(shield(6), {0.15f, 0.45f, 0.95f, 1});
    p.fillPolygon(star({48, 46}, 20, 8.5f), {1, 1, 1, 1});
    p.shadeVertical(1.15f, 0.8f);
    return img;
}

engine::TexturePtr paintHeart() {
    auto img = engine::makeUIImage(48, 48);
    UIPainter p(*img);
    std::vector<glm::vec2> outer, inner;
    for (int i = 0; i < 64; ++i) {
        const float t = static_cast<float>(i) / 64.0f * 2 * kPi;
        // The exponent is a whole number, so a negative sine keeps its sign and the left half
        // mirrors the right.
        const float x = 16 * std::pow(std::sin(t), 3.0f);
        const float y = 13 * std::cos(t) - 5 * std::cos(2 * t) - 2 * std::cos(3 * t) - std::cos(4 * t);
        // The curve has y upwards, so it is subtracted: t = 0 gives y = 5 and the notch at row
        // 15.4, t = pi gives y = -17 and the tip at row 44.4.
        outer.emplace_back(24 + x * 1.32f, 22 - y * 1.32f);
        inner.emplace_back(24 + x * 1.1f, 22.5f - y * 1.1f);
    }
    p.fillPolygon(outer, {1, 1, 1, 1});
    p.fillPolygon(inner, {0.93f, 0.1f, 0.22f, 1});
    p.fillCircle(16, 15, 3.5f, {1, 1, 1, 0.7f});  // a shine
    return img;
}

engine::TexturePtr paintCoin() {
    auto img = engine::makeUIImage(64, 64);
    UIPainter p(*img);
    p.fillCircle(32, 32, 30, {0.72f, 0.45f, 0.05f, 1});
    p.fillCircle(32, 32, 26, {1.0f, 0.8f, 0.15f, 1});
    p.strokeCircle(32, 32, 20, 2.5f, {0.85f, 0.58f, 0.05f, 1});
    // Centred one pixel low, because the star reaches 13 up but only about 10.5 down.
    p.fillPolygon(star({32, 33}, 13, 5.5f), {1.0f, 0.95f, 0.6f, 1});
    return img;
}

engine::TexturePtr paintSpeedBar() {
    auto img = engine::makeUIImage(256, 24);
    UIPainter p(*img);
    // Sets the alpha that gives the bar its rounded ends; the loop below replaces the colour bytes
    // and leaves the fourth byte alone.
    p.fillRoundedRect(0, 0, 256, 24, 12, {1, 1, 1, 1});
    // Colour along the bar: green, yellow, red.
    const glm::vec3 stops[3] = {{0.2f, 0.9f, 0.35f}, {1.0f, 0.85f, 0.1f}, {1.0f, 0.2f, 0.15f}};
    auto& px = img->pixels;
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 256; ++x) {
            const float t = static_cast<float>(x) / 255.0f;
            // Each half of the bar spans one pair of stops: t = 0.25 is midway from green to
            // yellow, t = 0.75 midway from yellow to red.
            const glm::vec3 c = t < 0.5f ? glm::mix(stops[0], stops[1], t * 2) : glm::mix(stops[1], stops[2], t * 2 - 1);
            // Runs from 1.15 in the top row to 0.8 in the bottom row. Full red times 1.15 exceeds
            // 1, hence the clamp before the cast to a byte.
            const float shade = 1.15f - 0.35f * static_cast<float>(y) / 23.0f;
            uint8_t* d = &px[(static_cast<size_t>(y) * 256 + x) * 4];
            for (int k = 0; k < 3; ++k)
                d[k] = static_cast<uint8_t>(std::clamp(c[k] * shade, 0.0f, 1.0f) * 255.0f);
        }
    // The pixels were written directly, so the image is marked as changed by hand.
    img->gpuDirty = true;
    return img;
}

engine::TexturePtr paintNitro() {
    auto img = engine::makeUIImage(200, 200);
    UIPainter p(*img);
    p.fillCircle(100, 100, 98, {0, 0, 0, 0.45f});
    p.fillCircle(100, 100, 90, {1.0f, 1.0f, 1.0f, 0.95f});
    p.fillCircle(100, 100, 84, {1.0f, 0.42f, 0.08f, 1});
    p.fillCircle(100, 96, 70, {1.0f, 0.55f, 0.12f, 1});
    // A flame: an outer tongue and a smaller inner one.
    std::vector<glm::vec2> flame = {{100, 28},  {124, 62},  {136, 92},  {132, 122}, {118, 142},
                                    {100, 150}, {82, 142},  {68, 122},  {64, 96},   {74, 74},
                                    {84, 90},   {90, 60}};
    p.fillPolygon(flame, {1.0f, 0.97f, 0.85f, 1});
    // The inner tongue lies inside the flame and must be filled after it to be seen.
    std::vector<glm::vec2> core = {{102, 78}, {116, 104}, {114, 128}, {100, 138}, {86, 128}, {86, 108}, {94, 100}};
    p.fillPolygon(core, {1.0f, 0.75f, 0.1f, 1});
    p.shadeVertical(1.1f, 0.85f);
    return img;
}

engine::TexturePtr paintPause() {
    auto img = engine::makeUIImage(96, 96);
    UIPainter p(*img);
    p.fillCircle(48, 48, 46, {1, 1, 1, 0.9f});
    p.fillCircle(48, 48, 42, {0.08f, 0.1f, 0.16f, 0.85f});
    // The bars sit 5 pixels either side of the centre at 48; a change to one needs the mirrored
    // change in the other.
    p.fillRoundedRect(31, 28, 43, 68, 4, {1, 1, 1, 1});
    p.fillRoundedRect(53, 28, 65, 68, 4, {1, 1, 1, 1});
    return img;
}

engine::TexturePtr paintVignette() {
    auto img = engine::makeUIImage(90, 160);
    auto& px = img->pixels;
    for (int y = 0; y < 160; ++y)
        for (int x = 0; x < 90; ++x) {
            // Both axes are scaled to about -1 to 1, so the clear area is an ellipse that follows
            // the image's shape.
            const float u = (static_cast<float>(x) + 0.5f) / 45.0f - 1.0f;
            const float v = (static_cast<float>(y) + 0.5f) / 80.0f - 1.0f;
            const float d = std::sqrt(u * u * 0.8f + v * v * 0.9f);
            // Clear up to d = 0.55 and full from 1.05. A corner has d of about 1.29 and gets alpha
            // 230; the middle of a side has about 0.88, so a is 0.67 and, squared, alpha is about
            // 102.
            const float a = std::clamp((d - 0.55f) / 0.5f, 0.0f, 1.0f);
            uint8_t* q = &px[(static_cast<size_t>(y) * 90 + x) * 4];
            q[0] = 230;
            q[1] = 20;
            q[2] = 20;
            q[3] = static_cast<uint8_t>(a * a * 230.0f);
        }
    img->gpuDirty = true;
    return img;
}

engine::TexturePtr paintGlow() {
    auto img = engine::makeUIImage(64, 64);
    auto& px = img->pixels;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            // 31.5 is the middle of 64 pixels, between two of them, which keeps the spot
            // symmetrical. At the middle of an edge d is about 0.98, so alpha has already dropped
            // to 0 and no square border shows.
            const float d = std::hypot(static_cast<float>(x) - 31.5f, static_cast<float>(y) - 31.5f) / 32.0f;
            const float a = std::clamp(1.0f - d, 0.0f, 1.0f);
            uint8_t* q = &px[(static_cast<size_t>(y) * 64 + x) * 4];
            q[0] = q[1] = q[2] = 255;
            q[3] = static_cast<uint8_t>(a * a * 255.0f);
        }
    img->gpuDirty = true;
    return img;
}

}  // namespace

// The reference points into static storage, so it stays valid between calls. A new Icon value
// needs a larger cache as well as a case below.
const engine::TexturePtr& icon(Icon which) {
    static std::array<engine::TexturePtr, 9> cache;
    const size_t i = static_cast<size_t>(which);
    // A negative value turns into a huge size_t, so this one test catches both ends and returns an
    // empty pointer.
    if (i >= cache.size()) {
        static const engine::TexturePtr none;
        return none;
    }
    if (!cache[i]) {
        switch (which) {
            case Icon::Magnet: cache[i] = paintMagnet(); break;
            case Icon::Shield: cache[i] = paintShield(); break;
            case Icon::Heart: cache[i] = paintHeart(); break;
            case Icon::Coin: cache[i] = paintCoin(); break;
            case Icon::SpeedBarFill: cache[i] = paintSpeedBar(); break;
            case Icon::Nitro: cache[i] = paintNitro(); break;
            case Icon::Pause: cache[i] = paintPause(); break;
            case Icon::Vignette: cache[i] = paintVignette(); break;
            case Icon::Glow: cache[i] = paintGlow(); break;
        }
    }
    return cache[i];
}

}  // namespace content::ui
