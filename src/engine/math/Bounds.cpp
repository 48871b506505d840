#include "engine/math/Bounds.h"
#include <cmath>

namespace engine {

Bounds worldBoundsOfBox(const glm::mat4& m, const glm::vec3& c, const glm::vec3& size) {
    const glm::vec3 centre = glm::vec3(m * glm::vec4(c, 1.0f));
    const glm::vec3 h = size * 0.5f;
    glm::vec3 ext(0.0f);
    for (int axis = 0; axis < 3; ++axis) {
        const glm::vec3 col = glm::vec3(m[axis]) * h[axis];  // the box's half-axis in world space
        ext += glm::abs(col);
    }
    Bounds b;
    b.center = centre;
    b.extents = ext;
    return b;
}

}  // namespace engine
