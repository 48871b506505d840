#pragma once
// The product of two quaternions, bit for bit the value glm's operator* gives: each of the four
// components is the same four products summed in the same order (a - b is a + (-b) exactly, and
// negating a product is exact), worked out four lanes at a time where the machine has SSE.
// For loops that turn many nodes a step (the wheels of every car).
#include <glm/gtc/quaternion.hpp>
#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

namespace engine {

inline glm::quat quatProduct(const glm::quat& p, const glm::quat& q) {
#if defined(__SSE2__)
    // Lanes x, y, z, w (_mm_set_ps takes them from the last).
    const __m128 t1 = _mm_mul_ps(_mm_set1_ps(p.w), _mm_set_ps(q.w, q.z, q.y, q.x));
    const __m128 t2 = _mm_mul_ps(_mm_set_ps(p.x, p.z, p.y, p.x), _mm_set_ps(q.x, q.w, q.w, q.w));
    const __m128 t3 = _mm_mul_ps(_mm_set_ps(p.y, p.x, p.z, p.y), _mm_set_ps(q.y, q.y, q.x, q.z));
    const __m128 t4 = _mm_mul_ps(_mm_set_ps(p.z, p.y, p.x, p.z), _mm_set_ps(q.z, q.x, q.z, q.y));
    const __m128 wSubtracts = _mm_set_ps(-0.0f, 0.0f, 0.0f, 0.0f);  // w takes away its second and third terms
    __m128 r = _mm_add_ps(t1, _mm_xor_ps(t2, wSubtracts));
    r = _mm_add_ps(r, _mm_xor_ps(t3, wSubtracts));
    r = _mm_sub_ps(r, t4);
    alignas(16) float o[4];
    _mm_store_ps(o, r);
    return glm::quat(o[3], o[0], o[1], o[2]);
#else
    return p * q;
#endif
}

}  // namespace engine
