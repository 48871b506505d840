#include "engine/render/Mesh.h"
#include "engine/render/GpuHooks.h"
#include <algorithm>
#include <cmath>
#include <glm/gtc/constants.hpp>

namespace engine {

Bounds Mesh::localBounds() const {
    if (arraysOnGpu && positions.empty()) return cachedBounds;
    if (positions.empty()) return Bounds();
    glm::vec3 mn = positions.front(), mx = positions.front();
    for (const glm::vec3& p : positions) {
        mn = glm::min(mn, p);
        mx = glm::max(mx, p);
    }
    return Bounds::fromMinMax(mn, mx);
}

void Mesh::compact() {
    const auto fit = [](auto& v) {
        if (v.capacity() > v.size() + v.size() / 4) v.shrink_to_fit();
    };
    fit(positions);
    fit(normals);
    fit(colors);
    fit(uvs);
    fit(indices);
    fit(parts);
}

Mesh::~Mesh() {
    if (arraysOnGpu) {
        std::vector<Mesh*>& list = gpu::meshesOnGpuOnly();
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
    if (gpuVao || gpuVbo || gpuIbo) gpu::releaseMesh(*this);
}

namespace {

// One flat face: the corners run clockwise when seen from the side the face shows (the
// left-handed convention), so cross(b - a, c - a) points out of the face.
void addFace(Mesh& m, const glm::vec3& a, const glm::vec3& b, const glm::vec3& c, const glm::vec3& d,
             const glm::vec4& color) {
    glm::vec3 n = glm::cross(b - a, c - a);
    const float len = glm::length(n);
    if (len < 1e-12f) n = glm::cross(c - a, d - a);
    n = glm::length(n) > 1e-12f ? glm::normalize(n) : glm::vec3(0, 1, 0);
    const uint32_t base = static_cast<uint32_t>(m.positions.size());
    const glm::vec3 corners[4] = {a, b, c, d};
    const glm::vec2 uv[4] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    for (int i = 0; i < 4; ++i) {
        m.positions.push_back(corners[i]);
        m.normals.push_back(n);
        m.colors.push_back(color);
        m.uvs.push_back(uv[i]);
    }
    const uint32_t idx[6] = {base, base + 1, base + 2, base, base + 2, base + 3};
    m.indices.insert(m.indices.end(), idx, idx + 6);
}

void addTriangle(Mesh& m, const glm::vec3& a, const glm::vec3& b, const glm::vec3& c, const glm::vec4& color) {
    glm::vec3 n = glm::cross(b - a, c - a);
    n = glm::length(n) > 1e-12f ? glm::normalize(n) : glm::vec3(0, 1, 0);
    const uint32_t base = static_cast<uint32_t>(m.positions.size());
    const glm::vec3 corners[3] = {a, b, c};
    const glm::vec2 uv[3] = {{0, 0}, {0.5f, 1}, {1, 0}};
    for (int i = 0; i < 3; ++i) {
        m.positions.push_back(corners[i]);
        m.normals.push_back(n);
        m.colors.push_back(color);
        m.uvs.push_back(uv[i]);
    }
    m.indices.push_back(base);
    m.indices.push_back(base + 1);
    m.indices.push_back(base + 2);
}

// The eight corners of a box whose top face may slope: index bit 0 = +x, bit 1 = +y, bit 2 = +z.
void addHexahedron(Mesh& m, const glm::vec3 v[8], const glm::vec4& color) {
    // Each face listed clockwise as seen from outside.
    addFace(m, v[0], v[2], v[3], v[1], color);  // back  (-z)
    addFace(m, v[5], v[7], v[6], v[4], color);  // front (+z)
    addFace(m, v[4], v[6], v[2], v[0], color);  // left  (-x)
    addFace(m, v[1], v[3], v[7], v[5], color);  // right (+x)
    addFace(m, v[2], v[6], v[7], v[3], color);  // top   (+y)
    addFace(m, v[4], v[0], v[1], v[5], color);  // bottom (-y)
}

}  // namespace

MeshBuilder& MeshBuilder::box(const glm::vec3& center, const glm::vec3& size, const glm::vec4& color) {
    const glm::vec3 h = size * 0.5f;
    glm::vec3 v[8];
    for (int i = 0; i < 8; ++i)
        v[i] = center + glm::vec3((i & 1) ? h.x : -h.x, (i & 2) ? h.y : -h.y, (i & 4) ? h.z : -h.z);
    addHexahedron(m_mesh, v, color);
    return *this;
}

MeshBuilder& MeshBuilder::wedge(const glm::vec3& center, const glm::vec3& size, float frontHeight,
                                const glm::vec4& color) {
    const glm::vec3 h = size * 0.5f;
    const float bottom = center.y - h.y;
    const float front = glm::clamp(frontHeight, 0.0f, size.y);
    glm::vec3 v[8];
    for (int i = 0; i < 8; ++i) {
        const bool top = (i & 2) != 0, isFront = (i & 4) != 0;
        const float y = top ? (isFront ? bottom + front : center.y + h.y) : bottom;
        v[i] = glm::vec3(center.x + ((i & 1) ? h.x : -h.x), y, center.z + (isFront ? h.z : -h.z));
    }
    if (front <= 1e-5f) {
        // The front edge has no height: a triangular prism (no degenerate front face).
        addFace(m_mesh, v[0], v[2], v[3], v[1], color);  // back
        addFace(m_mesh, v[2], v[6], v[7], v[3], color);  // sloped top
        addFace(m_mesh, v[4], v[0], v[1], v[5], color);  // bottom
        addTriangle(m_mesh, v[4], v[2], v[0], color);    // left
        addTriangle(m_mesh, v[1], v[3], v[5], color);    // right
    } else {
        addHexahedron(m_mesh, v, color);
    }
    return *this;
}

MeshBuilder& MeshBuilder::cylinder(const glm::vec3& center, float radius, float length, int axis, int sides,
                                   const glm::vec4& color) {
    if (sides < 3) sides = 3;
    if (axis < 0 || axis > 2) axis = 1;
    // Local frame: u, w span the cap, a runs along the axis; (u, w, a) keeps the handedness of
    // (x, y, z) so the faces stay clockwise from outside.
    glm::vec3 u, w, a;
    if (axis == 0) { a = {1, 0, 0}; u = {0, 1, 0}; w = {0, 0, 1}; }
    else if (axis == 1) { a = {0, 1, 0}; u = {0, 0, 1}; w = {1, 0, 0}; }
    else { a = {0, 0, 1}; u = {1, 0, 0}; w = {0, 1, 0}; }
    const glm::vec3 lo = center - a * (length * 0.5f), hi = center + a * (length * 0.5f);
    auto ring = [&](int i) {
        const float t = glm::two_pi<float>() * static_cast<float>(i) / static_cast<float>(sides);
        return (u * std::cos(t) + w * std::sin(t)) * radius;
    };
    for (int i = 0; i < sides; ++i) {
        const glm::vec3 r0 = ring(i), r1 = ring(i + 1);
        addFace(m_mesh, lo + r0, lo + r1, hi + r1, hi + r0, color);  // side
        addTriangle(m_mesh, hi, hi + r0, hi + r1, color);             // cap at +axis
        addTriangle(m_mesh, lo, lo + r1, lo + r0, color);             // cap at -axis
    }
    return *this;
}

MeshBuilder& MeshBuilder::quad(const glm::vec3& a, const glm::vec3& b, const glm::vec3& c, const glm::vec3& d,
                               const glm::vec4& color) {
    // Seen from both sides: flat cards (light beams, signs) must not vanish when turned away.
    addFace(m_mesh, a, b, c, d, color);
    addFace(m_mesh, d, c, b, a, color);
    return *this;
}

MeshPtr MeshBuilder::build() {
    auto mesh = std::make_shared<Mesh>();
    mesh->positions = std::move(m_mesh.positions);
    mesh->normals = std::move(m_mesh.normals);
    mesh->colors = std::move(m_mesh.colors);
    mesh->uvs = std::move(m_mesh.uvs);
    mesh->indices = std::move(m_mesh.indices);
    mesh->compact();
    m_mesh.positions.clear();
    m_mesh.normals.clear();
    m_mesh.colors.clear();
    m_mesh.uvs.clear();
    m_mesh.indices.clear();
    return mesh;
}

}  // namespace engine
