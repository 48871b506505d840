#include "common/alloc_counter.h"
#include <atomic>
#include <cerrno>
#include <cstddef>
#ifdef __EMSCRIPTEN__
#include "engine/core/Time.h"
#include <emscripten/emmalloc.h>
#include <emscripten/emscripten.h>
#endif

// malloc, calloc, realloc and the aligned allocators are defined here and forward to the C
// library's own allocator under its other names. A program's own definitions win over the
// shared libraries' at symbol binding (on the web: over emscripten's weak ones at link time), so
// every caller in the process comes here, with no preloading. operator new (the C++ library's
// and any other) allocates through malloc and is counted there, once. In the web build the
// page's script calling the module's malloc (SDL's and the GL library's glue do) lands here too.
extern "C" {
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
#ifndef __EMSCRIPTEN__
void* __libc_malloc(size_t);
void* __libc_memalign(size_t, size_t);
void __libc_free(void*);
#endif
}

namespace {
#ifdef __EMSCRIPTEN__
void* underMalloc(size_t n) { return emscripten_builtin_malloc(n); }
void* underMemalign(size_t alignment, size_t n) { return emscripten_builtin_memalign(alignment, n); }
void underFree(void* p) { emscripten_builtin_free(p); }
bool g_tellPage = false;  // set by nitro_alloc_tell()
#else
void* underMalloc(size_t n) { return __libc_malloc(n); }
void* underMemalign(size_t alignment, size_t n) { return __libc_memalign(alignment, n); }
void underFree(void* p) { __libc_free(p); }
#endif

std::atomic<uint64_t> g_allocs{0};
thread_local uint64_t t_allocs = 0;  // initial-exec TLS of the program: no allocation to reach it
}  // namespace

namespace bench {
// Called once per allocation; a debugger breaks here to see who allocates (bench/README.md).
[[gnu::noinline]] void allocationCounted() {
    g_allocs.fetch_add(1, std::memory_order_relaxed);
    ++t_allocs;
#ifdef __EMSCRIPTEN__
    // The page's measuring script may ask to hear of each one (it keeps the call stacks).
    if (g_tellPage) EM_ASM({ if (Module['onAlloc']) Module['onAlloc'](); });
#endif
    asm volatile("");
}
uint64_t allocationCount() { return g_allocs.load(std::memory_order_relaxed); }
uint64_t threadAllocationCount() { return t_allocs; }
}  // namespace bench

extern "C" {
void* malloc(size_t n) {
    bench::allocationCounted();
    return underMalloc(n);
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
void free(void* p) { underFree(p); }
void* memalign(size_t alignment, size_t n) {
    bench::allocationCounted();
    return underMemalign(alignment, n);
}
void* aligned_alloc(size_t alignment, size_t n) {
    bench::allocationCounted();
    return underMemalign(alignment, n);
}
int posix_memalign(void** out, size_t alignment, size_t n) {
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
    bench::allocationCounted();
    void* p = underMemalign(alignment, n);
    if (!p) return ENOMEM;
    *out = p;
    return 0;
}
#ifdef __EMSCRIPTEN__
// The page's measuring script reads the count around every animation frame.
EMSCRIPTEN_KEEPALIVE double nitro_alloc_count() { return static_cast<double>(bench::allocationCount()); }
EMSCRIPTEN_KEEPALIVE void nitro_alloc_tell(int on) { g_tellPage = on != 0; }
EMSCRIPTEN_KEEPALIVE int nitro_frame() { return engine::Time::frameCount(); }
#endif
}
