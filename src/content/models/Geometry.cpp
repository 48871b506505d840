/*
 * Merges simple solids and cards into one vertex-coloured mesh and hangs it on scene nodes. A Geo
 * gathers shapes, mostly through append(), which shifts the indices past the corners already held;
 * cones go in face by face. dropTriangles() and shade() rework what has been gathered so far, so
 * they come after the shapes and before build(), which hands the arrays over and empties the Geo.
 * attachMesh() calls build(), lets sharedMesh() swap the result for an equal living mesh, and adds
 * a fresh material chosen by group. sharedMesh() leaves a mesh with parts from splitAlongZ()
 * alone.
 */
#include "content/models/Geometry.h"
#include "content/models/Sprites.h"
#include "engine/math/Euler.h"
#include "engine/render/Material.h"
#include "engine/scene/Node.h"
#include <algorithm>
#include <cmath>
#include <glm/gtc/constants.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace content::models {

namespace {

// The rightmost factor acts first: a solid built round the origin turns about its own centre and
// only then moves to `center`.
glm::mat4 placement(const glm::vec3& center, const glm::vec3& eulerDeg) {
    return glm::translate(glm::mat4(1.0f), center) * glm::mat4_cast(engine::eulerToQuat(eulerDeg));
}

// One flat polygon (3 or 4 corners) whose face shows away from `inside`: the corners are put in
// the order the renderer expects (clockwise seen from outside, cross(b - a, c - a) outward).
void orientedFace(engine::Mesh& m, const glm::vec3* corners, int count, const glm::vec3& inside, const glm::vec4& color) {
    glm::vec3 c[4];
    for (int i = 0; i < count; ++i) c[i] = corners[i];
    glm::vec3 n = glm::cross(c[1] - c[0], c[2] - c[0]);
    // A quad whose first two corners coincide, as a cone side does with r0 = 0, has no area in its
    // first triangle, so the normal comes from the second.
    if (glm::dot(n, n) < 1e-14f && count == 4) n = glm::cross(c[2] - c[0], c[3] - c[0]);
    glm::vec3 mid(0.0f);
    for (int i = 0; i < count; ++i) mid += c[i];
    mid /= static_cast<float>(count);
    // A negative dot means the corners run the wrong way round. Reversing all but the first turns
    // 0 1 2 3 into 0 3 2 1, and n has to flip with them.
    if (glm::dot(n, mid - inside) < 0.0f) {
        for (int i = 1, j = count - 1; i < j; ++i, --j) std::swap(c[i], c[j]);
        n = -n;
    }
    n = glm::dot(n, n) > 1e-14f ? glm::normalize(n) : glm::vec3(0, 1, 0);
    const uint32_t base = static_cast<uint32_t>(m.positions.size());
    static const glm::vec2 uv[4] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    for (int i = 0; i < count; ++i) {
        m.positions.push_back(c[i]);
        m.normals.push_back(n);
        m.colors.push_back(color);
        m.uvs.push_back(uv[i]);
    }
    m.indices.insert(m.indices.end(), {base, base + 1, base + 2});
    if (count == 4) m.indices.insert(m.indices.end(), {base, base + 2, base + 3});
}

}  // namespace

// The base is read before corners are added, so source index 2 appended after 24 corners becomes
// 26. Missing normals, colours or uvs get defaults, which keeps the arrays equally long. Normals
// are turned by the upper 3x3 alone, which suits rotation but not uneven scaling.
Geo& Geo::append(const engine::Mesh& src, const glm::mat4& xf) {
    const uint32_t base = static_cast<uint32_t>(m_mesh.positions.size());
    const glm::mat3 rot(xf);
    for (size_t i = 0; i < src.positions.size(); ++i) {
        m_mesh.positions.push_back(glm::vec3(xf * glm::vec4(src.positions[i], 1.0f)));
        m_mesh.normals.push_back(i < src.normals.size() ? glm::normalize(rot * src.normals[i]) : glm::vec3(0, 1, 0));
        m_mesh.colors.push_back(i < src.colors.size() ? src.colors[i] : glm::vec4(1.0f));
        m_mesh.uvs.push_back(i < src.uvs.size() ? src.uvs[i] : glm::vec2(0.0f));
    }
    for (uint32_t idx : src.indices) m_mesh.indices.push_back(base + idx);
    return *this;
}

