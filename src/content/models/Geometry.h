#pragma once
// Building blocks of the procedural models: a geometry accumulator that merges many small solids
// (boxes, wedges, cylinders, cones, turned boxes) into one mesh with per-vertex colours, and the
// grouping of a model's geometry by material so each group becomes one renderer — one draw call.
#include "engine/render/Components.h"
#include "engine/render/Mesh.h"
#include <glm/glm.hpp>
#include <cstdint>
#include <string>

namespace engine {
class Node;
}

namespace content::models {

// Many solids merged into one mesh. Colours go into the vertices; the material stays white, so
// one renderer draws every colour of a group.
class Geo {
public:
    Geo& box(const glm::vec3& center, const glm::vec3& size, const glm::vec4& color);
    // A box turned by Euler angles (degrees, the engine's order) about its centre.
    Geo& box(const glm::vec3& center, const glm::vec3& size, const glm::vec3& eulerDeg, const glm::vec4& color);
    // A box whose top slopes from full height at the back (-z) to frontHeight at the front (+z).
    Geo& wedge(const glm::vec3& center, const glm::vec3& size, float frontHeight, const glm::vec4& color);
    Geo& wedge(const glm::vec3& center, const glm::vec3& size, float frontHeight, const glm::vec3& eulerDeg,
               const glm::vec4& color);
    // A cylinder along axis 0 = x, 1 = y, 2 = z.
    Geo& cylinder(const glm::vec3& center, float radius, float length, int axis, int sides, const glm::vec4& color);
    // An upright cone or frustum standing on `base` (radius r0 at the bottom, r1 at the top).
    Geo& cone(const glm::vec3& base, float r0, float r1, float height, int sides, const glm::vec4& color);
    // A flat four-corner card, seen from both sides.
    Geo& quad(const glm::vec3& a, const glm::vec3& b, const glm::vec3& c, const glm::vec3& d, const glm::vec4& color);
    // A card with its own colour per corner (fading light beams).
    Geo& quad(const glm::vec3& a, const glm::vec3& b, const glm::vec3& c, const glm::vec3& d, const glm::vec4& ca,
              const glm::vec4& cb, const glm::vec4& cc, const glm::vec4& cd);
    // A card showing one cell (u0, v0, u1, v1) of a sprite sheet, seen from both sides: corner a
    // takes the cell's bottom-left, b its top-left, c its top-right and d its bottom-right.
    Geo& card(const glm::vec3& a, const glm::vec3& b, const glm::vec3& c, const glm::vec3& d, const glm::vec4& uvRect,
              const glm::vec4& color);
    // The same with a texture coordinate of its own for each corner.
    Geo& card(const glm::vec3& a, const glm::vec3& b, const glm::vec3& c, const glm::vec3& d, const glm::vec2& ua,
              const glm::vec2& ub, const glm::vec2& uc, const glm::vec2& ud, const glm::vec4& color);
    // Leaves out the triangles `drop` picks (given the corners in order) and the corners no
    // triangle uses any more; the rest keep their order.
    Geo& dropTriangles(bool (*drop)(const glm::vec3& a, const glm::vec3& b, const glm::vec3& c));
    // Appends a mesh moved by a rigid transform (rotation and translation only).
    Geo& append(const engine::Mesh& m, const glm::mat4& transform);

    // Bakes a soft light from above and from the viewer into the vertex colours, so unlit
    // geometry keeps its form: faces turned away darken by up to `amount`.
    Geo& shade(float amount);

    bool empty() const { return m_mesh.indices.empty(); }
    size_t vertexCount() const { return m_mesh.positions.size(); }
    engine::MeshPtr build();  // the merged mesh; the accumulator is empty afterwards

private:
    engine::Mesh m_mesh;
};

// Divides a mesh into parts along z (Mesh::parts), so the renderer draws only the stretches in
// view of a long merged mesh: a part is a run of triangles in a row that lie in one stretch of
// `step` along z and on one side (x below or above 0), or that are all longer than a stretch.
// The triangles and their order stay as they were (so where two meet at one depth, the same
// one is drawn over the other).
void splitAlongZ(engine::Mesh& mesh, float step);

// The material groups a model is drawn with.
enum class Group : uint8_t {
    Lit,    // "Mobile/Diffuse": bodies, ground, scenery
    Glow,   // "Unlit/Color": lamps, stripes of light, road paint that must read at night
    Beam,   // "Particles/Additive": light beams that add their glow to what lies behind (unlit, so
            // they stay bright at night; the lit translucent shader would dim them with the scene)
    Light,  // "Particles/Additive" with the sprite sheet: soft light cards (beams on the road,
            // lamp halos, the boost trail), shaped by the sheet's cells
};
const char* shaderName(Group g);

// Hangs a mesh on a new child node with a fresh white material of the group's shader.
// Returns none (and adds nothing) for empty geometry. Geometry the same, byte for byte, as a
// mesh still in use elsewhere gets that mesh (see sharedMesh), unless `shareIdentical` is false:
// for a mesh that is edited after it is built.
engine::Node* meshChild(engine::Node* parent, const std::string& name, Geo& geo, Group group, bool shareIdentical = true);
// Puts a mesh renderer for the geometry on the node itself.
engine::MeshRenderer* attachMesh(engine::Node* node, Geo& geo, Group group, bool shareIdentical = true);
// The mesh in use elsewhere whose arrays are the same, byte for byte, as this one's; this one
// when there is none. The thirty coins of the item pool, the road's pieces and a car's four
// wheels are each one mesh then, not copies of it (every renderer keeps its own material).
// Meshes are only read once built; one that is edited afterwards must not be shared.
engine::MeshPtr sharedMesh(engine::MeshPtr mesh);

// Deterministic pseudo-random numbers for scattering scenery, so models never draw from the
// game's seeded random source (which would shift the race's sequence).
class Scatter {
public:
    explicit Scatter(uint32_t seed) : m_state(seed * 2654435761u + 0x9e3779b9u) { if (!m_state) m_state = 1; }
    float next();                                        // 0 .. 1
    float range(float lo, float hi) { return lo + (hi - lo) * next(); }
    int pick(int n) { return n > 0 ? static_cast<int>(next() * static_cast<float>(n) * 0.9999f) : 0; }

private:
    uint32_t m_state;
};

}  // namespace content::models
