// The web build's allocation counter (the measuring builds of bench/web_figures.py): malloc,
// calloc, realloc and the aligned allocators of the wasm heap are defined here and forward to
// emscripten's own allocator (dlmalloc, under its built-in names). emscripten's definitions are
// weak, so these win when the program is linked: the game's allocations, Bullet's, SDL's,
// SQLite's, the C++ library's operator new, and the page's script calling the module's malloc
// (SDL's and the GL library's glue do) all land here.
#include "common/alloc_counter.h"
#include "engine/core/Time.h"
#include <emscripten/emmalloc.h>
#include <emscripten/emscripten.h>
#include <cerrno>
#include <cstddef>
#include <cstring>

extern "C" {
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
}

namespace bench {
namespace {
uint64_t g_allocs = 0;  // the page and the Node build run the game on one thread
bool g_tellPage = false;  // set by nitro_alloc_tell()
}
[[gnu::noinline]] void allocationCounted() {
    ++g_allocs;
    // The page's measuring script may ask to hear of each one (it keeps the call stacks).
    if (g_tellPage) EM_ASM({ if (Module['onAlloc']) Module['onAlloc'](); });
}
uint64_t allocationCount() { return g_allocs; }
uint64_t threadAllocationCount() { return g_allocs; }
}  // namespace bench

extern "C" {
void* malloc(size_t n) {
    bench::allocationCounted();
    return emscripten_builtin_malloc(n);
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
void free(void* p) { emscripten_builtin_free(p); }
void* memalign(size_t alignment, size_t n) {
    bench::allocationCounted();
    return emscripten_builtin_memalign(alignment, n);
}
void* aligned_alloc(size_t alignment, size_t n) {
    bench::allocationCounted();
    return emscripten_builtin_memalign(alignment, n);
}
int posix_memalign(void** out, size_t alignment, size_t n) {
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
    bench::allocationCounted();
    void* p = emscripten_builtin_memalign(alignment, n);
    if (!p) return ENOMEM;
    *out = p;
    return 0;
}
// The page's measuring script reads the count around every animation frame.
EMSCRIPTEN_KEEPALIVE double nitro_alloc_count() { return static_cast<double>(bench::allocationCount()); }
EMSCRIPTEN_KEEPALIVE void nitro_alloc_tell(int on) { bench::g_tellPage = on != 0; }
EMSCRIPTEN_KEEPALIVE int nitro_frame() { return engine::Time::frameCount(); }
}
