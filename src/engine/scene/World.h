#pragma once
// The runtime behind nodes and components: every live component in creation order, the
// components waiting for their start, running routines, and the destruction queue. The frame
// loop calls the phases in order.
#include "engine/core/Routine.h"
#include "engine/scene/Component.h"
#include <functional>
#include <string_view>

namespace engine {

class World {
public:
    // Runs fn, catching anything it throws: logs at error level with the component's type and
    // node name, and goes on.
    static void guard(Component* c, std::string_view callback, const std::function<void()>& fn);
    template <class F> static void guardCall(Component* c, std::string_view callback, F&& fn) {
        try {
            fn();
        } catch (const std::exception& e) {
            reportThrow(c, callback, e.what());
        } catch (...) {
            reportThrow(c, callback, "unknown exception");
        }
    }
    static void reportThrow(Component* c, std::string_view callback, std::string_view what);

    static void runStarts();
    static void runFixedUpdates();
    static void runUpdates();
    static void runRoutines();
    static void runLateUpdates();
    static void flushDestroyed();

    static void startRoutine(Component* owner, Routine routine);
    static void stopRoutines(Component* owner);
    static size_t routineCount();
    static size_t componentCount();
    // Room in the component registry and the callback lists for this many more components than
    // they hold, so a running scene that adds a few now and then (a rigid body at a crash) does
    // not grow them.
    static void reserveRoom(size_t more);
    // The live components in the frame loop's list of one callback (a Component::Hook).
    static size_t callbackCount(uint8_t hook);

    // Internal bookkeeping called by Node and Component.
    static void registerComponent(Component* c);
    static void unregisterComponent(Component* c);
    static void queueStart(Component* c);
    static void queueDestroy(Node* n);
    static void queueDestroy(Component* c);
    static void deliverEnable(Component* c);
    static void deliverDisable(Component* c);
    static void destroyNow(Node* n);  // callbacks, then the node leaves its parent and is freed
    // While building a scene or a prefab, awake and onEnable wait until the build is done, so
    // a builder can set a component's fields before it wakes.
    static void beginBuild();
    static void endBuild();
    static bool building();
    static void reset();
};

} // namespace engine
