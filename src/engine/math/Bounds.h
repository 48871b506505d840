#pragma once
// An axis-aligned box: centre and half-extents.
#include <glm/glm.hpp>

namespace engine {

struct Bounds {
    glm::vec3 center{0.0f};
    glm::vec3 extents{0.0f};

    Bounds() = default;
    Bounds(const glm::vec3& c, const glm::vec3& size) : center(c), extents(size * 0.5f) {}
    static Bounds fromMinMax(const glm::vec3& mn, const glm::vec3& mx) { return Bounds((mn + mx) * 0.5f, mx - mn); }

    glm::vec3 size() const { return extents * 2.0f; }
    glm::vec3 min() const { return center - extents; }
    glm::vec3 max() const { return center + extents; }
    bool intersects(const Bounds& o) const {
        const glm::vec3 a0 = min(), a1 = max(), b0 = o.min(), b1 = o.max();
        return a0.x <= b1.x && a1.x >= b0.x && a0.y <= b1.y && a1.y >= b0.y && a0.z <= b1.z && a1.z >= b0.z;
    }
    bool contains(const glm::vec3& p) const {
        const glm::vec3 a0 = min(), a1 = max();
        return p.x >= a0.x && p.x <= a1.x && p.y >= a0.y && p.y <= a1.y && p.z >= a0.z && p.z <= a1.z;
    }
    void encapsulate(const glm::vec3& p) { *this = fromMinMax(glm::min(min(), p), glm::max(max(), p)); }
    void encapsulate(const Bounds& b) { encapsulate(b.min()); encapsulate(b.max()); }
    // Whether the ray from origin along direction (any length, not zero) meets the box; a ray
    // that starts inside meets it at distance 0. distance, when given, gets the entry distance
    // in units of direction's length.
    bool intersectRay(const glm::vec3& origin, const glm::vec3& direction, float* distance = nullptr) const;
};

// World bounds (axis-aligned) of a box given in a node's local space.
Bounds worldBoundsOfBox(const glm::mat4& localToWorld, const glm::vec3& localCenter, const glm::vec3& localSize);

}  // namespace engine
