#pragma once
// Component base of the in-house framework: a delayed call and two component look-ups. The
// framework's scroll-list components derive from it.
#include "engine/scene/Component.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"
#include <functional>
#include <vector>

namespace game {

class BrascBehaviour : public engine::Component {
public:
    using Task = std::function<void()>;

    // Calls task on this component after time seconds of game time. The call is dropped when
    // this component is destroyed (or its node turns inactive) first.
    void Invoke(Task task, float time);

    // The component of type T on this component's node, or none.
    template <class T> T* GetInterfaceComponent() const { return node() ? node()->getComponent<T>() : nullptr; }

    // For every behaviour in the loaded scenes, in the engine's order, the T on its node when
    // there is one; a node with several behaviours contributes once per behaviour.
    template <class T> static std::vector<T*> FindObjectsOfInterface() {
        std::vector<BrascBehaviour*> behaviours;
        engine::findObjectsOfType<BrascBehaviour>(behaviours);
        std::vector<T*> out;
        for (BrascBehaviour* b : behaviours)
            if (T* t = b->GetInterfaceComponent<T>()) out.push_back(t);
        return out;
    }
};

} // namespace game
