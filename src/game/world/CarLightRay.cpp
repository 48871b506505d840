#include "game/world/CarLightRay.h"
#include "engine/math/MathUtil.h"
#include "engine/render/Components.h"
#include <cmath>
#include <glm/gtc/quaternion.hpp>

namespace game {

float FadeCurve::Evaluate(float t) const {
    if (keys.empty()) return 1.0f;
    if (t <= keys.front().first) return keys.front().second;
    for (size_t i = 1; i < keys.size(); ++i) {
        if (t <= keys[i].first) {
            const auto& [t0, v0] = keys[i - 1];
            const auto& [t1, v1] = keys[i];
            return t1 > t0 ? v0 + (v1 - v0) * (t - t0) / (t1 - t0) : v1;
        }
    }
    return keys.back().second;
}

void CarLightRay::start() { mainCam = engine::Camera::main(); }

void CarLightRay::update() {
    engine::Camera* cam = mainCam.get();
    engine::Node* n = node();
    engine::Node* camNode = cam ? cam->node() : nullptr;
    if (!n || !camNode) return;
    // The camera in the beam's own axes, flattened onto the beam's x-z plane. The beam's forward
    // axis and that direction both lie in the plane, so the shortest rotation between them turns
    // about the beam's up axis by the direction's heading: the new rotation is the current one
    // followed, in the beam's own axes, by that turn.
    const glm::vec3 local = glm::inverse(n->rotation()) * (camNode->position() - n->position());
    if (local.x * local.x + local.z * local.z < 1e-8f) return;
    const float heading = std::atan2(local.x, local.z);
    if (heading == 0.0f) return;  // facing it already
    n->setLocalRotation(glm::normalize(n->localRotation() * glm::angleAxis(heading, glm::vec3(0.0f, 1.0f, 0.0f))));
}

void CarLightRay::fixedUpdate() {
    engine::Camera* cam = mainCam.get();
    engine::Node* n = node();
    engine::MeshRenderer* mr = meshRenderer.get();
    engine::Node* camNode = cam ? cam->node() : nullptr;
    if (!n || !camNode || !mr || mr->materials.empty() || maxAngle == 0.0f) return;
    engine::Material* mat = mr->materials.front().get();
    if (!mat) return;
    const glm::vec3 up = glm::normalize(n->up());
    const glm::vec3 fwd = glm::normalize(camNode->forward());
    const float angle = std::acos(engine::MathUtil::clamp(glm::dot(up, fwd), -1.0f, 1.0f)) * engine::MathUtil::RAD2DEG;
    const float alpha = curve.Evaluate(angle / maxAngle);
    glm::vec4 c = mat->color();
    if (c.a == alpha) return;  // the common case: neither the car nor the camera tilted
    c.a = alpha;
    mat->setColor(c);
}

}  // namespace game
