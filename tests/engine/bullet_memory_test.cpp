// Bullet's memory is kept in free lists by size class: a freed block is handed out again.
#include <gtest/gtest.h>
#include "engine/physics/BulletMemory.h"
#include <LinearMath/btAlignedAllocator.h>
#include <cstdint>
#include <cstring>
#include <vector>

using engine::physics_internal::bulletMemoryStats;
using engine::physics_internal::installBulletMemory;

TEST(BulletMemory, FreedBlocksAreReusedBySizeAndLargeOnesGoToTheLibrary) {
    installBulletMemory();
    // Sizes in one class share blocks; a block comes back only to a request of its class.
    void* a = btAlignedAlloc(100, 16);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 16, 0u);
    std::memset(a, 0xab, 100);
    btAlignedFree(a);
    const auto before = bulletMemoryStats();
    void* b = btAlignedAlloc(90, 16);
    EXPECT_EQ(b, a) << "the freed block of the same class";
    void* c = btAlignedAlloc(1000, 16);  // another class: a new block
    EXPECT_NE(c, a);
    const auto after = bulletMemoryStats();
    EXPECT_EQ(after.requests - before.requests, 2u);
    EXPECT_EQ(after.fromLibrary - before.fromLibrary, 1u);

    // Many blocks of mixed sizes made, freed and made again: the second round needs nothing new.
    const size_t sizes[] = {24, 48, 200, 700, 3000, 20000};
    std::vector<void*> blocks;
    for (int round = 0; round < 2; ++round) {
        const auto start = bulletMemoryStats();
        for (int i = 0; i < 40; ++i) blocks.push_back(btAlignedAlloc(sizes[i % 6], 16));
        for (void* p : blocks) {
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
        }
        for (void* p : blocks) btAlignedFree(p);
        blocks.clear();
        if (round == 1) { EXPECT_EQ(bulletMemoryStats().fromLibrary, start.fromLibrary); }
    }

    // Above the largest class every request is the library's, and freed back to it.
    const auto bigStart = bulletMemoryStats();
    for (int i = 0; i < 3; ++i) btAlignedFree(btAlignedAlloc(200000, 16));
    EXPECT_EQ(bulletMemoryStats().fromLibrary - bigStart.fromLibrary, 3u);
    btAlignedFree(b);
    btAlignedFree(c);
}
