/*
 * Counts rounds by comparing the service's time with startTime; Pause saves the elapsed part of a
 * round and Resume moves startTime to match. Both actions run through call, which lets them
 * dispose the timer while they are running.
 */
#include "game/services/TimerObj.h"
#include "engine/core/Time.h"
#include "game/services/BrascTimer.h"

namespace game {

namespace {
float now() { return engine::Time::realtimeSinceStartup(); }
}

TimerObj::TimerObj(float duration, int loops, std::function<void()> onUpdate_, std::function<void()> onComplete_,
                   bool autoDispose_)
    : Duration(duration), Loops(loops), onUpdate(std::move(onUpdate_)), onComplete(std::move(onComplete_)),
      autoDispose(autoDispose_) {}

void TimerObj::Start() {
    startTime = now();
    started = true;
    curRound = 1;
}

void TimerObj::Pause() {
    started = false;
    pauseDeltaTime = now() - startTime;
}

void TimerObj::Resume() {
    started = true;
    // A round paused 0.4 s in and resumed at 10.0 counts as begun at 9.6.
    startTime = now() - pauseDeltaTime;
}

void TimerObj::Reset() {
    startTime = now();
    curRound = 1;
    started = false;
}

void TimerObj::Update(float curTime) {
    if (!started) return;
    // Completion takes a step of its own: with Loops = 1 the round's end raises curRound to 2, and
    // the next step finds 2 > 1.
    if (curRound > Loops) {
        started = false;
        call(onComplete);
        if (autoDispose) Dispose();
        return;
    }
    if (curTime - startTime >= Duration) {
        call(onUpdate);
        startTime = curTime;
        ++curRound;
    }
}

void TimerObj::Dispose() {
    BrascTimer::Remove(this);
    onUpdate = nullptr;
    onComplete = nullptr;
    ++m_clearCount;
}

void TimerObj::call(std::function<void()>& slot) {
    if (!slot) return;
    // Moved out for the call: an action that disposes its own timer would otherwise destroy the
    // function object it is running in.
    std::function<void()> fn = std::move(slot);
    slot = nullptr;
    const unsigned clears = m_clearCount;
    fn();
    // Put back only if the action neither disposed the timer nor stored a new action.
    if (clears == m_clearCount && !slot) slot = std::move(fn);
}

} // namespace game
