/*
 * Checks that integer draws leave out the maximum, that float draws stay within their bounds and
 * come close to both ends, and that reseeding repeats a sequence. The generator's state is shared
 * and static, so both tests seed it first and do not depend on what ran before.
 */
#include <gtest/gtest.h>
#include "engine/core/Random.h"
#include <set>

using engine::Random;

TEST(RandomSource, IntegerRangesExcludeMaxAndFloatsReachBothEnds) {
    Random::seed(42);
    std::set<int> seen;
    for (int i = 0; i < 20000; ++i) {
        const int v = Random::range(0, 3);
        ASSERT_GE(v, 0);
        ASSERT_LT(v, 3);
        seen.insert(v);
    }
    EXPECT_EQ(seen.size(), 3u);
    EXPECT_EQ(Random::range(5, 5), 5) << "an empty range yields its minimum";
    EXPECT_EQ(Random::range(-2, -1), -2);
    float lo = 1, hi = 0;
    for (int i = 0; i < 200000; ++i) {
        const float f = Random::range(2.0f, 5.0f);
        ASSERT_GE(f, 2.0f);
        ASSERT_LE(f, 5.0f);
        // With 200000 even draws, about 20 should fall in the last 1e-4 at either end.
        lo = std::min(lo, Random::value());
        hi = std::max(hi, Random::value());
    }
    EXPECT_LT(lo, 1e-4f);
    EXPECT_GT(hi, 1 - 1e-4f);
}

TEST(RandomSource, SameSeedSameSequence) {
    Random::seed(7);
    std::vector<int> a;
    for (int i = 0; i < 100; ++i) a.push_back(Random::range(0, 1000));
    Random::seed(7);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(Random::range(0, 1000), a[i]);
}
