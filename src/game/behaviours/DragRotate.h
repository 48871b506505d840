#pragma once
// A turntable: dragging a screen region turns the node (a car on the showcase) about one of its
// local axes; let go, it coasts with the speed of the last drag movements under its rigid body's
// angular drag, and left alone it keeps turning at no less than a minimum speed.
//
//   auto* turn = showcase->addComponent<DragRotate>();
//   turn->dragRegion = regionNode->addComponent<UIEventTrigger>();
//   turn->minAngularSpeed = 0.6f;
// The node needs a Rigidbody (the turntable switches its gravity off).
#include "engine/physics/Physics.h"
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include "game/behaviours/CircleQueue.h"
#include "game/behaviours/UIEventTrigger.h"
#include <glm/glm.hpp>

namespace game {

class DragRotate : public engine::Component {
public:
    enum class Axis { X = 0, Y = 1, Z = 2 };

    Axis axis = Axis::Y;                        // the local axis a drag turns
    engine::Ref<UIEventTrigger> dragRegion;     // whose drags drive the turntable
    float minAngularSpeed = 10.0f;              // radians per second kept while nobody drags
    float dragSensitivity = 0.3f;               // degrees per pixel of drag
    bool manualRot = false;                     // a drag is on, or a scripted turn holds it
    engine::Ref<engine::Rigidbody> rigid;       // carries the spin; found at start
    float lastDragTime = 0.0f;                  // game time of the previous drag event
    CircleQueue<float> lastAngularSpeeds{5};    // the last drag speeds, degrees per second
    glm::vec3 originAngle{0.0f};                // local Euler angles at start, degrees

    // The spin on `axis`, radians per second. Setting it leaves manual mode and spins only `axis`.
    float AngularSpeed() const;
    void setAngularSpeed(float value);

    // Stops the spin and turns to `angle` degrees on `axis` over half a second; the node then
    // stays there until the next drag ends.
    void RotateToEulerAngle(float angle);

    void DragBegin();
    void Drag(const glm::vec2& deltaPixels);
    void DragEnd();

    void start() override;
    void fixedUpdate() override;

private:
    static glm::vec3 axisVector(Axis a);
};

}  // namespace game
