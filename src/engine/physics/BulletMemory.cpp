/*
 * Points Bullet's global allocation hooks at one shared free-list pool and reports that pool's
 * counters, so blocks handed out by allocate come back through release to the same pool.
 */
#include "engine/physics/BulletMemory.h"
#include "engine/core/FreeListMemory.h"
#include <LinearMath/btAlignedAllocator.h>

namespace engine::physics_internal {

namespace {
FreeListMemory& pool() {
    static FreeListMemory& p = *new FreeListMemory;  // never destroyed: Bullet objects may be freed during exit
    return p;
}
void* allocate(size_t size) { return pool().allocate(size); }
void release(void* ptr) { pool().release(ptr); }
}  // namespace

void installBulletMemory() {
    // The initialiser of a local static runs once, so repeat calls skip the lambda.
    static const bool installed = [] {
        pool();
        btAlignedAllocSetCustom(allocate, release);
        return true;
    }();
    (void)installed;
}

BulletMemoryStats bulletMemoryStats() {
    const FreeListMemory::Stats s = pool().stats();
    return BulletMemoryStats{s.requests, s.fromLibrary, s.bytesHeld};
}

}  // namespace engine::physics_internal