Geo& Geo::box(const glm::vec3& center, const glm::vec3& size, const glm::vec4& color) {
    engine::MeshBuilder b;
    b.box(center, size, color);
    return append(*b.build(), glm::mat4(1.0f));
}

Geo& Geo::box(const glm::vec3& center, const glm::vec3& size, const glm::vec3& eulerDeg, const glm::vec4& color) {
    engine::MeshBuilder b;
    b.box(glm::vec3(0.0f), size, color);
    return append(*b.build(), placement(center, eulerDeg));
}

Geo& Geo::wedge(const glm::vec3& center, const glm::vec3& size, float frontHeight, const glm::vec4& color) {
    engine::MeshBuilder b;
    b.wedge(center, size, frontHeight, color);
    return append(*b.build(), glm::mat4(1.0f));
}

Geo& Geo::wedge(const glm::vec3& center, const glm::vec3& size, float frontHeight, const glm::vec3& eulerDeg,
                const glm::vec4& color) {
    engine::MeshBuilder b;
    b.wedge(glm::vec3(0.0f), size, frontHeight, color);
    return append(*b.build(), placement(center, eulerDeg));
}

Geo& Geo::cylinder(const glm::vec3& center, float radius, float length, int axis, int sides, const glm::vec4& color) {
    engine::MeshBuilder b;
    b.cylinder(center, radius, length, axis, sides, color);
    return append(*b.build(), glm::mat4(1.0f));
}

// Every face has corners of its own, so the edges stay hard. A frustum takes 10 corners a side and
// a pointed cone 6: 100 or 60 for ten sides.
Geo& Geo::cone(const glm::vec3& base, float r0, float r1, float height, int sides, const glm::vec4& color) {
    if (sides < 3) sides = 3;
    const glm::vec3 top = base + glm::vec3(0, height, 0);
    // A point halfway up the axis, from which orientedFace() tells outward for sides, cap and
    // bottom alike, so the corner order below need not be right.
    const glm::vec3 inside = base + glm::vec3(0, height * 0.5f, 0);
    auto ring = [&](int i, float r, const glm::vec3& at) {
        const float t = glm::two_pi<float>() * static_cast<float>(i) / static_cast<float>(sides);
        return at + glm::vec3(std::cos(t) * r, 0.0f, std::sin(t) * r);
    };
    for (int i = 0; i < sides; ++i) {
        const glm::vec3 b0 = ring(i, r0, base), b1 = ring(i + 1, r0, base);
        if (r1 > 1e-4f) {
            const glm::vec3 side[4] = {b0, b1, ring(i + 1, r1, top), ring(i, r1, top)};
            orientedFace(m_mesh, side, 4, inside, color);
            const glm::vec3 cap[3] = {top, ring(i, r1, top), ring(i + 1, r1, top)};
            orientedFace(m_mesh, cap, 3, inside, color);
        } else {
            const glm::vec3 side[3] = {b0, b1, top};
            orientedFace(m_mesh, side, 3, inside, color);
        }
        const glm::vec3 bottom[3] = {base, b0, b1};
        orientedFace(m_mesh, bottom, 3, inside, color);
    }
    return *this;
}

Geo& Geo::quad(const glm::vec3& a, const glm::vec3& b, const glm::vec3& c, const glm::vec3& d, const glm::vec4& color) {
    return quad(a, b, c, d, color, color, color, color);
}

