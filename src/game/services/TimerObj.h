#pragma once
// One started timer of the timer service: fires onUpdate at the end of each of Loops rounds of
// Duration seconds of real time, then onComplete once. "Now" is always the engine's real time
// since start-up, which the game's time scale does not touch.
#include <functional>

namespace game {

class TimerObj {
public:
    TimerObj(float duration, int loops, std::function<void()> onUpdate, std::function<void()> onComplete,
             bool autoDispose);

    float pauseDeltaTime = 0;  // time elapsed in the round when last paused
    float startTime = 0;       // real time at which the current round began
    bool started = false;      // the timer advances only while true
    float Duration = 0;        // length of one round, seconds
    int Loops = 0;             // rounds before completion
    int curRound = 0;          // current round, from 1
    std::function<void()> onUpdate;    // end of each round; may be empty
    std::function<void()> onComplete;  // once, after the last round; may be empty
    bool autoDispose = false;  // leave the service after completing

    void Start();   // round 1 begins now
    void Pause();
    void Resume();  // the time between Pause and Resume does not count
    void Reset();   // back to round 1, standing still until Resume
    // One step of the service. At most one round ends per step; the next round is measured from
    // the step at which this one ended, so rounds never catch up after a stall.
    void Update(float curTime);
    // Leaves the service and clears both actions.
    void Dispose();

    // Calls onComplete (used by the service's ForceComplete as well as by Update).
    void callComplete() { call(onComplete); }

private:
    // Calls an action so that the action may clear or replace itself (through Dispose) safely.
    void call(std::function<void()>& slot);
    unsigned m_clearCount = 0;  // bumped by Dispose; an action cleared while running stays cleared
};

} // namespace game
