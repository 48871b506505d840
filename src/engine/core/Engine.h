#pragma once
// The frame loop. One frame:
//   physics steps that are due (each: every component's fixedUpdate, then the systems' physics
//   step: rigid bodies and trigger events) -> input -> update -> routines -> tweens ->
//   lateUpdate -> render -> deferred destruction and scene loads.
// Waiting for the target frame rate is the caller's (windowed runs only).
#include <vector>

namespace engine {

class Script;

// A subsystem that takes part in the frame (physics, window and devices, tweens, renderer).
class EngineSystem {
public:
    virtual ~EngineSystem() = default;
    virtual void physicsStep() {}   // after the components' fixedUpdate of each step
    virtual void input() {}         // devices are read here
    virtual void tweens() {}        // after routines
    virtual void render() {}
    virtual void endFrame() {}      // after deferred destruction
};

// Sees the frame's input once it is complete (devices, systems and the script have written it,
// the control actions are still queued): the replay recorder.
class InputObserver {
public:
    virtual ~InputObserver() = default;
    virtual void inputComplete() = 0;
};

class Engine {
public:
    static void addSystem(EngineSystem* s);
    static void removeSystem(EngineSystem* s);
    static void setScript(Script* script) { s_script = script; }
    static void setInputObserver(InputObserver* o) { s_inputObserver = o; }

    static void runFrame(double realDelta);
    static bool inFrame() { return s_inFrame; }

    static void requestQuit() { s_quit = true; }
    static bool quitRequested() { return s_quit; }

    // Tears everything down: scenes, systems' state, clocks, input (tests call it between cases).
    static void reset();

private:
    static inline std::vector<EngineSystem*> s_systems;
    static inline Script* s_script = nullptr;
    static inline InputObserver* s_inputObserver = nullptr;
    static inline bool s_quit = false;
    static inline bool s_inFrame = false;
    static inline double s_physicsAccumulator = 0;
};

} // namespace engine
