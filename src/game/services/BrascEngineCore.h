#pragma once
// The framework's registry of the component that runs its class-wide routines (the scene
// loads of AsyncUtil). A scene component registers itself from its start handler; the
// registration lapses when that component is destroyed with its scene.
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"

namespace game {

class BrascEngineCore {
public:
    // Stores the component; none throws std::invalid_argument("behaviour must not be null!").
    static void InitBehaviour(engine::Component* behaviour);
    // The stored component. Throws std::logic_error telling the developer to register one first
    // when none is stored or it has been destroyed.
    static engine::Component* MainBehaviour();

    static void reset() { _MainBehaviour = nullptr; }

private:
    static inline engine::Ref<engine::Component> _MainBehaviour;
};

}  // namespace game
