#pragma once
// The physics layer's own bookkeeping over one Bullet world (used by Physics.cpp only).
//
// Every registered component is represented by one Bullet object, kept in a Binding:
//  - a Rigidbody: a btRigidBody whose compound shape holds the solid box colliders of its node
//    and of the child nodes that have no rigid body of their own (a small default box when there
//    are none); kinematic bodies follow their node;
//  - a solid BoxCollider outside any rigid body ("scripted"): a kinematic btRigidBody that follows
//    its node, so a node moved by script pushes dynamic bodies;
//  - a trigger BoxCollider: a btCollisionObject without contact response that follows its node.
// A Binding outlives a disable (the object only leaves the world), so pooled nodes that are
// switched off and on do not rebuild their Bullet objects; the Binding of a destroyed component is
// kept, Bullet objects and all, for the next component of its kind.
//
// Steady running allocates nothing and costs little:
//  - Unmoved nodes are skipped by their transform stamps.
//  - While no dynamic body is in the world nothing needs simulating and the Bullet world is not
//    stepped: scripted objects only take their nodes' transforms. While one is, only the scripted
//    boxes within a dynamic body's reach take part in the step; the others are kept as when
//    nothing is simulated (their last place is their previous one, so they join at the right
//    speed; asleep and still if they have stood for Bullet's sleeping time).
//  - Scripted boxes join the Bullet world when a dynamic body comes near, triggers (which meet
//    nothing in Bullet) when a ray is cast; Bullet's bounds of moved objects catch up then.
//    Leaving the Bullet world frees, joining allocates.
//  - Trigger pairs never come from Bullet: this layer keeps its own list of collider bounds
//    sorted along z (the road is long and thin) and sweeps it in steps where something moved.
#include "engine/core/Engine.h"
#include "engine/physics/Physics.h"
#include "engine/scene/Object.h"
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <cstdint>
#include <memory>
#include <vector>

class btBoxShape;
class btTransform;
class btBroadphaseInterface;
class btCollisionDispatcher;
class btCollisionObject;
class btCompoundShape;
class btDbvtBroadphase;
class btDefaultCollisionConfiguration;
class btDiscreteDynamicsWorld;
class btRigidBody;
class btSequentialImpulseConstraintSolver;

namespace engine {
class Node;
}

namespace engine::physics_internal {

// World position, rotation and lossy scale of a node, composed along its parents.
struct Pose {
    glm::vec3 p{0.0f};
    glm::quat q{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 s{1.0f};
};
Pose worldPose(const Node* n);

// Gravity of every rigid body that uses it.
glm::vec3& gravitySetting();

enum class Kind : uint8_t { Body, Scripted, Trigger };

struct Binding {
    Kind kind = Kind::Scripted;
    Node* node = nullptr;
    Rigidbody* rb = nullptr;            // Body
    BoxCollider* collider = nullptr;    // Scripted, Trigger
    btCollisionObject* object = nullptr;
    btRigidBody* body = nullptr;        // the object as a rigid body (Body, Scripted)
    btCompoundShape* compound = nullptr;  // Body
    btBoxShape* box = nullptr;          // Scripted, Trigger
    std::vector<btBoxShape*> childBoxes;  // Body: one per member (or the default box)
    std::vector<BoxCollider*> members;    // Body: solid colliders, in child-shape order
    std::vector<BoxCollider*> triggers;   // Body: trigger colliders that belong to it
    glm::vec3 halfExtents{0.0f};        // Scripted, Trigger: current box
    glm::vec3 center{0.0f};             // Scripted, Trigger: collider centre in use
    glm::vec3 com{0.0f};                // Body: centre of mass in the node's axes
    glm::vec3 inertiaPerMass{1.0f};     // Body: diagonal inertia for a mass of 1
    Pose last;                          // node pose last taken or written
    int liveIndex = -1;                 // index in the system's live list, -1 out of the world
    bool inBullet = false;              // its object is in the Bullet world (only while live)
    bool stale = false;                 // Bullet's bounds of the object lag behind its transform
    bool simNear = false;               // Scripted: near a dynamic body, so in Bullet's step
    uint64_t movedStep = 0;             // the last step in which its object moved
    uint64_t syncedStamp = 0;           // node transform stamp its pose was last taken at
    int proxy = -1;                     // Scripted, Trigger: index of its bounds in the sweep list
    bool fresh = true;                  // next sync places the object without velocity
    bool kinematic = false;             // Body: built as kinematic
    bool queued = false;                // Body: waiting for a rebuild
};

// World bounds of one collider (a body has one per solid member) for the trigger sweep.
struct Proxy {
    float minZ, maxZ, minX, maxX, minY, maxY;
    Binding* b;
    int child;     // Body: index of the member; -1 otherwise
    bool trigger;
};

struct TriggerPair {
    uint64_t idA = 0, idB = 0;          // idA < idB
    BoxCollider* a = nullptr;
    BoxCollider* b = nullptr;
    bool enteredA = false, enteredB = false;  // enter delivered to that side
};

class PhysicsSystem final : public EngineSystem {
public:
    // Contact manifolds (and collision algorithms) Bullet keeps in its own pools; more at once
    // come from the free lists.
    static constexpr int CONTACT_POOL = 256;

