/*
 * Turns a node by drag and hands the motion over to its rigid body. start() records the resting
 * angles and subscribes to the drag region. During a drag the angles are written straight to the
 * node and each movement's speed goes into a small ring buffer; the end of the drag averages the
 * buffer into an angular velocity. manualRot decides who is in control: while it is set,
 * fixedUpdate() leaves the body alone.
 */
#include "game/behaviours/DragRotate.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/scene/Node.h"
#include "engine/tween/Tween.h"
#include <cmath>

namespace game {

glm::vec3 DragRotate::axisVector(Axis a) {
    switch (a) {
        case Axis::X: return glm::vec3(1.0f, 0.0f, 0.0f);
        case Axis::Y: return glm::vec3(0.0f, 1.0f, 0.0f);
        case Axis::Z: return glm::vec3(0.0f, 0.0f, 1.0f);
    }
    return glm::vec3(0.0f);
}

float DragRotate::AngularSpeed() const {
    const engine::Rigidbody* r = rigid.get();
    if (!r) return 0.0f;
    const int i = static_cast<int>(axis);
    if (i < 0 || i > 2) {
        engine::Log::error("DragRotate: axis " + std::to_string(i) + " is not one of X, Y, Z");
        return 0.0f;
    }
    return r->angularVelocity()[i];
}

void DragRotate::setAngularSpeed(float value) {
    manualRot = false;
    if (engine::Rigidbody* r = rigid.get()) r->setAngularVelocity(axisVector(axis) * value);
}

void DragRotate::RotateToEulerAngle(float angle) {
    manualRot = true;
    if (engine::Rigidbody* r = rigid.get()) r->setAngularVelocity(glm::vec3(0.0f));
    // The other two axes return to their angles from start, so only the chosen one ends up
    // different.
    glm::vec3 target = originAngle;
    target[static_cast<int>(axis)] = angle;
    if (engine::Node* n = node()) engine::Tweens::localEulerTo(n, target, 0.5f);
}

void DragRotate::DragBegin() {
    manualRot = true;
    // Stopping the body first keeps leftover spin from adding to the angles the drag sets.
    if (engine::Rigidbody* r = rigid.get()) r->setAngularVelocity(glm::vec3(0.0f));
    lastDragTime = engine::Time::time();
}

void DragRotate::Drag(const glm::vec2& delta) {
    engine::Node* n = node();
    if (!n) return;
    const glm::vec3 cur = n->localEulerAngles();
    float a = 0.0f;
    glm::vec3 angles;
    switch (axis) {
        case Axis::Y:
            // At sensitivity 0.3, a drag of 10 pixels is 3 degrees, taking y from 40 to 37. Over
            // 0.02 s that is stored as -150 degrees per second. The other axes are reset to their
            // start angles, so no tilt builds up.
            a = delta.x * dragSensitivity;
            angles = glm::vec3(originAngle.x, cur.y - a, originAngle.z);
            break;
        case Axis::X:
            a = delta.y * dragSensitivity;
            angles = glm::vec3(cur.x - a, originAngle.y, originAngle.z);
            break;
        default:
            engine::Log::error("DragRotate: dragging about the Z axis is not implemented");
            return;
    }
    n->setLocalEulerAngles(angles);
    const float now = engine::Time::time();
    // Two events in one instant push an infinite speed; the end of the drag skips it.
    lastAngularSpeeds.Push(-a / (now - lastDragTime));
    lastDragTime = now;
}

void DragRotate::DragEnd() {
    manualRot = false;
    float sum = 0.0f;
    int count = 0;
    for (int i = 0; i < lastAngularSpeeds.Count(); ++i) {
        const float v = lastAngularSpeeds[i];
        // Besides infinities this skips the NaN that a zero movement in zero time produces; either
        // would spoil the whole sum.
        if (!std::isfinite(v)) continue;
        sum += v;
        ++count;
    }
    const float average = count > 0 ? sum / static_cast<float>(count) : 0.0f;
    // Converts degrees to the radians the body expects: 90 degrees per second becomes about 1.57.
    setAngularSpeed(average * 2.0f * 3.14159265358979f / 360.0f);
}

void DragRotate::start() {
    engine::Node* n = node();
    if (!n) return;
    originAngle = n->localEulerAngles();
    rigid = n->getComponent<engine::Rigidbody>();
    if (engine::Rigidbody* r = rigid.get()) {
        r->setUseGravity(false);
        // With the centre of mass at the node's origin, the body spins about its pivot rather than
        // swinging around it.
        r->setCenterOfMass(glm::vec3(0.0f));
    } else {
        engine::Log::error("DragRotate: " + n->name() + " has no rigid body to spin");
    }
    UIEventTrigger* region = dragRegion.get();
    if (!region) {
        engine::Log::error("DragRotate: " + n->name() + " has no drag region");
        return;
    }
    // The region keeps these handlers and may outlive the turntable, so each one checks the
    // reference before using it.
    engine::Ref<DragRotate> self(this);
    region->onBeginDrag.push_back([self](const UIEventTrigger::DragEvent&) {
        if (DragRotate* d = self.get()) d->DragBegin();
    });
    region->onDrag.push_back([self](const UIEventTrigger::DragEvent& e) {
        if (DragRotate* d = self.get()) d->Drag(e.delta);
    });
    region->onEndDrag.push_back([self](const UIEventTrigger::DragEvent&) {
        if (DragRotate* d = self.get()) d->DragEnd();
    });
}

void DragRotate::fixedUpdate() {
    if (manualRot) return;
    engine::Rigidbody* r = rigid.get();
    if (!r) return;
    const float w = AngularSpeed();
    // With a minimum of 0.6, a spin of 0.3 is raised to 0.6 and -0.3 goes to -0.6, keeping its
    // direction. Exactly 0 takes this first branch and starts turning forwards. Faster spins are
    // left untouched.
    if (w >= 0.0f && w < minAngularSpeed)
        r->setAngularVelocity(axisVector(axis) * minAngularSpeed);
    else if (w > -minAngularSpeed && w <= 0.0f)
        r->setAngularVelocity(axisVector(axis) * -minAngularSpeed);
}

}  // namespace game
