#include "game/world/CarWheel.h"
#include "engine/core/Time.h"
#include "game/race/Game.h"
#include <glm/gtc/quaternion.hpp>

namespace game {

float CarWheel::StepAngle(float speedFigure) { return engine::Time::fixedDeltaTime() * speedFigure * 0.15f; }

void CarWheel::fixedUpdate() {
    const float a = StepAngle(Game::moveSpeed().z);
    if (a == 0.0f) return;
    const glm::quat spin = glm::angleAxis(a, glm::vec3(1.0f, 0.0f, 0.0f));
    for (int i = static_cast<int>(wheels.size()) - 1; i >= 0; --i)
        if (engine::Node* w = wheels[i].get()) w->setLocalRotation(w->localRotation() * spin);
}

}  // namespace game
