#include "game/services/DelayInvoke.h"
#include "engine/core/Log.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"

namespace game {

engine::Routine DelayInvoke::start(std::function<void()> action, float delayTime) {
    co_await engine::WaitSeconds{delayTime};
    if (action) action();
}

void DelayInvoke::delayDo(std::function<void()> action, float delayTime) {
    if (!hasInit || !instance) {
        // The node is made once; should it ever be gone (the end of a run), a new one replaces it.
        hasInit = true;
        engine::Node* node = engine::Node::create("DelayInvoke");
        DelayInvoke* c = node->addComponent<DelayInvoke>();
        instance = c;  // awake may wait for the end of a scene build
        engine::SceneManager::dontDestroyOnLoad(node);
    }
    DelayInvoke* runner = instance.get();
    if (!runner) {
        engine::Log::error("DelayInvoke: no runner for a deferred call");
        return;
    }
    runner->startRoutine(start(std::move(action), delayTime));
}

void DelayInvoke::awake() {
    setEnabled(false);  // no frame work of its own; its routines still run
    instance = this;
}

void DelayInvoke::onDestroy() {
    if (instance.get() == this) {
        instance = nullptr;
        hasInit = false;
    }
}

} // namespace game