    static PhysicsSystem* instance();
    static PhysicsSystem& install();

    void physicsStep() override;

    void registerCollider(BoxCollider* c);
    void unregisterCollider(BoxCollider* c);
    void destroyCollider(BoxCollider* c);
    void triggerFlagChanged(BoxCollider* c);
    void registerBody(Rigidbody* rb);
    void unregisterBody(Rigidbody* rb);
    void destroyBody(Rigidbody* rb);
    void bodyShapeChanged(Rigidbody* rb);   // kinematic flag, centre of mass
    void bodyParamsChanged(Rigidbody* rb);  // mass, constraints

    // The Bullet body of a rigid body, when it is in the world.
    btRigidBody* liveBody(const Rigidbody* rb) const;
    const Binding* binding(const Rigidbody* rb) const;
    void gravityChanged();

    // Bindings of scripted and trigger colliders made ahead, Bullet objects and all, until that
    // many of each are kept for reuse.
    void keepSpares(size_t scripted, size_t triggers);
    // Bindings of rigid bodies made ahead (their Bullet objects are made at their first use),
    // until that many are kept for reuse.
    void keepSpareBodies(size_t count);

    bool raycast(const glm::vec3& origin, const glm::vec3& direction, float maxDistance, RaycastHit& hit,
                 bool hitTriggers);
    size_t objectCount();  // after pending additions and removals

private:
    PhysicsSystem();

    Binding* colliderBinding(BoxCollider* c, Kind kind);
    void freeBinding(Binding* b);
    Binding* takeSpare(Kind kind);
    void addToWorld(Binding* b);
    void removeFromWorld(Binding* b);
    void queueBody(Rigidbody* rb);
    Rigidbody* findOwner(const Node* n) const;
    void placeCollider(BoxCollider* c);
    void rebuildBody(Rigidbody* rb);
    void collectMembers(Node* n, Rigidbody* rb, std::vector<BoxCollider*>& solids,
                        std::vector<BoxCollider*>& triggers) const;
    void buildBodyShape(Binding* b);
    void applyBodyParams(Binding* b);
    void reshapeBox(Binding* b, const Pose& pose);
    void resolveStructure();
    void addToBullet(Binding* b);
    void flushStale(bool triggers);
    void wakeAsIfStepped(Binding* b, float dt);
    void rest(Binding* b);
    void startSimulation(float dt);
    void findReach(float dt);
    void updateNear(Binding* b, float dt);
    void syncFromNodes(float dt, bool query, bool simulate);
    void syncOne(Binding* b, float dt, bool query, bool simulate);
    void integrate(Binding* b, float dt);
    void writeBack();
    void markMoved(Binding* b);
    void addProxies(Binding* b);
    void removeProxies(Binding* b);
    void refreshBounds(Proxy& p) const;
    btTransform proxyTransform(const Proxy& p) const;
    void updateTriggers();
    void testPair(const Proxy& x, const Proxy& y);
    bool pairedLastStep(const BoxCollider* a, const BoxCollider* b) const;
    void purgePairs(BoxCollider* c);
    void deliver(BoxCollider* self, BoxCollider* other, bool enter);
    BoxCollider* colliderOf(const Binding* b, int childIndex) const;
    bool sameOwner(const BoxCollider* a, const BoxCollider* b) const;

    std::unique_ptr<btDefaultCollisionConfiguration> m_config;
    std::unique_ptr<btCollisionDispatcher> m_dispatcher;
    std::unique_ptr<btDbvtBroadphase> m_broadphase;
    std::unique_ptr<btSequentialImpulseConstraintSolver> m_solver;
    std::unique_ptr<btDiscreteDynamicsWorld> m_world;

    std::vector<Rigidbody*> m_bodies;         // registered rigid bodies
    std::vector<Binding*> m_live;             // bindings whose object is in the world
    std::vector<Binding*> m_spare[3];         // by kind: bindings kept for reuse
    std::vector<Proxy> m_proxies;             // colliders of the live bindings, by minZ
    int m_dynamicBodies = 0;                  // live rigid bodies that are not kinematic
    int m_bodyProxies = 0;                    // sweep entries of rigid bodies' members
    bool m_anyMoved = false;                  // something moved or joined since the last sweep
    bool m_delivering = false;                // trigger events of the step are being delivered
    bool m_simulating = false;                // the last step stepped the Bullet world
    glm::vec3 m_reachMin{0.0f}, m_reachMax{0.0f};  // where dynamic bodies may be in this step
    std::vector<BoxCollider*> m_pendingColliders;
    std::vector<Rigidbody*> m_pendingBodies;
    bool m_structureDirty = false;
    uint64_t m_nextColliderId = 1;
    uint64_t m_step = 1;  // the step running, or the next one between steps

    std::vector<TriggerPair> m_pairs, m_newPairs;
    struct Event {
        Ref<BoxCollider> a, b;
        uint64_t idA, idB;
        bool enter;
        bool toA, toB;  // exits: the sides that heard the enter
    };
    std::vector<Event> m_events;
    std::vector<TriggerPair> m_ended;  // pairs a leaving collider ends (nested calls stack up)
    std::vector<BoxCollider*> m_scratchSolids, m_scratchTriggers;
};

}  // namespace engine::physics_internal
