#pragma once
// Engine clocks. Game time is scaled by the time scale; real time is not. In headless runs real
// time is virtual and advances with the frames, so runs are reproducible.
#include <cstdint>

namespace engine {

class Time {
public:
    static constexpr float FIXED_DELTA = 0.02f;

    static float time() { return s_time; }                    // game seconds since start-up
    static float deltaTime() { return s_inFixed ? FIXED_DELTA * s_timeScale : s_delta; }
    static float unscaledDeltaTime() { return s_unscaledDelta; }
    static float fixedDeltaTime() { return FIXED_DELTA; }
    static float fixedTime() { return s_fixedTime; }
    static float realtimeSinceStartup() { return static_cast<float>(s_realTime); }
    static double realtimeSinceStartupD() { return s_realTime; }
    static int frameCount() { return s_frame; }
    static float timeScale() { return s_timeScale; }
    static void setTimeScale(float s) { s_timeScale = s < 0 ? 0 : s; }
    static int targetFrameRate() { return s_targetFrameRate; }
    static void setTargetFrameRate(int fps) { s_targetFrameRate = fps; }
    static bool inFixedStep() { return s_inFixed; }

    // Driven by the frame loop.
    static void reset();
    static void beginFrame(double realDelta);   // advances clocks by one frame
    static void setInFixed(bool v) { s_inFixed = v; }
    static void advanceFixed() { s_fixedTime += FIXED_DELTA * s_timeScale; }

private:
    static inline float s_time = 0;
    static inline float s_delta = 0;
    static inline float s_unscaledDelta = 0;
    static inline float s_fixedTime = 0;
    static inline double s_realTime = 0;
    static inline int s_frame = 0;
    static inline float s_timeScale = 1;
    static inline int s_targetFrameRate = 30;
    static inline bool s_inFixed = false;
};

} // namespace engine
