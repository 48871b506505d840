#pragma once
// Euler angles in degrees, applied z, then x, then y (the engine's convention), to and from
// quaternions. Angles read back lie in [0, 360).
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace engine {
glm::quat eulerToQuat(const glm::vec3& degrees);
glm::vec3 quatToEuler(const glm::quat& q);
}
