#pragma once
// Heap memory kept in free lists by size class, for libraries that allocate whenever something
// happens (Bullet when objects touch, SQLite when it saves): a block they free goes back to the
// list of its size class and is handed out again, never to the C library, so once the largest
// number of blocks of each size has been in use at the same time, their work allocates nothing
// more. Classes are 16 bytes times a power of two up to 64 KB; larger blocks come from and go
// back to the C library. A class that runs out takes a whole chunk from the C library at once:
// 16 KB of blocks (one block for the classes of 8 KB and more), or half as many blocks as the
// class has in use when that is more, so that a new high-water mark of one more block rarely
// costs a call to the library. Thread-safe.
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace engine {

class FreeListMemory {
public:
    struct Stats {
        uint64_t requests = 0;     // blocks asked for
        uint64_t fromLibrary = 0;  // of those, the ones that called the C library (a new chunk, a large block)
        size_t bytesHeld = 0;      // bytes of the chunks made, their blocks in the lists or in use
    };

    FreeListMemory() = default;
    FreeListMemory(const FreeListMemory&) = delete;
    FreeListMemory& operator=(const FreeListMemory&) = delete;
    ~FreeListMemory();  // frees the chunks once every block is back (else blocks in use stay theirs)

    void* allocate(size_t size);
    // A block of another allocator (one without this pool's mark) goes to the C library's free.
    void release(void* ptr);
    // The usable size of a block made here (at least what was asked for).
    static size_t usableSize(const void* ptr);
    // The usable size a request of this size gets.
    static size_t roundUp(size_t size);
    // A larger or smaller block with the same contents; the same block when it still fits.
    void* resize(void* ptr, size_t size);
    Stats stats();

private:
    static constexpr int CLASSES = 13;
    struct FreeBlock {
        FreeBlock* next;
    };
    struct Chunk;
    // A new chunk of class c: its first block, the others into the list.
    void* takeChunk(int c);
    std::mutex m_lock;
    FreeBlock* m_free[CLASSES] = {};
    Chunk* m_chunks = nullptr;
    size_t m_inUse = 0;  // classed blocks handed out and not yet given back
    size_t m_classInUse[CLASSES] = {};
    Stats m_stats;
};

}  // namespace engine
