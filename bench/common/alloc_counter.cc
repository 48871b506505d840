#include "common/alloc_counter.h"
#include <atomic>
#include <cerrno>
#include <cstddef>

// The C library exports its allocator under these names too; the definitions below take the
// public names. A program's own definitions win over the shared libraries' at symbol binding, so
// every caller in the process comes here, with no preloading. operator new (the C++ library's
// and any other) allocates through malloc and is counted there, once.
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void __libc_free(void*);
}

namespace {
std::atomic<uint64_t> g_allocs{0};
thread_local uint64_t t_allocs = 0;  // initial-exec TLS of the program: no allocation to reach it

}  // namespace

namespace bench {
// Called once per allocation; a debugger breaks here to see who allocates (bench/README.md).
[[gnu::noinline]] void allocationCounted() {
    g_allocs.fetch_add(1, std::memory_order_relaxed);
    ++t_allocs;
    asm volatile("");
}
uint64_t allocationCount() { return g_allocs.load(std::memory_order_relaxed); }
uint64_t threadAllocationCount() { return t_allocs; }
}  // namespace bench

extern "C" {
void* malloc(size_t n) {
    bench::allocationCounted();
    return __libc_malloc(n);
}
void* calloc(size_t n, size_t size) {
    bench::allocationCounted();
    return __libc_calloc(n, size);
}
// Every realloc is counted: it may move the block to a new one.
void* realloc(void* p, size_t n) {
    bench::allocationCounted();
    return __libc_realloc(p, n);
}
void free(void* p) { __libc_free(p); }
void* memalign(size_t alignment, size_t n) {
    bench::allocationCounted();
    return __libc_memalign(alignment, n);
}
void* aligned_alloc(size_t alignment, size_t n) {
    bench::allocationCounted();
    return __libc_memalign(alignment, n);
}
int posix_memalign(void** out, size_t alignment, size_t n) {
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
    bench::allocationCounted();
    void* p = __libc_memalign(alignment, n);
    if (!p) return ENOMEM;
    *out = p;
    return 0;
}
}
