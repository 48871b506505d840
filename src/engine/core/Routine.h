#pragma once
// Routines: C++20 coroutines that wait game seconds, real seconds, a frame or a condition.
//   engine::Routine blink() { for (;;) { co_await engine::WaitSeconds{0.2f}; ... } }
//   component->startRoutine(blink());
#include "engine/core/Coroutine.h"
#include <cstddef>
#include <functional>
#include <utility>

namespace engine {

struct RoutineWait {
    enum class Kind { None, Frame, GameSeconds, RealSeconds, Until };
    Kind kind = Kind::None;
    double until = 0;                 // clock value at which the wait ends
    std::function<bool()> condition;  // Kind::Until
};

class Routine {
public:
    struct promise_type {
        RoutineWait wait;
        Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception();
        // Routine frames are recycled, so starting a routine in steady running allocates
        // nothing once one of its size has ended before.
        static void* operator new(std::size_t size);
        static void operator delete(void* frame, std::size_t size) noexcept;
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle h) : m_handle(h) {}
    Routine(Routine&& o) noexcept : m_handle(std::exchange(o.m_handle, {})) {}
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) { destroy(); m_handle = std::exchange(o.m_handle, {}); }
        return *this;
    }
    Routine(const Routine&) = delete;
    ~Routine() { destroy(); }

    Handle release() { return std::exchange(m_handle, {}); }
    bool valid() const { return static_cast<bool>(m_handle); }

private:
    void destroy() { if (m_handle) m_handle.destroy(); m_handle = {}; }
    Handle m_handle;
};

// Waits on the game clock (scaled by the time scale).
struct WaitSeconds {
    float seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const noexcept;
    void await_resume() const noexcept {}
};
// Waits on the real clock.
struct WaitRealSeconds {
    float seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const noexcept;
    void await_resume() const noexcept {}
};
// Waits until the next frame's routine pass.
struct NextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const noexcept;
    void await_resume() const noexcept {}
};
// Waits until the condition holds (checked once per frame). With GCC 12, keep the awaiter in a
// named variable when its lambda captures anything (`WaitUntil w{[p] {...}}; co_await w;`):
// a capturing lambda in a temporary awaiter is destroyed wrongly after the routine resumes.
struct WaitUntil {
    std::function<bool()> condition;
    bool await_ready() const { return condition && condition(); }
    void await_suspend(Routine::Handle h) const;
    void await_resume() const noexcept {}
};

} // namespace engine
