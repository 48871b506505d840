/*
 * Converts between Euler angles in degrees and quaternions, going through the rotation matrix on
 * the way back.
 */
#include "engine/math/Euler.h"
#include <algorithm>
#include <cmath>

namespace engine {
namespace {
constexpr float kRad = 3.14159265358979f / 180.0f;
float wrap360(float a) {
    a = std::fmod(a, 360.0f);
    if (a < 0) a += 360.0f;
    // A tiny negative angle plus 360 can round to 360 itself; snapping to 0 keeps the result below
    // a full turn.
    if (a >= 359.9999f) a = 0;
    return a;
}
}  // namespace

glm::quat eulerToQuat(const glm::vec3& deg) {
    const glm::quat qx = glm::angleAxis(deg.x * kRad, glm::vec3(1, 0, 0));
    const glm::quat qy = glm::angleAxis(deg.y * kRad, glm::vec3(0, 1, 0));
    const glm::quat qz = glm::angleAxis(deg.z * kRad, glm::vec3(0, 0, 1));
    return glm::normalize(qy * qx * qz);  // z first, then x, then y
}

glm::vec3 quatToEuler(const glm::quat& q) {
    const glm::mat3 m = glm::mat3_cast(glm::normalize(q));  // m[col][row]
    // Rounding may push the sine slightly past 1, where asin gives NaN.
    const float sx = std::clamp(-m[2][1], -1.0f, 1.0f);
    const float x = std::asin(sx);
    float y, z;
    if (std::fabs(sx) < 0.99999f) {
        y = std::atan2(m[2][0], m[2][2]);
        z = std::atan2(m[0][1], m[1][1]);
    } else {  // gimbal lock: put all of the turn into y
        y = std::atan2(-m[0][2], m[0][0]);
        // Here y and z turn about the same line, so one can be fixed.
        z = 0;
    }
    return {wrap360(x / kRad), wrap360(y / kRad), wrap360(z / kRad)};
}
}  // namespace engine
