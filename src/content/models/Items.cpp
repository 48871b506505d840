// The items on the road: coin, magnet, shield, heart, speed pad and obstacle. Pickups are drawn
// unlit with their shading baked in, so they stay bright and readable in every weather; each is a
// single mesh, one draw call.
#include "content/models/Geometry.h"
#include "content/models/Models.h"
#include "content/models/Palette.h"
#include "engine/core/Log.h"
#include "engine/scene/Node.h"
#include <cmath>

namespace content::models {

namespace pal = palette;
using engine::Node;
using glm::vec3;
using glm::vec4;

namespace {

Node* finishItem(Node* parent, const char* what, Geo& g, Group group, float shade) {
    if (!parent) {
        engine::Log::error(std::string(what) + ": no parent node");
        return nullptr;
    }
    if (shade > 0.0f) g.shade(shade);
    return meshChild(parent, "Model", g, group);
}

}  // namespace

Node* coin(Node* parent) {
    Geo g;
    // A thick rim, a deeper-gold face on both sides, and a raised bar like a stamped mark.
    g.cylinder(vec3(0), 0.7f, 0.2f, 2, 16, pal::gold);
    g.cylinder(vec3(0), 0.5f, 0.26f, 2, 16, pal::goldDeep);
    g.box(vec3(0), vec3(0.16f, 0.56f, 0.3f), pal::gold);
    return finishItem(parent, "coin", g, Group::Glow, 0.35f);
}

Node* magnet(Node* parent) {
    Geo g;
    // A U in the x-y plane: two arms, a round bottom of five turned blocks, silver poles on top.
    constexpr float armX = 0.55f, armW = 0.36f, depth = 0.4f;
    for (float x : {-armX, armX}) {
        g.box(vec3(x, 0.25f, 0), vec3(armW, 0.7f, depth), pal::magnetRed);
        g.box(vec3(x, 0.75f, 0), vec3(armW + 0.02f, 0.3f, depth + 0.02f), pal::steel);
    }
    for (int i = 0; i < 5; ++i) {
        const float a = 3.14159265f * (static_cast<float>(i) + 0.5f) / 5.0f;  // 0..pi along the bottom
        const vec3 at(-std::cos(a) * armX, -0.1f - std::sin(a) * armX, 0.0f);
        const float deg = a * 57.2957795f;  // the block follows the curve
        g.box(at, vec3(armW, 0.4f, depth), vec3(0, 0, deg), pal::magnetRed);
    }
    return finishItem(parent, "magnet", g, Group::Glow, 0.35f);
}

Node* shield(Node* parent) {
    Geo g;
    // A pale rim behind a blue face: a square top and a diamond below that makes the point.
    g.box(vec3(0, 0.3f, 0.05f), vec3(1.5f, 0.9f, 0.22f), pal::shieldLight);
    g.box(vec3(0, -0.15f, 0.05f), vec3(1.06f, 1.06f, 0.22f), vec3(0, 0, 45), pal::shieldLight);
    g.box(vec3(0, 0.3f, 0), vec3(1.3f, 0.8f, 0.3f), pal::shieldBlue);
    g.box(vec3(0, -0.15f, 0), vec3(0.92f, 0.92f, 0.3f), vec3(0, 0, 45), pal::shieldBlue);
    // A white star on both faces: two squares, one turned by 45 degrees.
    for (float z : {-0.17f, 0.17f}) {
        g.box(vec3(0, 0.12f, z), vec3(0.5f, 0.5f, 0.04f), pal::kerbWhite);
        g.box(vec3(0, 0.12f, z), vec3(0.5f, 0.5f, 0.04f), vec3(0, 0, 45), pal::kerbWhite);
    }
    return finishItem(parent, "shield", g, Group::Glow, 0.35f);
}

Node* heart(Node* parent) {
    Geo g;
    // A square turned 45 degrees with two round lobes on its upper edges.
    constexpr float side = 1.0f;
    const float half = side * 0.70710678f;
    const float drop = -0.08f;
    g.box(vec3(0, drop, 0), vec3(side, side, 0.4f), vec3(0, 0, 45), pal::heartRed);
    for (float x : {-half * 0.5f, half * 0.5f})
        g.cylinder(vec3(x, drop + half * 0.5f, 0), side * 0.5f, 0.4f, 2, 14, pal::heartRed);
    // A small highlight on the upper-left lobe.
    for (float z : {-0.21f, 0.21f})
        g.box(vec3(-half * 0.6f, drop + half * 0.75f, z), vec3(0.18f, 0.12f, 0.03f), vec4(1, 0.75f, 0.8f, 1));
    return finishItem(parent, "heart", g, Group::Glow, 0.35f);
}

Node* speedPad(Node* parent) {
    Geo g;
    // A dark pad, glowing side rails and three chevrons pointing down the road (+z).
    g.box(vec3(0, 0.02f, 0), vec3(4.0f, 0.04f, 6.0f), pal::padBase);
    for (float x : {-1.9f, 1.9f}) g.box(vec3(x, 0.05f, 0), vec3(0.2f, 0.02f, 6.0f), pal::padChevron);
    constexpr float armLen = 1.7f, armW = 0.42f, spanX = 1.15f, spanZ = 0.95f;
    const float deg = std::atan2(spanX, spanZ) * 57.2957795f;
    for (int i = 0; i < 3; ++i) {
        const float z = -1.9f + 1.9f * static_cast<float>(i);
        g.box(vec3(-spanX * 0.5f, 0.055f, z), vec3(armW, 0.02f, armLen), vec3(0, deg, 0), pal::padChevron);
        g.box(vec3(spanX * 0.5f, 0.055f, z), vec3(armW, 0.02f, armLen), vec3(0, -deg, 0), pal::padChevron);
    }
    return finishItem(parent, "speedPad", g, Group::Glow, 0.0f);
}

Node* obstacle(Node* parent, float groundY) {
    Geo g;
    // A road-works barrier: two striped boards on four legs, a cone at each end.
    const float y0 = groundY;
    for (float x : {-1.25f, 1.25f})
        for (float z : {-0.2f, 0.2f}) g.box(vec3(x, y0 + 0.6f, z), vec3(0.12f, 1.2f, 0.1f), pal::steelDark);
    for (float h : {0.95f, 0.5f}) {
        const float hgt = h > 0.9f ? 0.4f : 0.26f;
        for (int i = 0; i < 6; ++i)
            g.box(vec3(-1.25f + 0.5f * static_cast<float>(i) + 0.0f, y0 + h, 0), vec3(0.5f, hgt, 0.14f),
                  i % 2 ? pal::kerbWhite : pal::barrierOrange);
    }
    for (float x : {-1.85f, 1.85f}) {
        g.box(vec3(x, y0 + 0.03f, 0), vec3(0.7f, 0.06f, 0.7f), pal::black);
        g.cone(vec3(x, y0 + 0.06f, 0), 0.3f, 0.05f, 0.9f, 10, pal::barrierOrange);
        g.cylinder(vec3(x, y0 + 0.55f, 0), 0.17f, 0.14f, 1, 10, pal::kerbWhite);
    }
    return finishItem(parent, "obstacle", g, Group::Lit, 0.0f);
}

}  // namespace content::models
