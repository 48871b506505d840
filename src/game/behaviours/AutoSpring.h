#pragma once
// A position bounce: on every physics step the node's local position glides towards
// MaxPosition, then, once it is (nearly) there, back towards MinPosition, and so on, with
// critically damped smoothing. "There" is judged on squared lengths of the position, within
// 0.001 of the end's.
//
//   auto* bob = arrow->addComponent<game::AutoSpring>();
//   bob->MinPosition = {0, 0, 0};
//   bob->MaxPosition = {0, 20, 0};
#include "engine/scene/Component.h"
#include <glm/glm.hpp>

namespace game {

class AutoSpring : public engine::Component {
public:
    static constexpr float TOLERANCE = 0.001f;  // on squared lengths

    glm::vec3 MinPosition{0.0f};  // local positions
    glm::vec3 MaxPosition{0.0f};
    float smoothTime = 0.2f;
    bool isExpend = true;         // moving towards MaxPosition
    bool isLocal = true;          // positions are local (the only mode)
    glm::vec3 velocity{0.0f};
    float MinLength = 0;          // squared lengths of the two ends, taken at start
    float MaxLength = 0;

    void start() override;
    void fixedUpdate() override;
};

}  // namespace game
