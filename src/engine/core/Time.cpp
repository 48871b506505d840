/*
 * Sets the shared clocks to their start values and moves them on once per frame.
 */
#include "engine/core/Time.h"

namespace engine {

void Time::reset() {
    s_time = 0; s_delta = 0; s_unscaledDelta = 0; s_fixedTime = 0; s_realTime = 0;
    s_frame = 0; s_timeScale = 1; s_targetFrameRate = 30; s_inFixed = false;
}

void Time::beginFrame(double realDelta) {
    if (realDelta > 0.25) realDelta = 0.25;  // a stall must not explode the simulation
    if (realDelta < 0) realDelta = 0;
    // At scale 0.5, a 0.4 s stall adds 0.25 s to real time and 0.125 s to game time.
    s_unscaledDelta = static_cast<float>(realDelta);
    s_delta = s_unscaledDelta * s_timeScale;
    s_time += s_delta;
    s_realTime += realDelta;
    ++s_frame;
}

} // namespace engine
