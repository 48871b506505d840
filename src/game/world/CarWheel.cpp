#include "game/world/CarWheel.h"
#include "engine/core/Time.h"
#include "engine/math/QuatProduct.h"
#include "game/race/Game.h"
#include <glm/gtc/quaternion.hpp>

namespace game {

float CarWheel::StepAngle(float speedFigure) { return engine::Time::fixedDeltaTime() * speedFigure * 0.15f; }

void CarWheel::fixedUpdate() {
    const float a = StepAngle(Game::moveSpeed().z);
    if (a == 0.0f) return;
    // Every car's wheels turn by the same angle in a step: the turn is worked out once for them.
    static float s_angle = 0.0f;
    static glm::quat s_spin{1.0f, 0.0f, 0.0f, 0.0f};
    if (a != s_angle) {
        s_angle = a;
        s_spin = glm::angleAxis(a, glm::vec3(1.0f, 0.0f, 0.0f));
    }
    const glm::quat spin = s_spin;
    for (int i = static_cast<int>(wheels.size()) - 1; i >= 0; --i)
        if (engine::Node* w = wheels[i].get()) w->setLocalRotation(engine::quatProduct(w->localRotation(), spin));
}

}  // namespace game