Geo& Geo::quad(const glm::vec3& a, const glm::vec3& b, const glm::vec3& c, const glm::vec3& d, const glm::vec4& ca,
               const glm::vec4& cb, const glm::vec4& cc, const glm::vec4& cd) {
    engine::MeshBuilder mb;
    mb.quad(a, b, c, d, glm::vec4(1.0f));
    engine::MeshPtr m = mb.build();
    // The builder writes both sides, four corners each, in the orders a b c d and d c b a.
    const glm::vec4 front[4] = {ca, cb, cc, cd}, back[4] = {cd, cc, cb, ca};
    // The back side lists the corners in reverse, so its colours are reversed too: index 5 is
    // corner c and takes cc, the same as index 2.
    for (size_t i = 0; i < m->colors.size(); ++i) m->colors[i] = i < 4 ? front[i] : back[(i - 4) % 4];
    return append(*m, glm::mat4(1.0f));
}

Geo& Geo::card(const glm::vec3& a, const glm::vec3& b, const glm::vec3& c, const glm::vec3& d, const glm::vec4& uvRect,
               const glm::vec4& color) {
    // v grows downwards on the sheet, so the bottom corners take w: the cell (0, 0, 0.5, 0.5)
    // gives a (0, 0.5), b (0, 0), c (0.5, 0) and d (0.5, 0.5).
    return card(a, b, c, d, glm::vec2(uvRect.x, uvRect.w), glm::vec2(uvRect.x, uvRect.y), glm::vec2(uvRect.z, uvRect.y),
                glm::vec2(uvRect.z, uvRect.w), color);
}

Geo& Geo::card(const glm::vec3& a, const glm::vec3& b, const glm::vec3& c, const glm::vec3& d, const glm::vec2& ua,
               const glm::vec2& ub, const glm::vec2& uc, const glm::vec2& ud, const glm::vec4& color) {
    engine::MeshBuilder mb;
    mb.quad(a, b, c, d, color);
    engine::MeshPtr m = mb.build();
    // The builder writes both sides, four corners each, in the orders a b c d and d c b a.
    const glm::vec2 front[4] = {ua, ub, uc, ud}, back[4] = {ud, uc, ub, ua};
    for (size_t i = 0; i < m->uvs.size(); ++i) m->uvs[i] = i < 4 ? front[i] : back[(i - 4) % 4];
    return append(*m, glm::mat4(1.0f));
}

Geo& Geo::dropTriangles(bool (*drop)(const glm::vec3& a, const glm::vec3& b, const glm::vec3& c)) {
    const size_t n = m_mesh.positions.size();
    std::vector<uint32_t> kept;
    kept.reserve(m_mesh.indices.size());
    // Serves twice: first as a mark, where UINT32_MAX means no kept triangle uses the corner, then
    // as the corner's new position. If only triangle 3 4 5 of six corners survives, 3 becomes 0, 4
    // becomes 1 and 5 becomes 2.
    std::vector<uint32_t> newIndex(n, UINT32_MAX);
    for (size_t i = 0; i + 2 < m_mesh.indices.size(); i += 3) {
        const uint32_t a = m_mesh.indices[i], b = m_mesh.indices[i + 1], c = m_mesh.indices[i + 2];
        if (a >= n || b >= n || c >= n) continue;
        if (drop(m_mesh.positions[a], m_mesh.positions[b], m_mesh.positions[c])) continue;
        kept.insert(kept.end(), {a, b, c});
        newIndex[a] = newIndex[b] = newIndex[c] = 0;
    }
    // The corners still used, in their order.
    engine::Mesh out;
    for (size_t v = 0; v < n; ++v) {
        if (newIndex[v] == UINT32_MAX) continue;
        newIndex[v] = static_cast<uint32_t>(out.positions.size());
        out.positions.push_back(m_mesh.positions[v]);
        if (v < m_mesh.normals.size()) out.normals.push_back(m_mesh.normals[v]);
        if (v < m_mesh.colors.size()) out.colors.push_back(m_mesh.colors[v]);
        if (v < m_mesh.uvs.size()) out.uvs.push_back(m_mesh.uvs[v]);
    }
    for (uint32_t& i : kept) i = newIndex[i];
    out.indices = std::move(kept);
    m_mesh.positions = std::move(out.positions);
    m_mesh.normals = std::move(out.normals);
    m_mesh.colors = std::move(out.colors);
    m_mesh.uvs = std::move(out.uvs);
    m_mesh.indices = std::move(out.indices);
    return *this;
}

