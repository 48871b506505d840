#include "engine/physics/Physics.h"
#include "engine/scene/Node.h"

namespace engine {

namespace {
glm::vec3 g_gravity{0.0f, -9.81f, 0.0f};
}

void Collider::setIsTrigger(bool v) { m_isTrigger = v; physicsDirty = true; }
Rigidbody* Collider::attachedRigidbody() const {
    for (Node* n = node(); n; n = n->parent())
        if (auto* rb = n->getComponent<Rigidbody>()) return rb;
    return nullptr;
}

Bounds BoxCollider::bounds() const {
    if (!node()) return Bounds(m_center, m_size);
    return worldBoundsOfBox(node()->localToWorld(), m_center, m_size);
}
void BoxCollider::onEnable() {}
void BoxCollider::onDisable() {}
void BoxCollider::onDestroy() {}

void Rigidbody::setMass(float m) { m_mass = m; physicsDirty = true; }
void Rigidbody::setDrag(float d) { m_drag = d; }
void Rigidbody::setAngularDrag(float d) { m_angularDrag = d; }
void Rigidbody::setUseGravity(bool g) { m_useGravity = g; physicsDirty = true; }
void Rigidbody::setIsKinematic(bool k) { m_kinematic = k; physicsDirty = true; }
void Rigidbody::setConstraints(uint32_t c) { m_constraints = c; physicsDirty = true; }
glm::vec3 Rigidbody::velocity() const { return glm::vec3(0.0f); }
void Rigidbody::setVelocity(const glm::vec3&) {}
glm::vec3 Rigidbody::angularVelocity() const { return glm::vec3(0.0f); }
void Rigidbody::setAngularVelocity(const glm::vec3&) {}
void Rigidbody::addForce(const glm::vec3&, ForceMode) {}
void Rigidbody::addRelativeForce(const glm::vec3&, ForceMode) {}
void Rigidbody::addTorque(const glm::vec3&, ForceMode) {}
void Rigidbody::addRelativeTorque(const glm::vec3&, ForceMode) {}
void Rigidbody::onEnable() {}
void Rigidbody::onDisable() {}
void Rigidbody::onDestroy() {}

bool Physics::raycast(const glm::vec3&, const glm::vec3&, float, RaycastHit& hit, bool) { hit = RaycastHit{}; return false; }
glm::vec3 Physics::gravity() { return g_gravity; }
void Physics::setGravity(const glm::vec3& g) { g_gravity = g; }
void Physics::install() {}

}  // namespace engine
