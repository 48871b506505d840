#pragma once
// Spins a car model's wheels with the player's speed.
#include "engine/scene/Component.h"
#include "engine/scene/Node.h"
#include <vector>

namespace game {

class CarWheel : public engine::Component {
public:
    std::vector<engine::Ref<engine::Node>> wheels;  // set by the model

    // Radians a wheel turns in one physics step at the given speed figure.
    static float StepAngle(float speedFigure);

    void fixedUpdate() override;
};

}  // namespace game
