#pragma once
// A counting global operator new: benchmarks read how many heap allocations a piece of code made.
#include <cstdint>

namespace bench {
uint64_t allocationCount();
}
