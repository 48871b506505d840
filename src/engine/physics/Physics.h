#pragma once
// Rigid bodies and box colliders over Bullet, stepped on the 0.02 s physics step.
// A collider without a rigid body is scripted: it moves by its node's transform and still pushes
// rigid bodies about. Trigger colliders report onTriggerEnter / onTriggerExit to the components
// of both nodes.
//
// Each physics step, after the components' fixedUpdate: scripted colliders, triggers and
// kinematic bodies take their node's world transform; a dynamic body whose node was moved by
// script since the last step is teleported there (keeping its velocity); forces and drag are
// applied; the world steps; dynamic bodies write their position and rotation back to their nodes;
// then trigger enters and exits are delivered (to every component of both nodes, enabled or not,
// and to the node of the rigid body a collider belongs to). A collider that is disabled or
// destroyed while inside a trigger gets its exit at once.
#include "engine/math/Bounds.h"
#include "engine/scene/Component.h"
#include <glm/glm.hpp>
#include <cstddef>
#include <cstdint>

namespace engine {

namespace physics_internal {
class PhysicsSystem;
}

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
    bool physicsRegistered = false;       // enabled, active and known to the physics system
    Rigidbody* physicsOwner = nullptr;    // the rigid body this collider is part of, if any
    uint64_t physicsId = 0;               // stable order of colliders for trigger events

protected:
    bool m_isTrigger = false;
};

class BoxCollider : public Collider {
public:
    ~BoxCollider() override;
    const glm::vec3& center() const { return m_center; }
    void setCenter(const glm::vec3& c) { m_center = c; physicsDirty = true; }
    const glm::vec3& size() const { return m_size; }
    void setSize(const glm::vec3& s) { m_size = s; physicsDirty = true; }
    // Works from the node's transform alone (no physics system needed).
    Bounds bounds() const override;
    void awake() override;
    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;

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

    // Size of the box a rigid body gets when its node has no solid box collider.
    static constexpr float DEFAULT_BOX_SIZE = 0.2f;

    ~Rigidbody() override;
    // Rigid bodies come and go with every crash (a car knocked aside gets one): the memory of
    // a destroyed one is kept for the next, so crashes in a running race allocate nothing.
    static void* operator new(std::size_t size);
    static void operator delete(void* p, std::size_t size) noexcept;
    // Keeps the memory of this many rigid bodies ready (counting the memory already kept).
    static void keepMemoryFor(size_t count);

    float mass() const { return m_mass; }
    void setMass(float m);
    // Drag slows the body each step by velocity *= 1 / (1 + drag * step); angular drag alike.
    float drag() const { return m_drag; }
    void setDrag(float d);
    float angularDrag() const { return m_angularDrag; }
    void setAngularDrag(float d);
    bool useGravity() const { return m_useGravity; }
    void setUseGravity(bool g);
    bool isKinematic() const { return m_kinematic; }
    void setIsKinematic(bool k);
    // Frozen axes are world axes.
    uint32_t constraints() const { return m_constraints; }
    void setConstraints(uint32_t c);
    // Spin is capped at this many radians per second (7 by default).
    float maxAngularVelocity() const { return m_maxAngularVelocity; }
    void setMaxAngularVelocity(float w);
    // Centre of mass in the node's local axes (unscaled). By default the volume-weighted centre
    // of the body's box colliders.
    glm::vec3 centerOfMass() const;
    void setCenterOfMass(const glm::vec3& local);
    void resetCenterOfMass();

    glm::vec3 velocity() const;
    void setVelocity(const glm::vec3& v);
    glm::vec3 angularVelocity() const;  // radians per second, world axes
    void setAngularVelocity(const glm::vec3& w);
    bool isSleeping() const;
    void wakeUp();

    // Force and Acceleration act for one physics step (add them every frame or step for a
    // continuous push); Impulse and VelocityChange change the velocity once, at the next step.
    void addForce(const glm::vec3& worldForce, ForceMode mode = ForceMode::Force);
    void addRelativeForce(const glm::vec3& localForce, ForceMode mode = ForceMode::Force);
    void addTorque(const glm::vec3& worldTorque, ForceMode mode = ForceMode::Force);
    void addRelativeTorque(const glm::vec3& localTorque, ForceMode mode = ForceMode::Force);

    void awake() override;
    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;

    // Physics-layer state (owned by the physics system).
    void* physicsHandle = nullptr;
    bool physicsDirty = true;
    bool physicsRegistered = false;

private:
    friend class physics_internal::PhysicsSystem;
    float m_mass = 1.0f;
    float m_drag = 0.0f;
    float m_angularDrag = 0.05f;
    bool m_useGravity = true;
    bool m_kinematic = false;
    uint32_t m_constraints = None;
    float m_maxAngularVelocity = 7.0f;
    bool m_customCenterOfMass = false;
    glm::vec3 m_centerOfMass{0.0f};
    // Waiting for the next step: forces and torques (world axes) and one-off velocity changes.
    glm::vec3 m_force{0.0f}, m_acceleration{0.0f}, m_impulse{0.0f}, m_velocityChange{0.0f};
    glm::vec3 m_torque{0.0f}, m_angularAcceleration{0.0f}, m_angularImpulse{0.0f}, m_angularVelocityChange{0.0f};
    bool m_hasPending = false;
    // Velocities while the body has no physics object yet.
    glm::vec3 m_velocity{0.0f}, m_angularVelocity{0.0f};
};

struct RaycastHit {
    Collider* collider = nullptr;
    glm::vec3 point{0.0f};
    glm::vec3 normal{0.0f};
    float distance = 0;
};

class Physics {
public:
    // Closest collider hit by the ray within maxDistance. Triggers only when hitTriggers; a ray
    // that starts inside a box does not hit that box.
    static bool raycast(const glm::vec3& origin, const glm::vec3& direction, float maxDistance, RaycastHit& hit,
                        bool hitTriggers = false);
    static glm::vec3 gravity();
    static void setGravity(const glm::vec3& g);
    // Registers the physics system with the frame loop (idempotent). Colliders and rigid bodies
    // install it when they first wake.
    static void install();
    static bool installed();
    // Objects in the physics world (rigid bodies, scripted colliders and triggers).
    static size_t objectCount();
    // Makes the physics objects of the box colliders in the active scene that have none yet
    // (those of switched-off pooled nodes above all), and of a few more, ahead of time, kept
    // aside, so that such a node switched on for the first time in a running scene takes kept
    // objects instead of making new ones. Installs the system.
    static void prepareColliders();
    // Memory and bookkeeping kept ready for this many rigid bodies at once (the cars a crash
    // gives one), so that the crashes of a running scene make none.
    static void prepareBodies(size_t count);
};

}  // namespace engine
