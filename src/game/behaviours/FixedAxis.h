#pragma once
// Rotation locks for nodes whose parent turns (a name tag over a car, a shadow):
//   FixedAxis   keeps the chosen world Euler angles (or all three) at their values on wake;
//   FixedAxisY  keeps the whole world rotation the node had when it started.
#include "engine/scene/Component.h"
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace game {

class FixedAxis : public engine::Component {
public:
    bool fixAll = false;
    bool fixX = false;
    bool fixY = false;
    bool fixZ = false;
    glm::vec3 originAngle{0.0f};  // world Euler angles when the component woke, degrees

    void awake() override;
    void update() override;
};

class FixedAxisY : public engine::Component {
public:
    glm::quat identityRotate{1.0f, 0.0f, 0.0f, 0.0f};  // world rotation at start

    void start() override;
    void update() override;
};

}  // namespace game
