#pragma once
// One-shot deferred calls on game time (the engine's scaled clock).
//
//   DelayInvoke::delayDo([this] { endSpeedPad(); }, 2.0f);        // runs on a persistent node
//   startRoutine(DelayInvoke::start([this] { askForAd(); }, 0.9f));  // ends with this component
#include "engine/core/Routine.h"
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include <functional>

namespace game {

class DelayInvoke : public engine::Component {
public:
    static inline bool hasInit = false;
    // The component that runs the routines started by delayDo.
    static inline engine::Ref<DelayInvoke> instance;

    // A routine, not yet running, that waits delayTime seconds of game time, then calls action
    // (when one is given). Run it on a component of your own; it ends with that component.
    static engine::Routine start(std::function<void()> action, float delayTime);
    // Runs start(action, delayTime) on the persistent "DelayInvoke" node, made on the first call.
    // Each call is independent; none can be cancelled, and they outlive scene changes.
    static void delayDo(std::function<void()> action, float delayTime);

    void awake() override;
    void onDestroy() override;
};

} // namespace game