Geo& Geo::shade(float amount) {
    const glm::vec3 toLight = glm::normalize(glm::vec3(0.35f, 0.8f, -0.5f));
    for (size_t i = 0; i < m_mesh.colors.size() && i < m_mesh.normals.size(); ++i) {
        const float lambert = glm::clamp(glm::dot(m_mesh.normals[i], toLight), 0.0f, 1.0f);
        // With amount 0.35 a face turned from the light keeps 0.65 of its colour, and one facing
        // straight up, where lambert is about 0.8, keeps 0.93. The factor multiplies the stored
        // colour, so a second call darkens again.
        const float k = 1.0f - amount * (1.0f - lambert);
        glm::vec4& c = m_mesh.colors[i];
        c = glm::vec4(glm::vec3(c) * k, c.a);
    }
    return *this;
}

engine::MeshPtr Geo::build() {
    auto mesh = std::make_shared<engine::Mesh>();
    mesh->positions = std::move(m_mesh.positions);
    mesh->normals = std::move(m_mesh.normals);
    mesh->colors = std::move(m_mesh.colors);
    mesh->uvs = std::move(m_mesh.uvs);
    mesh->indices = std::move(m_mesh.indices);
    // A moved-from vector has no promised content, so the reset is what makes empty() true and
    // lets the Geo be filled again.
    m_mesh = engine::Mesh();
    return mesh;
}

void splitAlongZ(engine::Mesh& m, float step) {
    const size_t n = m.positions.size();
    const size_t triangles = m.indices.size() / 3;
    m.parts.clear();
    if (!(step > 0.0f) || triangles == 0) return;
    for (uint32_t i : m.indices)
        if (i >= n) return;  // a broken mesh stays as it is
    float z0 = m.positions.front().z;
    for (const glm::vec3& p : m.positions) z0 = std::min(z0, p.z);
    // Each triangle's stretch and side; a part is a run of triangles in a row with the same.
    int runKey = -1;
    for (size_t t = 0; t < triangles; ++t) {
        const glm::vec3& a = m.positions[m.indices[t * 3]];
        const glm::vec3& b = m.positions[m.indices[t * 3 + 1]];
        const glm::vec3& c = m.positions[m.indices[t * 3 + 2]];
        const float lo = std::min({a.z, b.z, c.z}), hi = std::max({a.z, b.z, c.z});
        int key = 0;  // longer than a stretch
        if (hi - lo <= step) {
            // k counts stretches from the lowest z to the triangle's middle. With step 10 and z0
            // -50, a triangle from -32 to -28 gives k = 2 and key 5, or 6 when its x sum is
            // positive. The 1 leaves key 0 to long triangles.
            const int k = static_cast<int>(((lo + hi) * 0.5f - z0) / step);
            key = 1 + k * 2 + (a.x + b.x + c.x > 0.0f ? 1 : 0);
        }
        // Only neighbours in index order join, because a part is one range of indices; the same
        // key met again later opens another part.
        if (key != runKey || m.parts.empty()) {
            engine::Mesh::Part part;
            part.firstIndex = static_cast<uint32_t>(t * 3);
            part.bounds = engine::Bounds(a, glm::vec3(0.0f));
            m.parts.push_back(part);
            runKey = key;
        }
        engine::Mesh::Part& part = m.parts.back();
        part.indexCount += 3;
        part.bounds.encapsulate(a);
        part.bounds.encapsulate(b);
        part.bounds.encapsulate(c);
    }
    for (engine::Mesh::Part& part : m.parts) part.bounds.extents += glm::vec3(0.01f);  // rounding never trims a corner
}

const char* shaderName(Group g) {
    switch (g) {
        case Group::Glow: return "Unlit/Color";
        case Group::Beam:
        case Group::Light: return "Particles/Additive";
        case Group::Lit:
        default: return "Mobile/Diffuse";
    }
}

