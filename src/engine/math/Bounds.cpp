/*
 * Computes the world box around a transformed local box, and tests a ray against a box by
 * narrowing its range of distances one axis at a time.
 */
#include "engine/math/Bounds.h"
#include <algorithm>
#include <cmath>
#include <utility>

namespace engine {

Bounds worldBoundsOfBox(const glm::mat4& m, const glm::vec3& c, const glm::vec3& size) {
    const glm::vec3 centre = glm::vec3(m * glm::vec4(c, 1.0f));
    const glm::vec3 h = size * 0.5f;
    glm::vec3 ext(0.0f);
    for (int axis = 0; axis < 3; ++axis) {
        // The absolute values add up because the farthest corner takes each half-axis with
        // whichever sign points outwards.
        const glm::vec3 col = glm::vec3(m[axis]) * h[axis];  // the box's half-axis in world space
        ext += glm::abs(col);
    }
    Bounds b;
    b.center = centre;
    b.extents = ext;
    return b;
}

bool Bounds::intersectRay(const glm::vec3& origin, const glm::vec3& direction, float* distance) const {
    const glm::vec3 lo = min(), hi = max();
    // Starting at 0 rather than minus infinity rejects boxes behind the origin.
    float tNear = 0.0f;
    float tFar = INFINITY;
    for (int axis = 0; axis < 3; ++axis) {
        const float o = origin[axis], d = direction[axis];
        if (std::fabs(d) < 1e-12f) {
            // Parallel to this pair of faces: inside the slab or never.
            if (o < lo[axis] || o > hi[axis]) return false;
            continue;
        }
        float t0 = (lo[axis] - o) / d;
        float t1 = (hi[axis] - o) / d;
        // A negative direction component meets the high face first.
        if (t0 > t1) std::swap(t0, t1);
        tNear = std::max(tNear, t0);
        tFar = std::min(tFar, t1);
        if (tNear > tFar) return false;
    }
    if (distance) *distance = tNear;
    return true;
}

}  // namespace engine
