#include "game/world/CarLightRay.h"
#include "engine/math/MathUtil.h"
#include "engine/render/Components.h"
#include <cmath>
#include <glm/gtc/quaternion.hpp>

namespace game {

namespace {
// The shortest rotation taking direction a onto direction b (both non-zero).
glm::quat fromTo(const glm::vec3& a, const glm::vec3& b) {
    const glm::vec3 u = glm::normalize(a), v = glm::normalize(b);
    const float d = glm::dot(u, v);
    if (d >= 1.0f - 1e-6f) return glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
    if (d <= -1.0f + 1e-6f) {
        glm::vec3 axis = glm::cross(glm::vec3(0.0f, 1.0f, 0.0f), u);
        if (glm::dot(axis, axis) < 1e-8f) axis = glm::cross(glm::vec3(1.0f, 0.0f, 0.0f), u);
        return glm::angleAxis(engine::MathUtil::PI, glm::normalize(axis));
    }
    return glm::normalize(glm::quat(1.0f + d, glm::cross(u, v)));
}
}  // namespace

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
    if (!cam || !n || !cam->node()) return;
    const glm::quat rot = n->rotation();
    glm::vec3 local = glm::inverse(rot) * (cam->node()->position() - n->position());
    local.y = 0.0f;
    if (glm::dot(local, local) < 1e-8f) return;
    const glm::vec3 t = rot * local;
    n->setRotation(fromTo(n->forward(), t) * rot);
}

void CarLightRay::fixedUpdate() {
    engine::Camera* cam = mainCam.get();
    engine::Node* n = node();
    engine::MeshRenderer* mr = meshRenderer.get();
    if (!cam || !n || !mr || !cam->node() || maxAngle == 0.0f) return;
    const glm::vec3 up = glm::normalize(n->up());
    const glm::vec3 fwd = glm::normalize(cam->node()->forward());
    const float angle = std::acos(engine::MathUtil::clamp(glm::dot(up, fwd), -1.0f, 1.0f)) * engine::MathUtil::RAD2DEG;
    const float alpha = curve.Evaluate(angle / maxAngle);
    if (auto mat = mr->material()) {
        glm::vec4 c = mat->color();
        c.a = alpha;
        mat->setColor(c);
    }
}

}  // namespace game
