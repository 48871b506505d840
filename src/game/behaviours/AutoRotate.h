#pragma once
// A spinner for decorative nodes (a coin on a menu, a wheel on a showcase): turns its node about
// its own axes every frame, and, when the pointer may flick it, a quick drag across the node
// speeds the spin up; the extra speed then dies away back to the resting speed.
//
//   auto* spin = coin->addComponent<game::AutoRotate>();
//   spin->rotateAngle = {0, 90, 0};   // 90 degrees per second about y at speed 1
//   spin->mouseEnabled = true;        // flickable; the node gets a box collider when it has none
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include "game/behaviours/CommonEnum.h"
#include <glm/glm.hpp>

namespace engine {
class Camera;
class BoxCollider;
class Node;
}  // namespace engine

namespace game {

class AutoRotate : public engine::Component {
public:
    glm::vec3 rotateAngle{0.0f, 0.0f, 1.0f};  // degrees per second per unit of speed, per axis
    glm::vec3 rotateSpeed{1.0f};              // current speed multiplier per axis
    glm::vec3 originRotateSpeed{1.0f};        // resting speed, taken from rotateSpeed on wake
    float damping = 0.98f;                    // per-frame decay of a flicked speed (at most 1)
    float mouseMomentum = 3.0f;               // flick strength
    bool mouseEnabled = false;                // the pointer can flick the node
    bool reverse = false;                     // spin the other way
    engine::Ref<engine::Camera> _camera;      // for the pointer ray; the main camera when unset
    CommonEnum::ColliderType colliderType = CommonEnum::ColliderType::Box;

    // Working state.
    engine::Ref<engine::BoxCollider> coli;    // the collider the pointer is tested against
    bool mouseDown = false;
    glm::vec3 mousePosition{0.0f};            // pointer, pixels from the bottom-left
    glm::vec3 mouseDownPosition{0.0f};
    float mouseDownTime = 0.0f;               // real time of the press
    engine::Ref<engine::Node> m_trans;

    // Chooses the collider kind the pointer is tested against and takes (or adds) that collider.
    // The engine has box colliders only: the other kinds are logged once and served by a box.
    // Values outside 0..5 do nothing.
    void setColliderType(CommonEnum::ColliderType value);
    void setColliderType(int value) { setColliderType(static_cast<CommonEnum::ColliderType>(value)); }

    void awake() override;
    void update() override;

private:
    void handlePointer();
    bool pointerOverCollider(const glm::vec2& bottomLeftPixels) const;
};

}  // namespace game
