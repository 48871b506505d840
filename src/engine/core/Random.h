#pragma once
// The game's one random source. Integers: min up to but excluding max. Floats: both ends possible.
#include <cstdint>

namespace engine {

class Random {
public:
    static void seed(uint64_t s);
    static uint64_t seedValue() { return s_seed; }
    static int range(int minInclusive, int maxExclusive);
    static float range(float minInclusive, float maxInclusive);
    static float value();  // 0..1 inclusive
    static uint64_t next();
    // Changes with every draw: replays compare it frame by frame.
    static uint64_t stateDigest() { return s_state[0] ^ (s_state[1] * 0x9E3779B97F4A7C15ull); }

private:
    static inline uint64_t s_seed = 1;
    static inline uint64_t s_state[2] = {0x9E3779B97F4A7C15ull, 0xD1B54A32D192ED03ull};
};

} // namespace engine
