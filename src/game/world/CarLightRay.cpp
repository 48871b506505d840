#include "game/world/CarLightRay.h"
#include "engine/math/MathUtil.h"
#include "engine/render/Components.h"
#include <algorithm>
#include <cmath>
#include <cstring>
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

uint64_t FadeCurve::fingerprint() const {
    uint64_t h = 0xcbf29ce484222325ull ^ keys.size();
    for (const auto& [t, v] : keys) {
        uint32_t bits[2];
        std::memcpy(&bits[0], &t, 4);
        std::memcpy(&bits[1], &v, 4);
        h = (h ^ bits[0]) * 0x100000001b3ull;
        h = (h ^ bits[1]) * 0x100000001b3ull;
    }
    return h;
}

void CarLightRay::start() { mainCam = engine::Camera::main(); }

namespace {
// The world position and rotation of a node in one walk up its parents (the same transform as
// the node's own, without building a matrix at every level).
void worldPose(const engine::Node* n, glm::vec3& position, glm::quat& rotation) {
    position = n->localPosition();
    rotation = n->localRotation();
    for (const engine::Node* p = n->parent(); p; p = p->parent()) {
        position = p->localPosition() + p->localRotation() * (p->localScale() * position);
        rotation = p->localRotation() * rotation;
    }
}

bool drawn(const engine::MeshRenderer* mr) { return !mr || mr->enabled(); }

// The node or one above it was moved or re-parented after the given stamp.
bool movedSince(const engine::Node* n, uint64_t stamp) {
    for (; n; n = n->parent())
        if (n->transformStamp() > stamp) return true;
    return false;
}

// The camera's view direction, worked out once for all the beams while the camera stands still.
glm::vec3 viewDirection(const engine::Node* camNode) {
    static const engine::Node* s_node = nullptr;
    static uint64_t s_stamp = 0;
    static glm::vec3 s_forward{0.0f};
    if (camNode != s_node || s_stamp == 0 || movedSince(camNode, s_stamp)) {
        s_node = camNode;
        s_stamp = engine::Node::latestTransformStamp();
        s_forward = glm::normalize(camNode->forward());
    }
    return s_forward;
}
}  // namespace

void CarLightRay::update() {
    engine::Camera* cam = mainCam.get();
    engine::Node* n = node();
    engine::Node* camNode = cam ? cam->node() : nullptr;
    if (!n || !camNode || !drawn(meshRenderer.get())) return;
    // The camera in the beam's own axes, flattened onto the beam's x-z plane. The beam's forward
    // axis and that direction both lie in the plane, so the shortest rotation between them is a
    // turn about the beam's up axis by the direction's heading h: the new rotation is the current
    // one followed, in the beam's own axes, by that turn (built from cos h and sin h directly).
    glm::vec3 position;
    glm::quat rotation;
    worldPose(n, position, rotation);
    glm::vec3 camPosition;
    glm::quat camRotation;
    worldPose(camNode, camPosition, camRotation);
    const glm::vec3 local = glm::inverse(rotation) * (camPosition - position);
    const float len2 = local.x * local.x + local.z * local.z;
    if (len2 < 1e-8f || (local.x == 0.0f && local.z > 0.0f)) return;  // no direction, or facing it
    const float cosH = local.z / std::sqrt(len2);
    const float halfCos = std::sqrt(std::max(0.0f, (1.0f + cosH) * 0.5f));
    const float halfSin = std::copysign(std::sqrt(std::max(0.0f, (1.0f - cosH) * 0.5f)), local.x);
    n->setLocalRotation(n->localRotation() * glm::quat(halfCos, 0.0f, halfSin, 0.0f));
}

void CarLightRay::fixedUpdate() {
    engine::Camera* cam = mainCam.get();
    engine::Node* n = node();
    engine::MeshRenderer* mr = meshRenderer.get();
    engine::Node* camNode = cam ? cam->node() : nullptr;
    if (!n || !camNode || !mr || !mr->enabled() || mr->materials.empty() || maxAngle == 0.0f) return;
    engine::Material* mat = mr->materials.front().get();
    if (!mat) return;
    if (mat == m_fadedMaterial && m_fadeStamp != 0 && camNode == m_fadeCamera && maxAngle == m_fadeMaxAngle &&
        !movedSince(n, m_fadeStamp) && !movedSince(camNode, m_fadeStamp) && curve.fingerprint() == m_fadeCurve)
        return;  // the same fade as last time, already on the material
    m_fadeStamp = engine::Node::latestTransformStamp();
    m_fadeCamera = camNode;
    m_fadeMaxAngle = maxAngle;
    m_fadeCurve = curve.fingerprint();
    const glm::vec3 up = glm::normalize(n->up());
    const glm::vec3 fwd = viewDirection(camNode);
    const float angle = std::acos(engine::MathUtil::clamp(glm::dot(up, fwd), -1.0f, 1.0f)) * engine::MathUtil::RAD2DEG;
    const float alpha = curve.Evaluate(angle / maxAngle);
    // Only this beam fades its material, so the alpha it set last is still there.
    if (mat == m_fadedMaterial && alpha == m_fadedAlpha) return;
    glm::vec4 c = mat->color();
    c.a = alpha;
    mat->setColor(c);
    m_fadedMaterial = mat;
    m_fadedAlpha = alpha;
}

}  // namespace game