namespace {

template <class T>
size_t bytesHash(const std::vector<T>& v) {
    return std::hash<std::string_view>()(std::string_view(reinterpret_cast<const char*>(v.data()), v.size() * sizeof(T)));
}

template <class T>
bool sameBytes(const std::vector<T>& a, const std::vector<T>& b) {
    // Empty vectors may hand out null pointers, which memcmp must not be given even for zero
    // bytes.
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

// The meshes built so far, by a hash of their arrays; a mesh no renderer holds any more drops out.
struct BuiltMeshes {
    // Weak references, so the table does not keep a mesh alive; an expired entry stays until the
    // next sweep.
    std::unordered_multimap<size_t, std::weak_ptr<engine::Mesh>> byHash;
    size_t sweepAt = 64;  // entries at which the ones of meshes gone are swept out
};
BuiltMeshes& builtMeshes() {
    static BuiltMeshes b;
    return b;
}

}  // namespace

engine::MeshPtr sharedMesh(engine::MeshPtr mesh) {
    // Null, split and GPU-only meshes pass through unregistered: the comparison below covers the
    // five arrays, not the parts.
    if (!mesh || !mesh->parts.empty() || mesh->gpuOnly) return mesh;
    size_t h = bytesHash(mesh->positions);
    for (size_t part : {bytesHash(mesh->normals), bytesHash(mesh->colors), bytesHash(mesh->uvs), bytesHash(mesh->indices)})
        h = h * 1000003u ^ part;
    BuiltMeshes& b = builtMeshes();
    const auto [first, last] = b.byHash.equal_range(h);
    for (auto it = first; it != last; ++it) {
        const engine::MeshPtr other = it->second.lock();
        // An equal hash is only a hint, so the arrays are compared in full. Parts and gpuOnly are
        // checked again because the registered mesh may have changed since it was stored.
        if (other && other->parts.empty() && !other->gpuOnly && sameBytes(other->positions, mesh->positions) &&
            sameBytes(other->normals, mesh->normals) && sameBytes(other->colors, mesh->colors) &&
            sameBytes(other->uvs, mesh->uvs) && sameBytes(other->indices, mesh->indices))
            return other;
    }
    // Sweeping only at a threshold spreads the cost of the full walk: with 64 entries of which 40
    // are alive, the next sweep waits for 80.
    if (b.byHash.size() >= b.sweepAt) {
        for (auto it = b.byHash.begin(); it != b.byHash.end();) it = it->second.expired() ? b.byHash.erase(it) : std::next(it);
        b.sweepAt = std::max<size_t>(64, b.byHash.size() * 2);
    }
    b.byHash.emplace(h, mesh);
    return mesh;
}

engine::MeshRenderer* attachMesh(engine::Node* node, Geo& geo, Group group, bool shareIdentical) {
    if (!node || geo.empty()) return nullptr;
    auto* mr = node->addComponent<engine::MeshRenderer>();
    mr->mesh = shareIdentical ? sharedMesh(geo.build()) : geo.build();
    auto mat = std::make_shared<engine::Material>(engine::Shader::find(shaderName(group)));
    mat->setColor(glm::vec4(1.0f));
    if (group == Group::Beam || group == Group::Light) mat->setColor("_TintColor", glm::vec4(1.0f));
    if (group == Group::Light) mat->mainTexture = spriteSheet();
    mr->materials.push_back(std::move(mat));
    return mr;
}

engine::Node* meshChild(engine::Node* parent, const std::string& name, Geo& geo, Group group, bool shareIdentical) {
    // Tested here as well as in attachMesh(), or empty geometry would leave a bare child node
    // behind.
    if (!parent || geo.empty()) return nullptr;
    engine::Node* n = engine::Node::create(name, parent);
    attachMesh(n, geo, group, shareIdentical);
    return n;
}

// A xorshift step: state 1 becomes 270369. Zero would map to itself for good, which is why the
// constructor swaps it for 1. The top 24 bits fit a float exactly, so the result runs from 0 to
// just under 1; 270369 gives 1056 / 16777216.
float Scatter::next() {
    m_state ^= m_state << 13;
    m_state ^= m_state >> 17;
    m_state ^= m_state << 5;
    return static_cast<float>(m_state >> 8) * (1.0f / 16777216.0f);
}

}  // namespace content::models
