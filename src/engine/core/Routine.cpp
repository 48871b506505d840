#include "engine/core/Routine.h"
#include "engine/core/Time.h"
#include <exception>

namespace engine {

namespace {
// Free frames by size, in steps of 64 bytes up to 1 KiB; larger frames go to the heap each time.
constexpr std::size_t kFrameGrain = 64;
constexpr std::size_t kFrameClasses = 16;
struct FreeFrame {
    FreeFrame* next;
};
// Per thread, so a routine made off the main thread cannot race it (the blocks are plain heap
// blocks, so a frame may end on another thread's list).
thread_local FreeFrame* g_freeFrames[kFrameClasses] = {};
std::size_t frameClass(std::size_t size) { return (size + kFrameGrain - 1) / kFrameGrain; }
}  // namespace

void* Routine::promise_type::operator new(std::size_t size) {
    const std::size_t c = frameClass(size);
    if (c == 0 || c > kFrameClasses) return ::operator new(size);
    if (FreeFrame* f = g_freeFrames[c - 1]) {
        g_freeFrames[c - 1] = f->next;
        return f;
    }
    return ::operator new(c * kFrameGrain);
}

void Routine::promise_type::operator delete(void* frame, std::size_t size) noexcept {
    const std::size_t c = frameClass(size);
    if (c == 0 || c > kFrameClasses) {
        ::operator delete(frame);
        return;
    }
    auto* f = static_cast<FreeFrame*>(frame);
    f->next = g_freeFrames[c - 1];
    g_freeFrames[c - 1] = f;
}

void Routine::promise_type::unhandled_exception() { throw; }

void WaitSeconds::await_suspend(Routine::Handle h) const noexcept {
    h.promise().wait = {RoutineWait::Kind::GameSeconds, static_cast<double>(Time::time()) + seconds, {}};
}
void WaitRealSeconds::await_suspend(Routine::Handle h) const noexcept {
    h.promise().wait = {RoutineWait::Kind::RealSeconds, Time::realtimeSinceStartupD() + seconds, {}};
}
void NextFrame::await_suspend(Routine::Handle h) const noexcept {
    h.promise().wait = {RoutineWait::Kind::Frame, static_cast<double>(Time::frameCount()), {}};
}
void WaitUntil::await_suspend(Routine::Handle h) const {
    h.promise().wait = {RoutineWait::Kind::Until, 0, condition};
}

} // namespace engine
