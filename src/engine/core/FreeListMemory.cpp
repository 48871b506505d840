#include "engine/core/FreeListMemory.h"
#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace engine {

namespace {

constexpr size_t SMALLEST = 16;
constexpr int CLASS_COUNT = 13;
constexpr size_t LARGEST = SMALLEST << (CLASS_COUNT - 1);
constexpr uint32_t LARGE = 0xffffu;  // above the largest class: straight from the library
constexpr size_t CHUNK_BYTES = 16384;  // what a class that runs out takes from the library at once

// In front of every block: whose it is, its class and, for a large one, its size. 16 bytes, so
// the block keeps the C library's alignment.
struct alignas(16) Header {
    uint32_t magic;
    uint32_t sizeClass;
    uint64_t largeSize;
};
constexpr uint32_t MAGIC = 0x4e4c4d46u;  // marks the blocks made here

int classOf(size_t size) {
    int c = 0;
    for (size_t s = SMALLEST; s < size; s <<= 1) ++c;
    return c;
}

Header* headerOf(const void* ptr) { return const_cast<Header*>(static_cast<const Header*>(ptr) - 1); }

// The mark of a block made here also depends on where its header lies, so that the bytes in
// front of another allocator's block (its own bookkeeping, or the end of the block before it)
// pass for a mark far less often than one fixed word would.
uint32_t markOf(const Header* h) {
    return MAGIC ^ static_cast<uint32_t>(reinterpret_cast<uintptr_t>(h) >> 4);
}

// Whether a block given back was made here. For a block of another allocator this reads the 16
// bytes in front of it, which lie inside that allocator's own chunk: readable, but outside the
// block, so the address sanitizer is told that the read is meant.
#if defined(__GNUC__) || defined(__clang__)
__attribute__((no_sanitize_address))
#endif
bool madeHere(const Header* h) {
    return h->magic == markOf(h);  // a plain load: the sanitizer's copy functions would check it
}

}  // namespace

// In front of the blocks of a chunk: the link to the chunk made before it. 16 bytes, so that the
// headers of its blocks keep the C library's alignment.
struct alignas(16) FreeListMemory::Chunk {
    Chunk* next;
};

FreeListMemory::~FreeListMemory() {
    if (m_inUse > 0) return;  // blocks still in use keep their chunks
    while (Chunk* c = m_chunks) {
        m_chunks = c->next;
        std::free(c);
    }
}

void* FreeListMemory::takeChunk(int c) {
    const size_t stride = sizeof(Header) + (SMALLEST << c);
    const size_t count = std::max<size_t>({1, (CHUNK_BYTES - sizeof(Chunk)) / stride, m_classInUse[c] / 2});
    auto* chunk = static_cast<Chunk*>(std::malloc(sizeof(Chunk) + count * stride));
    if (!chunk) return nullptr;
    ++m_stats.fromLibrary;
    m_stats.bytesHeld += sizeof(Chunk) + count * stride;
    chunk->next = m_chunks;
    m_chunks = chunk;
    char* first = reinterpret_cast<char*>(chunk + 1);
    // The blocks after the first go into the list in address order.
    for (size_t i = count; i-- > 1;) {
        auto* h = reinterpret_cast<Header*>(first + i * stride);
        *h = Header{markOf(h), static_cast<uint32_t>(c), 0};
        auto* b = reinterpret_cast<FreeBlock*>(h + 1);
        b->next = m_free[c];
        m_free[c] = b;
    }
    auto* h = reinterpret_cast<Header*>(first);
    *h = Header{markOf(h), static_cast<uint32_t>(c), 0};
    return h + 1;
}

void* FreeListMemory::allocate(size_t size) {
    static_assert(CLASSES == CLASS_COUNT);
    std::lock_guard<std::mutex> hold(m_lock);
    ++m_stats.requests;
    if (size > LARGEST) {
        auto* h = static_cast<Header*>(std::malloc(sizeof(Header) + size));
        if (!h) return nullptr;
        ++m_stats.fromLibrary;
        *h = Header{markOf(h), LARGE, size};
        return h + 1;
    }
    const int c = classOf(size);
    if (FreeBlock* b = m_free[c]) {
        m_free[c] = b->next;
        ++m_inUse;
        ++m_classInUse[c];
        return b;
    }
    void* p = takeChunk(c);
    if (p) {
        ++m_inUse;
        ++m_classInUse[c];
    }
    return p;
}

void FreeListMemory::release(void* ptr) {
    if (!ptr) return;
    Header* h = headerOf(ptr);
    if (!madeHere(h)) {  // not made here (allocated before this pool took over)
        std::free(ptr);
        return;
    }
    if (h->sizeClass == LARGE) {
        h->magic = 0;
        std::free(h);
        return;
    }
    std::lock_guard<std::mutex> hold(m_lock);
    auto* b = static_cast<FreeBlock*>(ptr);
    b->next = m_free[h->sizeClass];
    m_free[h->sizeClass] = b;
    --m_inUse;
    --m_classInUse[h->sizeClass];
}

size_t FreeListMemory::usableSize(const void* ptr) {
    if (!ptr) return 0;
    const Header* h = headerOf(ptr);
    return h->sizeClass == LARGE ? static_cast<size_t>(h->largeSize) : SMALLEST << h->sizeClass;
}

size_t FreeListMemory::roundUp(size_t size) { return size > LARGEST ? size : SMALLEST << classOf(size); }

void* FreeListMemory::resize(void* ptr, size_t size) {
    if (!ptr) return allocate(size);
    const size_t have = usableSize(ptr);
    const Header* h = headerOf(ptr);
    // Still the right class (or a large block that still fits closely): keep it.
    if (h->sizeClass != LARGE ? size <= have && (size > have / 2 || have == SMALLEST) : size == have) return ptr;
    void* fresh = allocate(size);
    if (!fresh) return nullptr;
    std::memcpy(fresh, ptr, std::min(have, size));
    release(ptr);
    return fresh;
}

FreeListMemory::Stats FreeListMemory::stats() {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_stats;
}

}  // namespace engine
