#pragma once
// A smoothed follower: late in every frame (after everything else moved) the node glides
// towards its target's world position, axis by axis, and turns to look at a second node.
// An axis that is locked, or already within its threshold, snaps to the target at once.
//
//   auto* f = tag->addComponent<game::SmoothFollow3D>();
//   f->followTarget = car;
//   f->lookAtTarget = camera;
//   f->lockAxis = {0, 1, 0};   // keeps exactly the car's height
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include <glm/glm.hpp>

namespace engine {
class Node;
}

namespace game {

class SmoothFollow3D : public engine::Component {
public:
    engine::Ref<engine::Node> followTarget;
    engine::Ref<engine::Node> lookAtTarget;
    bool lookAt = true;         // always look; otherwise only while an axis is still gliding
    float smoothTime = 0.3f;
    glm::vec3 threshold{0.0f};  // per axis: a distance at most this snaps
    glm::vec3 lockAxis{0.0f};   // per axis: above 0 snaps always

    // Working state.
    glm::vec3 pos{0.0f};
    glm::vec3 tpos{0.0f};
    float velocityX = 0.0f;
    float velocityY = 0.0f;
    float velocityZ = 0.0f;

    void lateUpdate() override;
};

}  // namespace game
