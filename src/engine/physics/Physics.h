#pragma once
// Rigid bodies and box colliders over Bullet, stepped on the 0.02 s physics step.
// A collider without a rigid body is scripted: it moves by its node's transform and still pushes
// rigid bodies about. Trigger colliders report onTriggerEnter / onTriggerExit to the components
// of both nodes.
#include "engine/math/Bounds.h"
#include "engine/scene/Component.h"
#include <glm/glm.hpp>
#include <cstdint>

namespace engine {

class Rigidbody;

class Collider : public Component {
public:
    bool isTrigger() const { return m_isTrigger; }
    void setIsTrigger(bool v);
    // World axis-aligned bounds of the collider as it is now.
    virtual Bounds bounds() const = 0;
    Rigidbody* attachedRigidbody() const;

    // Physics-layer state (owned by the physics system).
    void* physicsHandle = nullptr;
    bool physicsDirty = true;

protected:
    bool m_isTrigger = false;
};

class BoxCollider : public Collider {
public:
    const glm::vec3& center() const { return m_center; }
    void setCenter(const glm::vec3& c) { m_center = c; physicsDirty = true; }
    const glm::vec3& size() const { return m_size; }
    void setSize(const glm::vec3& s) { m_size = s; physicsDirty = true; }
    Bounds bounds() const override;
    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;
    bool wantsUpdate() const override { return false; }

private:
    glm::vec3 m_center{0.0f};
    glm::vec3 m_size{1.0f};
};

enum class ForceMode { Force, Acceleration, Impulse, VelocityChange };

class Rigidbody : public Component {
public:
    enum Constraints : uint32_t {
        None = 0,
        FreezePositionX = 1 << 1, FreezePositionY = 1 << 2, FreezePositionZ = 1 << 3,
        FreezeRotationX = 1 << 4, FreezeRotationY = 1 << 5, FreezeRotationZ = 1 << 6,
        FreezePosition = FreezePositionX | FreezePositionY | FreezePositionZ,
        FreezeRotation = FreezeRotationX | FreezeRotationY | FreezeRotationZ,
        FreezeAll = FreezePosition | FreezeRotation,
    };

    float mass() const { return m_mass; }
    void setMass(float m);
    float drag() const { return m_drag; }
    void setDrag(float d);
    float angularDrag() const { return m_angularDrag; }
    void setAngularDrag(float d);
    bool useGravity() const { return m_useGravity; }
    void setUseGravity(bool g);
    bool isKinematic() const { return m_kinematic; }
    void setIsKinematic(bool k);
    uint32_t constraints() const { return m_constraints; }
    void setConstraints(uint32_t c);

    glm::vec3 velocity() const;
    void setVelocity(const glm::vec3& v);
    glm::vec3 angularVelocity() const;  // radians per second, world axes
    void setAngularVelocity(const glm::vec3& w);

    void addForce(const glm::vec3& worldForce, ForceMode mode = ForceMode::Force);
    void addRelativeForce(const glm::vec3& localForce, ForceMode mode = ForceMode::Force);
    void addTorque(const glm::vec3& worldTorque, ForceMode mode = ForceMode::Force);
    void addRelativeTorque(const glm::vec3& localTorque, ForceMode mode = ForceMode::Force);

    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;
    bool wantsUpdate() const override { return false; }

    // Physics-layer state (owned by the physics system).
    void* physicsHandle = nullptr;
    bool physicsDirty = true;

private:
    float m_mass = 1.0f;
    float m_drag = 0.0f;
    float m_angularDrag = 0.05f;
    bool m_useGravity = true;
    bool m_kinematic = false;
    uint32_t m_constraints = None;
};

struct RaycastHit {
    Collider* collider = nullptr;
    glm::vec3 point{0.0f};
    glm::vec3 normal{0.0f};
    float distance = 0;
};

class Physics {
public:
    static bool raycast(const glm::vec3& origin, const glm::vec3& direction, float maxDistance, RaycastHit& hit,
                        bool hitTriggers = false);
    static glm::vec3 gravity();
    static void setGravity(const glm::vec3& g);
    // Registers the physics system with the frame loop (idempotent).
    static void install();
};

}  // namespace engine
