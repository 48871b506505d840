/*
 * Turns the node each frame by a rate times a per-axis speed, which a pointer flick can change.
 * awake() must run first, since it caches the node and takes the resting speed that update()
 * returns to. In update(), the pointer is handled before the turn, so a flick released in this
 * frame already shapes this frame's step. A press stores its position and real time; the release
 * turns distance over time into speed.
 */
#include "game/behaviours/AutoRotate.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/math/Euler.h"
#include "engine/physics/Physics.h"
#include "engine/platform/Screen.h"
#include "engine/render/Components.h"
#include "engine/scene/Node.h"
#include <algorithm>
#include <string>

namespace game {

void AutoRotate::awake() {
    setEnabled(true);
    m_trans = node();
    originRotateSpeed = rotateSpeed;
    if (!_camera) _camera = engine::Camera::main();
    // One negative component resets all three to 1. update() compares the size of the speed with
    // the resting speed, so a negative resting speed would count as flicked and decay towards
    // zero.
    if (originRotateSpeed.x < 0 || originRotateSpeed.y < 0 || originRotateSpeed.z < 0) originRotateSpeed = glm::vec3(1.0f);
}

void AutoRotate::setColliderType(CommonEnum::ColliderType value) {
    const int kind = static_cast<int>(value);
    if (kind < 0 || kind > 5) return;
    if (value == colliderType && coli) return;
    colliderType = value;
    engine::Node* n = node();
    if (!n) return;
    if (value != CommonEnum::ColliderType::Box) {
        static bool told = false;
        if (!told) {
            told = true;
            engine::Log::info("AutoRotate: collider kind " + std::to_string(kind) +
                              " is not available; the pointer is tested against a box");
        }
    }
    engine::BoxCollider* box = n->getComponent<engine::BoxCollider>();
    // A collider already on the node keeps its own centre and size.
    if (!box) {
        box = n->addComponent<engine::BoxCollider>();
        // Fitted to the node's mesh, as an added collider would be.
        if (auto* r = n->getComponent<engine::MeshRenderer>(); r && r->mesh) {
            const engine::Bounds b = r->mesh->localBounds();
            box->setCenter(b.center);
            box->setSize(b.size());
        }
    }
    coli = box;
}

bool AutoRotate::pointerOverCollider(const glm::vec2& screen) const {
    const engine::Camera* cam = _camera.get();
    const engine::BoxCollider* c = coli.get();
    if (!cam || !c) return false;
    glm::vec3 origin, dir;
    cam->screenPointToRay(screen, origin, dir);
    return c->bounds().intersectRay(origin, dir);
}

void AutoRotate::handlePointer() {
    const glm::vec2 px = engine::Input::pointerPosition();
    // The engine's pointer is top-left based; the spin works from the bottom-left, y up.
    mousePosition = glm::vec3(px.x, static_cast<float>(engine::Screen::height()) - px.y, 0.0f);
    if (!coli) setColliderType(colliderType);
    if (!_camera) _camera = engine::Camera::main();

    // A tap (down and up in one frame) ends on the next frame, when the button is no longer held.
    if (mouseDown && (engine::Input::pointerUp() || !engine::Input::pointerHeld())) {
        mouseDown = false;
        const float dt = engine::Time::realtimeSinceStartup() - mouseDownTime;
        // Without elapsed time there is no speed to compute, so the spin stays as it was.
        if (dt <= 0.0f) return;
        // Dragging 100 pixels to the right in 0.2 s at momentum 3 gives v.x = -1500, which puts
        // the y and z speeds 750 below their resting values.
        const glm::vec3 v = (mouseDownPosition - mousePosition) * mouseMomentum / dt;
        rotateSpeed.x = originRotateSpeed.x + (v.y + v.z) * 0.5f;
        rotateSpeed.y = originRotateSpeed.y + (v.x + v.z) * 0.5f;
        rotateSpeed.z = originRotateSpeed.z + (v.x + v.y) * 0.5f;
    } else if (!mouseDown && engine::Input::pointerDown() && pointerOverCollider(glm::vec2(mousePosition))) {
        mouseDown = true;
        mouseDownPosition = mousePosition;
        mouseDownTime = engine::Time::realtimeSinceStartup();
    }
}

void AutoRotate::update() {
    engine::Node* n = m_trans.get();
    if (!n) return;
    if (mouseEnabled) handlePointer();

    const glm::vec3 step = rotateAngle * engine::Time::deltaTime();
    // A factor above 1 would make a flicked speed grow instead of dying away.
    damping = std::min(damping, 1.0f);
    glm::vec3 angles(0.0f);
    for (int i = 0; i < 3; ++i) {
        if (step[i] == 0.0f) continue;
        float& speed = rotateSpeed[i];
        const float origin = originRotateSpeed[i];
        // With a resting speed of 1 and damping 0.98, a speed of 3 becomes 2.94 and shrinks each
        // frame until its size no longer exceeds 1; then it is set to exactly 1.
        const bool flicked = speed > 0.0f ? speed > origin : -speed > origin;
        speed = flicked ? speed * damping : origin;
        angles[i] = step[i] * speed * (reverse ? -1.0f : 1.0f);
    }
    // Multiplying on the right applies the step about the node's own, already turned axes.
    n->setLocalRotation(n->localRotation() * engine::eulerToQuat(angles));
}

}  // namespace game
