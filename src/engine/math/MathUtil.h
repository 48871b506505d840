#pragma once
// Scalar, vector and rotation helpers the game's movement code leans on: clamped and unclamped
// interpolation, moving towards a target at a capped speed, critically damped smoothing, angle
// arithmetic in degrees and spherical interpolation.
#include "engine/core/Time.h"
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <limits>

namespace engine {

struct MathUtil {
    static constexpr float PI = 3.14159265358979f;
    static constexpr float DEG2RAD = PI / 180.0f;
    static constexpr float RAD2DEG = 180.0f / PI;
    static constexpr float INF = std::numeric_limits<float>::infinity();

    static float clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
    static int clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }
    static float clamp01(float v) { return clamp(v, 0.0f, 1.0f); }

    // a + (b - a)·t with t clamped to 0..1.
    static float lerp(float a, float b, float t) { return a + (b - a) * clamp01(t); }
    static glm::vec3 lerp(const glm::vec3& a, const glm::vec3& b, float t) { return a + (b - a) * clamp01(t); }
    static float lerpUnclamped(float a, float b, float t) { return a + (b - a) * t; }
    static glm::vec3 lerpUnclamped(const glm::vec3& a, const glm::vec3& b, float t) { return a + (b - a) * t; }
    // Where v lies between a and b, clamped to 0..1; 0 when a equals b.
    static float inverseLerp(float a, float b, float v);

    // Steps from current towards target by at most maxDelta, never past it.
    static float moveTowards(float current, float target, float maxDelta);
    static glm::vec3 moveTowards(const glm::vec3& current, const glm::vec3& target, float maxDelta);

    // Critically damped spring towards target: reaches it in about smoothTime seconds without
    // overshooting. velocity is the caller's state, carried from call to call. A zero or
    // negative deltaTime leaves both value and velocity as they are.
    static float smoothDamp(float current, float target, float& velocity, float smoothTime,
                            float maxSpeed = INF, float deltaTime = Time::deltaTime());
    static glm::vec3 smoothDamp(const glm::vec3& current, const glm::vec3& target, glm::vec3& velocity,
                                float smoothTime, float maxSpeed = INF, float deltaTime = Time::deltaTime());

    // Shortest-arc spherical interpolation, t clamped to 0..1 (unclamped extrapolates).
    static glm::quat slerp(const glm::quat& a, const glm::quat& b, float t) { return slerpUnclamped(a, b, clamp01(t)); }
    static glm::quat slerpUnclamped(const glm::quat& a, const glm::quat& b, float t);
    // Turns direction a towards b along the arc between them; the length is interpolated too.
    static glm::vec3 slerp(const glm::vec3& a, const glm::vec3& b, float t);
    // The rotation whose forward (+z) axis points along `forward` with its up axis as close to
    // `up` as it can be; identity for a zero direction. A forward along `up` keeps a sideways up.
    static glm::quat lookRotation(const glm::vec3& forward, const glm::vec3& up = glm::vec3(0.0f, 1.0f, 0.0f));

    // Equal within a small relative tolerance (float rounding, not game tolerances).
    static bool approximately(float a, float b);
    // t wrapped into 0..length.
    static float repeat(float t, float length);
    // t bounced back and forth between 0 and length.
    static float pingPong(float t, float length);
    // Shortest signed difference from current to target, in degrees, in -180..180.
    static float deltaAngle(float current, float target);
    // Interpolates angles in degrees the short way round, t clamped.
    static float lerpAngle(float a, float b, float t) { return a + deltaAngle(a, b) * clamp01(t); }
    // 1 for zero and positive values, -1 for negative ones.
    static float sign(float f) { return f >= 0.0f ? 1.0f : -1.0f; }
};

}  // namespace engine
