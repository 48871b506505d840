// libFuzzer entry point: see FuzzChecks.h.
#include "fuzz/FuzzChecks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return nitrofuzz::runOne(nitrofuzz::checkReplay, data, size);
}
