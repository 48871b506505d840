/*
 * Adds up frame time in update() and deactivates the node once the sum passes the delay.
 */
#include "game/behaviours/AutoHide.h"
#include "engine/core/Time.h"
#include "engine/scene/Node.h"

namespace game {

void AutoHide::update() {
    time += engine::Time::deltaTime();
    if (time > delayHideTime) {
        time = 0.0f;
        if (engine::Node* n = node()) n->setActive(false);
    }
}

}  // namespace game
