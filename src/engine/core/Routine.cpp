#include "engine/core/Routine.h"
#include "engine/core/Time.h"
#include <exception>

namespace engine {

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
