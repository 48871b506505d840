/*
 * Paints the menu's pictures in code, from single pixels and UIPainter shapes. Requests come in
 * through art, which runs the matching painter the first time and hands out the kept texture from
 * then on. Coordinates are pixels with y running down, and later shapes cover earlier ones, so the
 * order of the calls decides what is seen. The arrows, the back sign and the speaker are drawn
 * onto one shared round button.
 */
#include "content/menu/MenuArt.h"
#include "engine/ui/UIPainter.h"
#include <array>
#include <cmath>
#include <vector>

namespace content::menu {

namespace {

using engine::UIPainter;
using glm::vec2;
using glm::vec4;

// A straight blend: t = 0 gives a, t = 1 gives b. t is not limited here, so callers keep it within
// 0..1.
vec4 mix(const vec4& a, const vec4& b, float t) { return a + (b - a) * t; }

// The middle third is what a phone shows; the thirds beside it carry the sky, the hills and the
// ground on for a wide window.
engine::TexturePtr paintBackdrop() {
    constexpr int W = BACKDROP_WIDTH_PX, H = BACKDROP_HEIGHT_PX;
    constexpr float horizon = 150.0f;
    constexpr float ox = (W - 180) * 0.5f;  // left edge of the middle part
    auto img = engine::makeUIImage(W, H);
    // The sky: deep blue at the top, purple, then orange at the horizon.
    const vec4 top{0.08f, 0.07f, 0.24f, 1}, mid{0.42f, 0.16f, 0.42f, 1}, low{0.98f, 0.52f, 0.22f, 1};
    for (int y = 0; y < H; ++y) {
        const float t = static_cast<float>(y) / horizon;
        // Two blends meet at t = 0.6. Row 45 has t = 0.3, halfway from top to mid; row 120 has t =
        // 0.8, halfway from mid to low. Below the horizon t passes 1, and the limit holds the
        // colour at low.
        const vec4 c = t < 0.6f ? mix(top, mid, t / 0.6f) : mix(mid, low, std::min(1.0f, (t - 0.6f) / 0.4f));
        for (int x = 0; x < W; ++x) {
            uint8_t* p = &img->pixels[(static_cast<size_t>(y) * W + x) * 4];
            // The blended colours stay within 0..1, so the scaled values fit in a byte.
            p[0] = static_cast<uint8_t>(c.r * 255);
            p[1] = static_cast<uint8_t>(c.g * 255);
            p[2] = static_cast<uint8_t>(c.b * 255);
            p[3] = 255;
        }
    }
    UIPainter p(*img);
    // A setting sun behind far hills; the hills' outline runs on to both sides, mirrored at the
    // middle part's edges so that it joins without a step.
    p.fillCircle(ox + 118, horizon - 6, 30, vec4(1.0f, 0.78f, 0.35f, 1));
    p.fillCircle(ox + 118, horizon - 6, 24, vec4(1.0f, 0.9f, 0.55f, 1));
    // Each point is an x within the middle part and a height above the horizon.
    const std::array<vec2, 6> ridge{{{0, 16}, {30, 28}, {62, 12}, {96, 22}, {140, 8}, {180, 24}}};
    std::vector<vec2> hills{{ox - 180.0f, horizon}};
    // Runs the ridge backwards and mirrored at ox, then forwards, then mirrored at ox + 180. The x
    // values thus rise all the way from ox - 180 to ox + 360, and both copies have the same height
    // at each seam: 16 at ox and 24 at ox + 180.
    for (auto it = ridge.rbegin(); it != ridge.rend(); ++it) hills.push_back({ox - it->x, horizon - it->y});
    for (const vec2& r : ridge) hills.push_back({ox + r.x, horizon - r.y});
    for (auto it = ridge.rbegin(); it != ridge.rend(); ++it) hills.push_back({ox + 360.0f - it->x, horizon - it->y});
    hills.push_back({ox + 360.0f, horizon});
    p.fillPolygon(hills, vec4(0.2f, 0.09f, 0.25f, 1));
    // The ground and the road running to a vanishing point on the horizon.
    p.fillRect(0, horizon, W, H, vec4(0.13f, 0.1f, 0.2f, 1));
    const vec2 vp{ox + 90, horizon};
    p.fillPolygon({{vp.x - 3, vp.y}, {vp.x + 3, vp.y}, {ox + 250.0f, H}, {ox - 70.0f, H}}, vec4(0.2f, 0.2f, 0.27f, 1));
    // Edge lines.
    p.line({vp.x - 2.5f, vp.y + 1}, {ox - 50, H}, 2.2f, vec4(0.95f, 0.85f, 0.6f, 1));
    p.line({vp.x + 2.5f, vp.y + 1}, {ox + 230.0f, H}, 2.2f, vec4(0.95f, 0.85f, 0.6f, 1));
    // Dashed lane lines, longer and wider as they come closer.
    for (int side = -1; side <= 1; side += 2) {
        const float bottomX = ox + 90.0f + static_cast<float>(side) * 62.0f;
        for (int i = 0; i < 7; ++i) {
            // The power squeezes the dashes together near the horizon. As shares of the way down,
            // the first runs from 0 to about 0.01 and the last from about 0.77 to 0.88. The half
            // step in t1 leaves a gap after each dash.
            const float t0 = std::pow(static_cast<float>(i) / 7.0f, 1.7f);
            const float t1 = std::pow((static_cast<float>(i) + 0.5f) / 7.0f, 1.7f);
            const vec2 a{vp.x + (bottomX - vp.x) * t0, vp.y + (H - vp.y) * t0};
            const vec2 b{vp.x + (bottomX - vp.x) * t1, vp.y + (H - vp.y) * t1};
            p.line(a, b, 0.6f + 3.0f * t1, vec4(1, 1, 1, 0.9f));
        }
    }
    img->smooth = true;
    return img;
}

engine::TexturePtr paintRoundButton(int size, const vec4& face, const vec4& edge) {
    auto img = engine::makeUIImage(size, size);
    UIPainter p(*img);
    const float c = static_cast<float>(size) * 0.5f;
    p.fillCircle(c, c, c - 1, edge);
    // The face is 5 pixels smaller in radius than the edge circle, which leaves a ring of that
    // width.
    p.fillCircle(c, c, c - 6, face);
    // Shading comes before the callers draw their symbols, so the symbols keep their plain
    // colours.
    p.shadeVertical(1.15f, 0.8f);
    return img;
}

engine::TexturePtr paintArrow(bool left) {
    auto img = paintRoundButton(112, vec4(0.16f, 0.2f, 0.36f, 0.95f), vec4(1.0f, 0.78f, 0.18f, 1));
    UIPainter p(*img);
    // Mirrors the triangle around x = 56: the right arrow has its tip at 78 and its base at 42,
    // the left one at 34 and 70.
    const float s = left ? -1.0f : 1.0f;
    p.fillPolygon({{56 + s * 22, 56}, {56 - s * 14, 26}, {56 - s * 14, 86}}, vec4(1, 1, 1, 1));
    return img;
}

engine::TexturePtr paintBack() {
    auto img = paintRoundButton(96, vec4(0.16f, 0.2f, 0.36f, 0.95f), vec4(1.0f, 0.78f, 0.18f, 1));
    UIPainter p(*img);
    const vec4 white{1, 1, 1, 1};
    p.line({30, 48}, {68, 48}, 8, white);
    p.line({30, 48}, {46, 32}, 8, white);
    p.line({30, 48}, {46, 64}, 8, white);
    return img;
}

engine::TexturePtr paintPadlock() {
    auto img = engine::makeUIImage(160, 160);
    UIPainter p(*img);
    const vec4 steel{0.78f, 0.8f, 0.86f, 1}, body{1.0f, 0.72f, 0.16f, 1}, dark{0.35f, 0.22f, 0.05f, 1};
    p.fillArc(80, 70, 26, 40, 0.0f, 3.14159265f, steel);  // the shackle, over the body
    // The posts continue the arc's ends: radii 26 and 40 around x = 80 give 40 to 54 and 106 to
    // 120. They run down to 84, and the body, drawn next from 78, hides their lower ends.
    p.fillRect(40, 68, 54, 84, steel);
    p.fillRect(106, 68, 120, 84, steel);
    p.fillRoundedRect(28, 78, 132, 150, 14, body);
    p.fillCircle(80, 106, 11, dark);
    p.fillRect(75, 110, 85, 132, dark);
    p.shadeVertical(1.15f, 0.8f);
    return img;
}

engine::TexturePtr paintSpeaker(bool on) {
    auto img = paintRoundButton(96, vec4(0.16f, 0.2f, 0.36f, 0.95f), vec4(1.0f, 0.78f, 0.18f, 1));
    UIPainter p(*img);
    const vec4 white{1, 1, 1, 1};
    p.fillRect(24, 38, 38, 58, white);
    p.fillPolygon({{36, 38}, {54, 24}, {54, 72}, {36, 58}}, white);
    if (on) {
        p.fillArc(54, 48, 10, 15, -0.9f, 0.9f, white);
        p.fillArc(54, 48, 20, 25, -0.9f, 0.9f, white);
    } else {
        const vec4 red{0.95f, 0.25f, 0.2f, 1};
        // The cross takes the place of the sound waves, right of the cone.
        p.line({60, 36}, {76, 60}, 6, red);
        p.line({76, 36}, {60, 60}, 6, red);
    }
    return img;
}

engine::TexturePtr paintGiftBox() {
    auto img = engine::makeUIImage(160, 160);
    UIPainter p(*img);
    const vec4 box{0.85f, 0.2f, 0.3f, 1}, lid{0.95f, 0.3f, 0.38f, 1}, ribbon{1.0f, 0.85f, 0.25f, 1};
    p.fillRoundedRect(30, 70, 130, 146, 8, box);
    p.fillRoundedRect(22, 52, 138, 76, 8, lid);
    // Drawn after the box and the lid, so the ribbon runs unbroken over both, from 52 to 146.
    p.fillRect(72, 52, 88, 146, ribbon);
    p.fillCircle(64, 42, 14, ribbon);
    p.fillCircle(96, 42, 14, ribbon);
    // Small circles in the lid's colour turn the two ribbon discs into loops of a bow.
    p.fillCircle(64, 42, 6, lid);
    p.fillCircle(96, 42, 6, lid);
    p.shadeVertical(1.1f, 0.85f);
    return img;
}

}  // namespace

const engine::TexturePtr& art(Art which) {
    // There is one slot per picture, indexed by the enum's value. A new Art value needs a larger
    // array as well as a case below, or the index would run past the end.
    static std::array<engine::TexturePtr, 8> cache;
    engine::TexturePtr& slot = cache[static_cast<size_t>(which)];
    if (slot) return slot;
    switch (which) {
        case Art::Backdrop: slot = paintBackdrop(); break;
        case Art::ArrowLeft: slot = paintArrow(true); break;
        case Art::ArrowRight: slot = paintArrow(false); break;
        case Art::Back: slot = paintBack(); break;
        case Art::Padlock: slot = paintPadlock(); break;
        case Art::SoundOn: slot = paintSpeaker(true); break;
        case Art::SoundOff: slot = paintSpeaker(false); break;
        case Art::GiftBox: slot = paintGiftBox(); break;
    }
    // The reference points into the static cache, so it stays valid after the call, and later
    // calls return the same texture.
    return slot;
}

}  // namespace content::menu
