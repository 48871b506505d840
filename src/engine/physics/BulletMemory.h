#pragma once
// Bullet's heap memory, kept in free lists by size class (engine/core/FreeListMemory.h; used by
// PhysicsSystem.cpp only).
//
// Bullet allocates whenever objects start or stop touching: contact manifolds, collision
// algorithms of each pair, the broad phase's tree nodes and pair caches. Left to the C library,
// a race allocates every time a car is knocked into another; from the free lists, only until the
// largest number of blocks of each size has been in use at the same time (early in a race).
#include <cstddef>
#include <cstdint>

namespace engine::physics_internal {

// Routes Bullet's allocations through the free lists. Must run before Bullet allocates anything
// (the physics system does it before it makes its world); later calls do nothing.
void installBulletMemory();

struct BulletMemoryStats {
    uint64_t requests = 0;        // blocks Bullet asked for
    uint64_t fromLibrary = 0;     // of those, the ones that needed a new block from the C library
    size_t bytesHeld = 0;         // bytes of the blocks held by the free lists and by Bullet
};
BulletMemoryStats bulletMemoryStats();

}  // namespace engine::physics_internal
