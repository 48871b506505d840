#pragma once
// Counts every heap allocation of the process: malloc, calloc, realloc and the aligned
// allocators are defined in each benchmark program and forward to the C library's own
// allocator, so the calls of every shared library (Bullet, SDL, Mesa, OpenAL, the C++ library's
// operator new) land here too.
#include <cstdint>

namespace bench {
// Allocations made by all threads since the program started.
uint64_t allocationCount();
// Allocations made by the calling thread since it started.
uint64_t threadAllocationCount();
void allocationCounted();
}
