/*
 * Draws integers and floats from one shared state through next(), so the same seed and order of
 * calls repeat the same values.
 */
#include "engine/core/Random.h"

namespace engine {
namespace {
uint64_t splitmix(uint64_t& x) {
    uint64_t z = (x += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}
}

void Random::seed(uint64_t s) {
    s_seed = s;
    // x advances between the calls, so the two words differ and cannot both be zero, a state the
    // generator would never leave.
    uint64_t x = s;
    s_state[0] = splitmix(x);
    s_state[1] = splitmix(x);
}

uint64_t Random::next() {  // xorshift128+
    uint64_t s1 = s_state[0];
    const uint64_t s0 = s_state[1];
    s_state[0] = s0;
    s1 ^= s1 << 23;
    s_state[1] = s1 ^ s0 ^ (s1 >> 17) ^ (s0 >> 26);
    return s_state[1] + s0;
}

int Random::range(int minInclusive, int maxExclusive) {
    // An empty range returns without a draw, leaving the state unmoved.
    if (maxExclusive <= minInclusive) return minInclusive;
    // Widened first: -2000000000 to 2000000000 spans 4000000000, too large for a 32-bit int.
    const uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(maxExclusive) - minInclusive);
    return static_cast<int>(minInclusive + static_cast<int64_t>(next() % span));
}

float Random::value() {
    // 24 random bits over 0..2^24 inclusive of both ends.
    const uint64_t r = next() % ((1ull << 24) + 1);
    return static_cast<float>(static_cast<double>(r) / static_cast<double>(1ull << 24));
}

float Random::range(float minInclusive, float maxInclusive) {
    if (maxInclusive < minInclusive) return minInclusive;
    return minInclusive + (maxInclusive - minInclusive) * value();
}

} // namespace engine
