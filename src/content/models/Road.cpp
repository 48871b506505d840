// The road: a 20-wide strip of asphalt with three lanes, dashed lines between them, solid edge
// lines and low kerbs, and four kinds of roadside scenery. All static scenery of a segment is
// merged by material — one lit mesh and at most one glowing mesh — and kept beyond |x| = 11 and
// within the segment's length, so it never blocks a lane and never changes the measured length.
#include "content/models/Geometry.h"
#include "content/models/Models.h"
#include "content/models/Palette.h"
#include "engine/core/Log.h"
#include "engine/scene/Node.h"
#include <algorithm>
#include <cmath>
#include <string>

namespace content::models {

namespace pal = palette;
using engine::Node;
using glm::vec3;
using glm::vec4;

namespace {

constexpr float kLineY = 0.03f;      // paint floats this high over the asphalt (no depth fighting)
constexpr float kEdgeLineX = 9.3f;
constexpr float kDash = 4.0f, kDashStep = 10.0f;
constexpr float kGroundFar = GROUND_HALF_WIDTH;  // grounds reach this far out on each side
constexpr float kSceneryStretch = 50.0f;  // the scenery's parts along the road (drawn when in view)

// A flat rectangle of paint on the road, x0..x1 by z0..z1.
void paint(Geo& g, float x0, float x1, float z0, float z1, const vec4& c) {
    g.quad(vec3(x0, kLineY, z0), vec3(x0, kLineY, z1), vec3(x1, kLineY, z1), vec3(x1, kLineY, z0), c);
}

// Both roadsides: the callback gets the side sign (-1 left, +1 right).
template <class F>
void bothSides(F&& f) {
    f(-1.0f);
    f(1.0f);
}

// Ground from |x| = 11 out to kGroundFar on each side, its top at y = top.
void grounds(Geo& g, float length, float top, const vec4& left, const vec4& right) {
    const float w = kGroundFar - SCENERY_MIN_X;
    g.box(vec3(-(SCENERY_MIN_X + w * 0.5f), top - 0.1f, 0), vec3(w, 0.2f, length), left);
    g.box(vec3(SCENERY_MIN_X + w * 0.5f, top - 0.1f, 0), vec3(w, 0.2f, length), right);
}

// Props are scattered along z in slots, each kept inside the segment with its half size.
struct Slots {
    float length, step;
    int count() const { return std::max(1, static_cast<int>(length / step)); }
    float at(int i, float jitter, float halfSize) const {
        const float z = -length * 0.5f + step * (static_cast<float>(i) + 0.5f) + jitter;
        const float lim = std::max(0.0f, length * 0.5f - halfSize);
        return std::clamp(z, -lim, lim);
    }
};

float sideX(float side, float dist) { return side * std::max(dist, SCENERY_MIN_X); }

// A wedge whose low side faces the road: `across` wide in x, `along` long in z.
void facingRoad(Geo& g, const vec3& center, float across, float h, float along, float lowHeight, float side,
                const vec4& c) {
    // Turned a quarter about y, the wedge's width runs along the road and its front towards it.
    g.wedge(center, vec3(along, h, across), lowHeight, vec3(0, side > 0 ? -90.0f : 90.0f, 0), c);
}

// ---- 0: countryside -----------------------------------------------------------------------------

void tree(Geo& g, const vec3& at, float scale, const vec4& leaves) {
    g.box(at + vec3(0, 0.9f * scale, 0), vec3(0.45f, 1.8f, 0.45f) * scale, pal::trunk);
    g.cone(at + vec3(0, 1.3f * scale, 0), 1.8f * scale, 0.0f, 2.8f * scale, 6, leaves);
    g.cone(at + vec3(0, 2.8f * scale, 0), 1.3f * scale, 0.0f, 2.4f * scale, 6, leaves);
}

void countryside(Geo& lit, Geo&, float length, Scatter& rnd) {
    grounds(lit, length, -0.02f, pal::grass, pal::grass);
    bothSides([&](float side) {
        // A white fence: two long rails on posts.
        const float fx = side * 12.2f;
        for (float y : {0.5f, 0.95f}) lit.box(vec3(fx, y, 0), vec3(0.1f, 0.12f, length), pal::fence);
        Slots posts{length, 12.0f};
        for (int i = 0; i < posts.count(); ++i) lit.box(vec3(fx, 0.55f, posts.at(i, 0, 0.1f)), vec3(0.16f, 1.1f, 0.16f), pal::fence);
        // Darker fields beyond the fence.
        Slots fields{length, 60.0f};
        for (int i = 0; i < fields.count(); ++i) {
            if (rnd.next() < 0.4f) continue;
            const float w = rnd.range(12, 30), d = std::min(rnd.range(20, 50), length);
            const float x = sideX(side, 18.0f + w * 0.5f + rnd.range(0, 20));
            lit.box(vec3(x, -0.01f, fields.at(i, 0, d * 0.5f)), vec3(w, 0.02f, d), pal::grassDark);
        }
        // A near row of trees and a loose far row.
        Slots nearRow{length, 16.0f};
        for (int i = 0; i < nearRow.count(); ++i) {
            const float s = rnd.range(0.8f, 1.3f);
            tree(lit, vec3(sideX(side, rnd.range(15.0f, 22.0f)), 0, nearRow.at(i, rnd.range(-5, 5), 2.0f * s)), s,
                 rnd.next() < 0.5f ? pal::leaf : pal::leafLight);
        }
        Slots farRow{length, 24.0f};
        for (int i = 0; i < farRow.count(); ++i) {
            const float s = rnd.range(1.2f, 2.0f);
            tree(lit, vec3(sideX(side, rnd.range(30.0f, 70.0f)), 0, farRow.at(i, rnd.range(-8, 8), 2.0f * s)), s, pal::leaf);
        }
        // Low green hills on the horizon.
        Slots hills{length, 90.0f};
        for (int i = 0; i < hills.count(); ++i) {
            const float across = rnd.range(30, 50), h = rnd.range(8, 18), along = std::min(rnd.range(50, 80), length);
            facingRoad(lit, vec3(sideX(side, 95.0f + rnd.range(0, 20)), h * 0.5f - 0.1f, hills.at(i, 0, along * 0.5f)),
                       across, h, along, h * 0.3f, side, pal::grassDark);
        }
    });
}

// ---- 1: city ------------------------------------------------------------------------------------

void city(Geo& lit, Geo& glow, float length, Scatter& rnd) {
    grounds(lit, length, 0.0f, pal::pavement, pal::pavement);
    bothSides([&](float side) {
        // Lamp posts at the kerb, arms over the pavement, lamps glowing.
        Slots lamps{length, 30.0f};
        for (int i = 0; i < lamps.count(); ++i) {
            const float z = lamps.at(i, 0, 0.3f);
            const float x = side * 11.6f;
            lit.box(vec3(x, 3.5f, z), vec3(0.22f, 7.0f, 0.22f), pal::steelDark);
            lit.box(vec3(x, 7.0f, z), vec3(0.3f, 0.2f, 0.5f), pal::steelDark);
            glow.box(vec3(x, 6.8f, z), vec3(0.35f, 0.2f, 0.6f), pal::lampGlow);
        }
        // A street wall of buildings of varied heights, windows in bands on the road side.
        float z = -length * 0.5f;
        while (z < length * 0.5f - 6.0f) {
            const float d = std::min(rnd.range(12, 24), length * 0.5f - z);
            const float h = rnd.range(8, 46), depth = rnd.range(12, 20);
            const float x0 = 14.0f + rnd.range(0, 3);
            const vec4 c = pal::buildings[rnd.pick(6)];
            const float cz = z + d * 0.5f;
            lit.box(vec3(side * (x0 + depth * 0.5f), h * 0.5f, cz), vec3(depth, h, d - 1.0f), c);
            lit.box(vec3(side * (x0 + depth * 0.5f), h + 0.3f, cz), vec3(depth - 1.0f, 0.6f, d - 2.0f), pal::concrete);
            const float face = side * (x0 - 0.02f);
            for (float y = 3.0f; y < h - 1.5f; y += 3.2f)
                lit.quad(vec3(face, y, cz - d * 0.5f + 1.5f), vec3(face, y + 1.3f, cz - d * 0.5f + 1.5f),
                         vec3(face, y + 1.3f, cz + d * 0.5f - 1.5f), vec3(face, y, cz + d * 0.5f - 1.5f), pal::window);
            z += d;
        }
        // A taller skyline behind.
        Slots skyline{length, 28.0f};
        for (int i = 0; i < skyline.count(); ++i) {
            const float h = rnd.range(30, 80), w = rnd.range(14, 24), d = rnd.range(14, 24);
            lit.box(vec3(sideX(side, rnd.range(45.0f, 90.0f)), h * 0.5f, skyline.at(i, rnd.range(-5, 5), d * 0.5f)),
                    vec3(w, h, d), pal::buildings[rnd.pick(6)] * vec4(0.85f, 0.85f, 0.9f, 1.0f));
        }
    });
}

// ---- 2: coast bridge ----------------------------------------------------------------------------

void coast(Geo& lit, Geo& glow, float length, Scatter& rnd) {
    constexpr float waterY = GROUND_LOWEST_Y;
    grounds(lit, length, waterY, pal::water, pal::water);
    bothSides([&](float side) {
        // The deck's edge and a concrete barrier with a steel rail on top.
        lit.box(vec3(side * 11.5f, -0.7f, 0), vec3(1.0f, 1.4f, length), pal::concrete);
        lit.box(vec3(side * 11.4f, 0.45f, 0), vec3(0.8f, 0.9f, length), pal::concrete);
        lit.box(vec3(side * 11.3f, 1.15f, 0), vec3(0.12f, 0.12f, length), pal::steel);
        Slots posts{length, 10.0f};
        for (int i = 0; i < posts.count(); ++i) lit.box(vec3(side * 11.3f, 0.95f, posts.at(i, 0, 0.1f)), vec3(0.14f, 0.5f, 0.14f), pal::steel);
        // Piers down to the water.
        Slots piers{length, 50.0f};
        for (int i = 0; i < piers.count(); ++i)
            lit.box(vec3(side * 12.0f, (waterY - 1.4f) * 0.5f - 0.7f, piers.at(i, 0, 1.5f)), vec3(2.0f, -waterY, 3.0f),
                    pal::concrete);
        // Two tall towers with stay cables, a red light on top.
        for (float tz : {-length * 0.25f, length * 0.25f}) {
            const float top = 34.0f;
            lit.box(vec3(side * 13.0f, (top + waterY) * 0.5f, tz), vec3(1.6f, top - waterY, 2.0f), pal::concrete);
            glow.box(vec3(side * 13.0f, top + 0.4f, tz), vec3(0.6f, 0.6f, 0.6f), pal::tailLamp);
            for (int k = 1; k <= 4; ++k) {
                const float reach = 10.0f * static_cast<float>(k);
                if (std::fabs(tz) + reach + 1.0f > length * 0.5f) break;
                for (float dir : {-1.0f, 1.0f}) {
                    const float len = std::sqrt(reach * reach + (top - 2.0f - 1.0f) * (top - 2.0f - 1.0f));
                    const float tilt = std::atan2(reach, top - 3.0f) * 57.2957795f;
                    lit.box(vec3(side * 12.4f, (top - 2.0f + 1.0f) * 0.5f, tz + dir * reach * 0.5f), vec3(0.08f, len, 0.08f),
                            vec3(-dir * tilt, 0, 0), pal::kerbWhite);
                }
            }
        }
        // Bridge lamps.
        Slots lamps{length, 40.0f};
        for (int i = 0; i < lamps.count(); ++i) {
            const float z = lamps.at(i, 0, 0.3f);
            lit.box(vec3(side * 11.6f, 3.0f, z), vec3(0.18f, 5.0f, 0.18f), pal::steel);
            glow.box(vec3(side * 11.6f, 5.6f, z), vec3(0.4f, 0.25f, 0.4f), pal::lampGlow);
        }
        // Waves, sailboats and islands on the sea.
        Slots waves{length, 14.0f};
        for (int i = 0; i < waves.count(); ++i)
            lit.box(vec3(sideX(side, rnd.range(18.0f, 110.0f)), waterY + 0.02f, waves.at(i, rnd.range(-4, 4), 4.0f)),
                    vec3(rnd.range(3, 8), 0.06f, 0.5f), pal::waterLight);
        Slots boats{length, 70.0f};
        for (int i = 0; i < boats.count(); ++i) {
            if (rnd.next() < 0.3f) continue;
            const vec3 at(sideX(side, rnd.range(35.0f, 100.0f)), waterY, boats.at(i, rnd.range(-20, 20), 4.0f));
            lit.box(at + vec3(0, 0.5f, 0), vec3(2.0f, 1.0f, 6.0f), pal::kerbWhite);
            lit.wedge(at + vec3(0, 4.5f, -0.5f), vec3(0.1f, 7.0f, 4.0f), 0.0f, vec3(0, 180, 0), pal::fence);
        }
        Slots islands{length, 160.0f};
        for (int i = 0; i < islands.count(); ++i) {
            const float across = rnd.range(25, 45), h = rnd.range(6, 16);
            const float along = std::min(rnd.range(40, 70), length - 6.0f);
            if (along < 4.0f) continue;
            const vec3 at(sideX(side, 105.0f), waterY, islands.at(i, rnd.range(-20, 20), along * 0.5f + 3.0f));
            facingRoad(lit, at + vec3(0, h * 0.5f, 0), across, h, along, h * 0.25f, side, pal::grassDark);
            lit.box(at + vec3(0, 0.5f, 0), vec3(across + 6.0f, 1.0f, along + 6.0f), pal::sand);
        }
    });
}

// ---- 3: desert ----------------------------------------------------------------------------------

void cactus(Geo& g, const vec3& at, float s) {
    g.box(at + vec3(0, 1.6f * s, 0), vec3(0.55f, 3.2f, 0.55f) * s, pal::cactus);
    g.box(at + vec3(0.55f * s, 1.5f * s, 0), vec3(0.6f, 0.4f, 0.4f) * s, pal::cactus);
    g.box(at + vec3(0.75f * s, 2.1f * s, 0), vec3(0.4f, 1.0f, 0.4f) * s, pal::cactus);
    g.box(at + vec3(-0.5f * s, 2.0f * s, 0), vec3(0.5f, 0.35f, 0.35f) * s, pal::cactus);
    g.box(at + vec3(-0.65f * s, 2.5f * s, 0), vec3(0.35f, 0.8f, 0.35f) * s, pal::cactus);
}

void desert(Geo& lit, Geo&, float length, Scatter& rnd) {
    grounds(lit, length, -0.02f, pal::sand, pal::sand);
    bothSides([&](float side) {
        // Reflector posts at the road's edge.
        Slots posts{length, 25.0f};
        for (int i = 0; i < posts.count(); ++i) {
            const float z = posts.at(i, 0, 0.1f);
            lit.box(vec3(side * 11.8f, 0.5f, z), vec3(0.15f, 1.0f, 0.15f), pal::kerbWhite);
            lit.box(vec3(side * 11.8f, 0.85f, z - 0.08f), vec3(0.16f, 0.15f, 0.02f), pal::tailLamp);
        }
        // Rocks and cacti close by.
        Slots near{length, 11.0f};
        for (int i = 0; i < near.count(); ++i) {
            const float x = sideX(side, rnd.range(15.0f, 45.0f));
            const float z = near.at(i, rnd.range(-3, 3), 3.5f);
            if (rnd.next() < 0.45f) {
                cactus(lit, vec3(x, 0, z), rnd.range(0.8f, 1.4f));
            } else {
                const vec3 s(rnd.range(1.5f, 4.0f), rnd.range(1.0f, 3.0f), rnd.range(1.5f, 4.0f));
                lit.box(vec3(x, s.y * 0.35f, z), s, vec3(rnd.range(-10, 10), rnd.range(0, 90), rnd.range(-10, 10)),
                        rnd.next() < 0.5f ? pal::rock : pal::rockDark);
            }
        }
        // Darker dunes.
        Slots dunes{length, 45.0f};
        for (int i = 0; i < dunes.count(); ++i) {
            const float across = rnd.range(14, 26), h = rnd.range(1.5f, 4.0f), along = std::min(rnd.range(20, 35), length);
            facingRoad(lit, vec3(sideX(side, rnd.range(30.0f, 60.0f)), h * 0.5f - 0.05f, dunes.at(i, 0, along * 0.5f)),
                       across, h, along, 0.2f, side, pal::sandDark);
        }
        // Flat-topped mesas on the horizon.
        Slots mesas{length, 70.0f};
        for (int i = 0; i < mesas.count(); ++i) {
            const float w = rnd.range(20, 40), h = rnd.range(15, 35), d = std::min(rnd.range(30, 60), length);
            const vec3 at(sideX(side, rnd.range(80.0f, 115.0f)), 0, mesas.at(i, rnd.range(-10, 10), d * 0.5f));
            lit.box(at + vec3(0, h * 0.5f, 0), vec3(w, h, d), pal::rock);
            lit.box(at + vec3(0, h + 0.6f, 0), vec3(w * 0.9f, 1.2f, d * 0.9f), pal::rockDark);
        }
    });
}

}  // namespace

bool unseenFromTheRoad(const vec3& a, const vec3& b, const vec3& c) {
    const vec3 n = glm::cross(b - a, c - a);  // out of the front
    // Turned up, an eye high enough sees its front; turned back towards -z, an eye far enough back.
    if (n.y > 0.0f || n.z < 0.0f) return false;
    // The most any eye of the camera's region lies in front of the triangle's plane, the eye
    // short of the triangle's far end (past it, the triangle is behind the eye): nowhere.
    const float zFar = std::max({a.z, b.z, c.z});
    const float plane = std::min({glm::dot(n, a), glm::dot(n, b), glm::dot(n, c)});
    return ROAD_HALF_WIDTH * std::fabs(n.x) + n.y * RACE_EYE_LOWEST + n.z * zFar - plane <= 0.0f;
}

void roadSurface(Node* node, float length) {
    if (!node) {
        engine::Log::error("roadSurface: no node");
        return;
    }
    if (!(length >= 1.0f)) {
        engine::Log::error("roadSurface: length " + std::to_string(length) + " is too short; using 100");
        length = 100.0f;
    }
    Geo g;
    const float half = length * 0.5f;
    g.box(vec3(0, -0.15f, 0), vec3(ROAD_HALF_WIDTH * 2.0f, 0.3f, length), pal::asphalt);
    // Low kerbs from the asphalt's edge to where the scenery starts.
    for (float side : {-1.0f, 1.0f})
        g.box(vec3(side * (ROAD_HALF_WIDTH + 0.5f), -0.1f, 0), vec3(1.0f, 0.4f, length), pal::concrete);
    // Solid edge lines.
    for (float side : {-1.0f, 1.0f}) paint(g, side * kEdgeLineX - 0.15f, side * kEdgeLineX + 0.15f, -half, half, pal::laneWhite);
    // Dashes between the lanes; the pattern repeats every kDashStep so segments join seamlessly.
    for (float z = -half + 3.0f; z + kDash <= half; z += kDashStep)
        for (float x : {-LANE_LINE_X, LANE_LINE_X}) paint(g, x - 0.12f, x + 0.12f, z, z + kDash, pal::laneWhite);
    g.dropTriangles(unseenFromTheRoad);  // the undersides of the paint and the asphalt, its outer sides
    attachMesh(node, g, Group::Lit);
}

void roadScenery(Node* parent, int kind, float length, int variant) {
    if (!parent) {
        engine::Log::error("roadScenery: no parent node");
        return;
    }
    if (kind < 0 || kind >= ROAD_KIND_COUNT) {
        engine::Log::error("roadScenery: no road kind " + std::to_string(kind) + "; building kind 0");
        kind = 0;
    }
    if (!(length >= 1.0f)) {
        engine::Log::error("roadScenery: length " + std::to_string(length) + " is too short; using 100");
        length = 100.0f;
    }
    Scatter rnd(static_cast<uint32_t>(kind * 7919 + variant * 104729 + 17));
    Geo lit, glow;
    switch (kind) {
        case 1: city(lit, glow, length, rnd); break;
        case 2: coast(lit, glow, length, rnd); break;
        case 3: desert(lit, glow, length, rnd); break;
        default: countryside(lit, glow, length, rnd); break;
    }
    // Without the faces the race camera never sees (bottoms on the ground, sides turned away
    // from the road, faces turned back to the start), and in stretches along the road, so the
    // renderer leaves out those behind the camera or beyond its reach.
    lit.dropTriangles(unseenFromTheRoad);
    glow.dropTriangles(unseenFromTheRoad);
    // Edited below (split into stretches, the arrays left to the GPU): never shared.
    Node* scenery = meshChild(parent, "Scenery", lit, Group::Lit, false);
    Node* sceneryGlow = meshChild(parent, "SceneryGlow", glow, Group::Glow, false);
    for (Node* n : {scenery, sceneryGlow})
        if (n) splitAlongZ(*n->getComponent<engine::MeshRenderer>()->mesh, kSceneryStretch);
    // The merged scenery is the largest geometry of a race and nothing reads it once drawn: its
    // arrays are left to the GPU.
    if (scenery) scenery->getComponent<engine::MeshRenderer>()->mesh->gpuOnly = true;
}

void roadSegment(Node* parent, int kind, float length, int variant) {
    if (!parent) {
        engine::Log::error("roadSegment: no parent node");
        return;
    }
    roadSurface(Node::create("Surface", parent), length);
    roadScenery(parent, kind, length, variant);
}

}  // namespace content::models
