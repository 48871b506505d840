/*
 * Holds one component at a time: registering again replaces it, and each look-up tests the
 * reference anew, so a destroyed component leads to the exception.
 */
#include "game/services/BrascEngineCore.h"
#include <stdexcept>

namespace game {

void BrascEngineCore::InitBehaviour(engine::Component* behaviour) {
    if (!behaviour) throw std::invalid_argument("behaviour must not be null!");
    _MainBehaviour = behaviour;
}

engine::Component* BrascEngineCore::MainBehaviour() {
    if (engine::Component* c = _MainBehaviour.get()) return c;
    throw std::logic_error(
        "BrascEngineCore has no main behaviour: call BrascEngineCore.InitBehaviour() first, "
        "from the Start() of a scene component");
}

}  // namespace game
