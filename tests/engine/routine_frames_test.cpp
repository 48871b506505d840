// Routine frames are recycled by size: routines of very different frame sizes, started and ended
// in turns across frames, each keep their own locals intact.
#include <gtest/gtest.h>
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Routine.h"
#include "engine/scene/Node.h"
#include <array>
#include <cstdint>
#include <numeric>

using namespace engine;

namespace {
// Fills a local array that lives in the routine's frame, waits across frames, then checks it.
template <size_t N>
Routine keepLocals(uint32_t seed, int waits, int* ok, int* bad) {
    std::array<uint32_t, N> locals{};
    for (size_t i = 0; i < N; ++i) locals[i] = seed * 2654435761u + static_cast<uint32_t>(i);
    for (int w = 0; w < waits; ++w) co_await NextFrame{};
    bool intact = true;
    for (size_t i = 0; i < N; ++i) intact = intact && locals[i] == seed * 2654435761u + static_cast<uint32_t>(i);
    ++*(intact ? ok : bad);
}

struct Host : Component {};
}  // namespace

TEST(RoutineFrames, RecycledFramesOfEverySizeKeepTheirLocals) {
    Log::setQuiet(true);
    Node* n = Node::create("Host");
    Host* host = n->addComponent<Host>();
    int ok = 0, bad = 0, started = 0;
    for (int round = 0; round < 40; ++round) {
        // Small, middle and large frames (the largest beyond the recycled sizes), overlapping in time.
        host->startRoutine(keepLocals<4>(static_cast<uint32_t>(round), round % 3, &ok, &bad));
        host->startRoutine(keepLocals<100>(static_cast<uint32_t>(round + 1000), (round + 1) % 4, &ok, &bad));
        host->startRoutine(keepLocals<230>(static_cast<uint32_t>(round + 2000), round % 2, &ok, &bad));
        host->startRoutine(keepLocals<600>(static_cast<uint32_t>(round + 3000), (round + 2) % 3, &ok, &bad));
        started += 4;
        Engine::runFrame(1.0 / 30.0);
    }
    for (int i = 0; i < 6; ++i) Engine::runFrame(1.0 / 30.0);
    EXPECT_EQ(bad, 0);
    EXPECT_EQ(ok, started);
    Engine::reset();
}
