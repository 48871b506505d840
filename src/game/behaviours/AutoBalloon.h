#pragma once
// A scale pulse: on every physics step the node's local scale glides towards MaxScale, then,
// once it is (nearly) there, back towards MinScale, and so on, with critically damped smoothing.
// "There" is judged on squared lengths of the scale: within `accuracy` of the end's.
//
//   auto* pulse = button->addComponent<game::AutoBalloon>();
//   pulse->MinScale = glm::vec3(1.0f);
//   pulse->MaxScale = glm::vec3(1.15f);
#include "engine/scene/Component.h"
#include <glm/glm.hpp>

namespace game {

class AutoBalloon : public engine::Component {
public:
    glm::vec3 MinScale{1.0f};
    glm::vec3 MaxScale{1.0f};
    float smoothTime = 0.2f;
    float accuracy = 0.1f;
    bool isExpend = true;       // growing towards MaxScale
    glm::vec3 velocity{0.0f};   // the smoothing's state
    float MinScaleLength = 0;   // squared lengths of the two ends, taken at start
    float MaxScaleLength = 0;

    void start() override;
    void fixedUpdate() override;
};

}  // namespace game
