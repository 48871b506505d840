// Memory kept in free lists by size class (Bullet's and SQLite's): a freed block is handed out
// again, a resized one keeps its contents.
#include <gtest/gtest.h>
#include "engine/core/FreeListMemory.h"
#include "engine/physics/BulletMemory.h"
#include <LinearMath/btAlignedAllocator.h>
#include <algorithm>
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

TEST(FreeListMemory, SizesRoundUpByClassAndResizedBlocksKeepTheirContents) {
    const std::pair<size_t, size_t> rounding[] = {{0, 16}, {1, 16}, {16, 16}, {17, 32}, {1000, 1024},
                                                  {4096, 4096}, {4097, 8192}, {65536, 65536}, {65537, 65537}};
    for (const auto& [asked, got] : rounding) EXPECT_EQ(engine::FreeListMemory::roundUp(asked), got) << asked;

    engine::FreeListMemory pool;
    auto* p = static_cast<unsigned char*>(pool.allocate(100));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(engine::FreeListMemory::usableSize(p), 128u);
    for (int i = 0; i < 100; ++i) p[i] = static_cast<unsigned char>(i);
    EXPECT_EQ(pool.resize(p, 120), p) << "still fits its block";
    auto* q = static_cast<unsigned char*>(pool.resize(p, 5000));  // grows into another class
    ASSERT_NE(q, nullptr);
    EXPECT_GE(engine::FreeListMemory::usableSize(q), 5000u);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(q[i], i) << "byte " << i;
    auto* r = static_cast<unsigned char*>(pool.resize(q, 40));  // shrinks into a smaller class
    for (int i = 0; i < 40; ++i) ASSERT_EQ(r[i], i) << "byte " << i;
    auto* big = static_cast<unsigned char*>(pool.resize(r, 100000));  // beyond the classes
    for (int i = 0; i < 40; ++i) ASSERT_EQ(big[i], i) << "byte " << i;
    EXPECT_EQ(engine::FreeListMemory::usableSize(big), 100000u);
    pool.release(big);
    void* again = pool.allocate(128);
    EXPECT_EQ(again, p) << "the first block, freed when it grew, is handed out again";
    void* fresh = pool.resize(nullptr, 10);
    EXPECT_NE(fresh, nullptr);
    pool.release(again);
    pool.release(fresh);

    const auto s = pool.stats();
    EXPECT_EQ(s.requests, 6u);
    EXPECT_EQ(s.fromLibrary, 5u);  // 128, 8192, 64, the large block, and the 16 of the last request
}

// A class that runs out takes a chunk of blocks from the library at once: a first chunk holds
// many blocks, and a later one at least half as many as are in use, so the calls to the library
// grow far slower than the blocks. Every block is its own (distinct, aligned, writable).
TEST(FreeListMemory, AClassThatRunsOutTakesAChunkOfBlocksAtOnce) {
    engine::FreeListMemory pool;
    std::vector<void*> blocks;
    const auto countCalls = [&](size_t n, size_t size) {
        const uint64_t before = pool.stats().fromLibrary;
        for (size_t i = 0; i < n; ++i) {
            void* p = pool.allocate(size);
            EXPECT_NE(p, nullptr);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
            std::memset(p, 0x5a, size);
            blocks.push_back(p);
        }
        return pool.stats().fromLibrary - before;
    };
    EXPECT_EQ(countCalls(1, 48), 1u);
    EXPECT_EQ(countCalls(150, 48), 0u) << "a 16 KB chunk holds over 200 blocks of 64 bytes";
    const uint64_t many = countCalls(5000, 48);
    EXPECT_GE(many, 3u);
    EXPECT_LE(many, 8u) << "chunks grow with the blocks in use";
    std::vector<void*> sorted = blocks;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "no block handed out twice";

    // Given back and asked for again: no call to the library; the classes of 8 KB and more
    // still take one block per call.
    for (void* p : blocks) pool.release(p);
    blocks.clear();
    EXPECT_EQ(countCalls(5151, 48), 0u);
    for (void* p : blocks) pool.release(p);
    blocks.clear();
    EXPECT_EQ(countCalls(3, 10000), 3u);
    for (void* p : blocks) pool.release(p);
}
