/*
 * Implements the stepping, smoothing, rotation and angle helpers, as functions that keep no state
 * of their own. smoothDamp hands its velocity back through the caller's reference, so the same
 * variable must be passed on the next call. The angle functions build on repeat, which wraps a
 * value into a range.
 */
#include "engine/math/MathUtil.h"
#include <algorithm>
#include <cfloat>
#include <cmath>

namespace engine {

float MathUtil::inverseLerp(float a, float b, float v) {
    if (a == b) return 0.0f;
    return clamp01((v - a) / (b - a));
}

float MathUtil::moveTowards(float current, float target, float maxDelta) {
    if (std::fabs(target - current) <= maxDelta) return target;
    return current + sign(target - current) * maxDelta;
}

glm::vec3 MathUtil::moveTowards(const glm::vec3& current, const glm::vec3& target, float maxDelta) {
    const glm::vec3 d = target - current;
    const float len = glm::length(d);
    // The zero test matters for a negative maxDelta, which fails the first test and would
    // otherwise lead to a division by zero.
    if (len <= maxDelta || len == 0.0f) return target;
    return current + d / len * maxDelta;
}

// The spring below is the usual game-engine approximation of a critically damped spring
// (exp(-x) by a cubic rational), with the step clamped to maxSpeed and never past the target.
float MathUtil::smoothDamp(float current, float target, float& velocity, float smoothTime, float maxSpeed,
                           float deltaTime) {
    // Written as a negation so that a NaN step also returns here, before velocity is touched.
    if (!(deltaTime > 0.0f)) return current;
    smoothTime = std::max(0.0001f, smoothTime);
    const float omega = 2.0f / smoothTime;
    const float x = omega * deltaTime;
    // With smoothTime 0.3 and a step of 0.02, x is about 0.133 and e about 0.875, close to
    // exp(-0.133).
    const float e = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
    const float originalTarget = target;
    const float maxChange = maxSpeed * smoothTime;
    const float change = clamp(current - target, -maxChange, maxChange);
    target = current - change;
    const float temp = (velocity + omega * change) * deltaTime;
    velocity = (velocity - omega * temp) * e;
    float out = target + (change + temp) * e;
    if ((originalTarget - current > 0.0f) == (out > originalTarget)) {  // went past: stop on it
        out = originalTarget;
        velocity = 0.0f;
    }
    return out;
}

glm::vec3 MathUtil::smoothDamp(const glm::vec3& current, const glm::vec3& targetIn, glm::vec3& velocity,
                               float smoothTime, float maxSpeed, float deltaTime) {
    if (!(deltaTime > 0.0f)) return current;
    smoothTime = std::max(0.0001f, smoothTime);
    const float omega = 2.0f / smoothTime;
    const float x = omega * deltaTime;
    const float e = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
    glm::vec3 change = current - targetIn;
    const float maxChange = maxSpeed * smoothTime;
    const float len = glm::length(change);
    // Caps the length rather than each component, so the direction of travel is kept.
    if (len > maxChange) change = change / len * maxChange;
    const glm::vec3 target = current - change;
    const glm::vec3 temp = (velocity + omega * change) * deltaTime;
    velocity = (velocity - omega * temp) * e;
    glm::vec3 out = target + (change + temp) * e;
    // Positive once the result lies beyond the plane through the target at right angles to the
    // approach.
    if (glm::dot(targetIn - current, out - targetIn) > 0.0f) {
        out = targetIn;
        velocity = glm::vec3(0.0f);
    }
    return out;
}

glm::quat MathUtil::slerpUnclamped(const glm::quat& a, const glm::quat& bIn, float t) {
    glm::quat b = bIn;
    float c = glm::dot(a, b);
    if (c < 0.0f) {  // q and -q are the same rotation: take the short way
        b = -b;
        c = -c;
    }
    // Below about 1.8 degrees between the two, the sine used as divisor gets close to zero, so a
    // normalised straight blend takes over.
    if (c > 0.9995f) return glm::normalize(a + (b - a) * t);
    const float angle = std::acos(std::min(c, 1.0f));
    const float s = std::sin(angle);
    return glm::normalize(a * (std::sin((1.0f - t) * angle) / s) + b * (std::sin(t * angle) / s));
}

glm::quat MathUtil::lookRotation(const glm::vec3& forward, const glm::vec3& up) {
    const float len = glm::length(forward);
    if (!(len > 1e-9f)) return glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
    const glm::vec3 f = forward / len;
    glm::vec3 r = glm::cross(up, f);  // x right, y up, z forward: right = up x forward
    // Also true for a zero up vector, whose cross product has no direction to normalise.
    if (glm::length(r) < 1e-6f) {
        // Looking straight along up: any right-angle up will do; take the world's z or x.
        const glm::vec3 alt = std::fabs(f.z) < 0.9f ? glm::vec3(0.0f, 0.0f, 1.0f) : glm::vec3(1.0f, 0.0f, 0.0f);
        r = glm::cross(alt, f);
    }
    r = glm::normalize(r);
    const glm::vec3 u = glm::cross(f, r);
    return glm::normalize(glm::quat_cast(glm::mat3(r, u, f)));
}

glm::vec3 MathUtil::slerp(const glm::vec3& a, const glm::vec3& b, float t) {
    t = clamp01(t);
    const float la = glm::length(a), lb = glm::length(b);
    // A vector this short has no reliable direction to turn, so the plain blend is used.
    if (la < 1e-6f || lb < 1e-6f) return lerpUnclamped(a, b, t);
    const glm::vec3 da = a / la, db = b / lb;
    const float c = clamp(glm::dot(da, db), -1.0f, 1.0f);
    const float len = lerpUnclamped(la, lb, t);
    if (c > 0.9995f) return glm::normalize(lerpUnclamped(da, db, t)) * len;
    const float angle = std::acos(c);
    glm::vec3 axis = glm::cross(da, db);
    if (glm::length(axis) < 1e-6f) {  // opposite directions: any perpendicular axis will do
        axis = glm::cross(da, glm::vec3(0, 1, 0));
        if (glm::length(axis) < 1e-6f) axis = glm::cross(da, glm::vec3(1, 0, 0));
    }
    axis = glm::normalize(axis);
    // From (2, 0, 0) to (0, 4, 0) at t 0.5 this turns 45 degrees about z with length 3, giving
    // about (2.12, 2.12, 0).
    return glm::angleAxis(angle * t, axis) * da * len;
}

bool MathUtil::approximately(float a, float b) {
    // The fixed floor takes over for values below about 1, where a purely relative tolerance would
    // shrink to nothing near zero.
    return std::fabs(b - a) < std::max(1e-6f * std::max(std::fabs(a), std::fabs(b)), FLT_EPSILON * 8.0f);
}

float MathUtil::repeat(float t, float length) {
    if (!(length > 0.0f)) return 0.0f;
    // floor rounds down for negatives too, so -30 with length 360 becomes 330. The clamp absorbs
    // rounding at the ends.
    return clamp(t - std::floor(t / length) * length, 0.0f, length);
}

float MathUtil::pingPong(float t, float length) {
    // With length 5, a t of 7 stays 7 in the doubled range and folds back to 5 - 2 = 3.
    t = repeat(t, length * 2.0f);
    return length - std::fabs(t - length);
}

float MathUtil::deltaAngle(float current, float target) {
    // From 10 to 350 this gives 340, then -20 below; from 350 to 10 it gives 20 directly. Exactly
    // half a turn stays +180.
    float d = repeat(target - current, 360.0f);
    if (d > 180.0f) d -= 360.0f;
    return d;
}

}  // namespace engine
