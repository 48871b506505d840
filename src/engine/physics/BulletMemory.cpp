#include "engine/physics/BulletMemory.h"
#include <LinearMath/btAlignedAllocator.h>
#include <cstdlib>
#include <mutex>

namespace engine::physics_internal {

namespace {

// Size classes of 16 bytes times a power of two: 16, 32, ... 64 KB.
constexpr int kClasses = 13;
constexpr size_t kSmallest = 16;
constexpr size_t kLargest = kSmallest << (kClasses - 1);
constexpr uint32_t kLarge = 0xffffu;  // a block above the largest class, straight from the library

// In front of every block: whose it is and its class. 16 bytes, so the block keeps the C
// library's alignment.
struct alignas(16) Header {
    uint64_t magic;
    uint32_t sizeClass;
    uint32_t unused;
};
constexpr uint64_t kMagic = 0x4e4c42554c4c4554ull;  // marks the blocks made here

struct FreeBlock {
    FreeBlock* next;
};

struct Pool {
    std::mutex lock;
    FreeBlock* free[kClasses] = {};
    BulletMemoryStats stats;
};
Pool& pool() {
    static Pool& p = *new Pool;  // never destroyed: Bullet objects may be freed during exit
    return p;
}

int classOf(size_t size) {
    int c = 0;
    for (size_t s = kSmallest; s < size; s <<= 1) ++c;
    return c;
}

void* allocate(size_t size) {
    Pool& p = pool();
    std::lock_guard<std::mutex> hold(p.lock);
    ++p.stats.requests;
    if (size > kLargest) {
        auto* h = static_cast<Header*>(std::malloc(sizeof(Header) + size));
        if (!h) return nullptr;
        ++p.stats.fromLibrary;
        *h = Header{kMagic, kLarge, 0};
        return h + 1;
    }
    const int c = classOf(size);
    if (FreeBlock* b = p.free[c]) {
        p.free[c] = b->next;
        return b;
    }
    const size_t bytes = kSmallest << c;
    auto* h = static_cast<Header*>(std::malloc(sizeof(Header) + bytes));
    if (!h) return nullptr;
    ++p.stats.fromLibrary;
    p.stats.bytesHeld += sizeof(Header) + bytes;
    *h = Header{kMagic, static_cast<uint32_t>(c), 0};
    return h + 1;
}

void release(void* ptr) {
    if (!ptr) return;
    Header* h = static_cast<Header*>(ptr) - 1;
    if (h->magic != kMagic) {  // not made here (allocated before the lists were installed)
        std::free(ptr);
        return;
    }
    if (h->sizeClass == kLarge) {
        h->magic = 0;
        std::free(h);
        return;
    }
    Pool& p = pool();
    std::lock_guard<std::mutex> hold(p.lock);
    auto* b = static_cast<FreeBlock*>(ptr);
    b->next = p.free[h->sizeClass];
    p.free[h->sizeClass] = b;
}

}  // namespace

void installBulletMemory() {
    static const bool installed = [] {
        pool();
        btAlignedAllocSetCustom(allocate, release);
        return true;
    }();
    (void)installed;
}

BulletMemoryStats bulletMemoryStats() {
    Pool& p = pool();
    std::lock_guard<std::mutex> hold(p.lock);
    return p.stats;
}

}  // namespace engine::physics_internal
