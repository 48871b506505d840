#include "engine/physics/PhysicsSystem.h"
#include "engine/physics/BulletMemory.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/scene/Node.h"
#include "engine/scene/World.h"
#include <btBulletDynamicsCommon.h>
#include <algorithm>
#include <cmath>
#include <new>
#include <utility>

namespace engine::physics_internal {

namespace {

// Collision groups: dynamic bodies meet bodies and scripted colliders; scripted colliders and
// kinematic bodies meet dynamic bodies only (two scripted boxes never need contacts). Triggers
// meet nothing in Bullet (they are there for ray casts; their pairs are found by this layer).
constexpr int GROUP_BODY = 1;
constexpr int GROUP_SCRIPTED = 2;
constexpr int GROUP_TRIGGER = 4;
constexpr int MASK_BODY = GROUP_BODY | GROUP_SCRIPTED;
constexpr int MASK_SCRIPTED = GROUP_BODY;

// Bullet multiplies the frictions of the two objects in contact; this gives 0.6 between any two.
const float FRICTION = std::sqrt(0.6f);
// A scripted collider that jumps further than this in one step was placed, not moved: it gets
// no velocity (so a recycled road segment does not fling whatever it lands on).
constexpr float TELEPORT_DISTANCE = 10.0f;
constexpr float MIN_HALF_EXTENT = 0.001f;
constexpr size_t MAX_SPARE_BINDINGS = 64;  // of each kind
// Scripted boxes this far from a dynamic body's bounds (beyond its travel in a step) stay out of
// Bullet's step.
constexpr float NEAR_MARGIN = 4.0f;

inline btVector3 bt(const glm::vec3& v) { return btVector3(v.x, v.y, v.z); }
inline btQuaternion bt(const glm::quat& q) { return btQuaternion(q.x, q.y, q.z, q.w); }
inline glm::vec3 gl(const btVector3& v) { return glm::vec3(v.x(), v.y(), v.z()); }
inline glm::quat gl(const btQuaternion& q) { return glm::quat(q.w(), q.x(), q.y(), q.z()); }

// A Bullet object made anew, in the place of the old one when there is one.
template <class T, class... Args> T* remake(T* old, Args&&... args) {
    if (!old) return new T(std::forward<Args>(args)...);
    old->~T();
    return new (old) T(std::forward<Args>(args)...);
}

bool finite(const Pose& p) {
    return std::isfinite(p.p.x) && std::isfinite(p.p.y) && std::isfinite(p.p.z) && std::isfinite(p.q.x) &&
           std::isfinite(p.q.y) && std::isfinite(p.q.z) && std::isfinite(p.q.w);
}

glm::vec3 halfExtentsOf(const BoxCollider* c, const glm::vec3& scale) {
    return glm::max(glm::abs(scale * c->size()) * 0.5f, glm::vec3(MIN_HALF_EXTENT));
}

template <class T> void eraseValue(std::vector<T*>& v, T* x) {
    v.erase(std::remove(v.begin(), v.end(), x), v.end());
}

// The node or one above it was moved or re-parented after the given stamp.
bool movedSince(const Node* n, uint64_t stamp) {
    for (; n; n = n->parent())
        if (n->transformStamp() > stamp) return true;
    return false;
}

bool isAncestorOrSelf(const Node* a, const Node* n) {
    for (; n; n = n->parent())
        if (n == a) return true;
    return false;
}

// An oriented box in world space.
struct Obb {
    btVector3 c;
    btMatrix3x3 axes;  // columns are the box's axes
    btVector3 e;       // half extents
};

Obb obbOf(const btTransform& t, const btVector3& half) { return Obb{t.getOrigin(), t.getBasis(), half}; }

// Separating-axis test of two oriented boxes; touching counts as overlapping.
bool overlaps(const Obb& a, const Obb& b) {
    float r[3][3], ar[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            r[i][j] = a.axes.getColumn(i).dot(b.axes.getColumn(j));
            ar[i][j] = std::abs(r[i][j]) + 1e-6f;
        }
    const btVector3 d = b.c - a.c;
    const float t[3] = {d.dot(a.axes.getColumn(0)), d.dot(a.axes.getColumn(1)), d.dot(a.axes.getColumn(2))};
    const float ea[3] = {a.e.x(), a.e.y(), a.e.z()};
    const float eb[3] = {b.e.x(), b.e.y(), b.e.z()};
    for (int i = 0; i < 3; ++i)
        if (std::abs(t[i]) > ea[i] + eb[0] * ar[i][0] + eb[1] * ar[i][1] + eb[2] * ar[i][2]) return false;
    for (int j = 0; j < 3; ++j)
        if (std::abs(t[0] * r[0][j] + t[1] * r[1][j] + t[2] * r[2][j]) >
            ea[0] * ar[0][j] + ea[1] * ar[1][j] + ea[2] * ar[2][j] + eb[j])
            return false;
    for (int i = 0; i < 3; ++i) {
        const int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
        for (int j = 0; j < 3; ++j) {
            const int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
            const float ra = ea[i1] * ar[i2][j] + ea[i2] * ar[i1][j];
            const float rb = eb[j1] * ar[i][j2] + eb[j2] * ar[i][j1];
            if (std::abs(t[i2] * r[i1][j] - t[i1] * r[i2][j]) > ra + rb) return false;
        }
    }
    return true;
}

// World bounds of an oriented box, a little generous so that boxes the test above finds touching
// are never dropped by the bounds.
void boundsOf(const btTransform& t, const btVector3& half, Proxy& p) {
    const btMatrix3x3& m = t.getBasis();
    const btVector3& c = t.getOrigin();
    float e[3];
    for (int i = 0; i < 3; ++i)
        e[i] = std::abs(m[i][0]) * half.x() + std::abs(m[i][1]) * half.y() + std::abs(m[i][2]) * half.z();
    const float pad = 1e-4f * (1.0f + e[0] + e[1] + e[2]);
    p.minX = c.x() - e[0] - pad;
    p.maxX = c.x() + e[0] + pad;
    p.minY = c.y() - e[1] - pad;
    p.maxY = c.y() + e[1] + pad;
    p.minZ = c.z() - e[2] - pad;
    p.maxZ = c.z() + e[2] + pad;
}

PhysicsSystem* g_system = nullptr;

}  // namespace

glm::vec3& gravitySetting() {
    static glm::vec3 g{0.0f, -9.81f, 0.0f};
    return g;
}

Pose worldPose(const Node* n) {
    Pose r{n->localPosition(), n->localRotation(), n->localScale()};
    for (const Node* par = n->parent(); par; par = par->parent()) {
        r.p = par->localRotation() * (par->localScale() * r.p) + par->localPosition();
        r.q = par->localRotation() * r.q;
        r.s = par->localScale() * r.s;
    }
    return r;
}

// ---------------------------------------------------------------------------------------------

PhysicsSystem* PhysicsSystem::instance() { return g_system; }

PhysicsSystem& PhysicsSystem::install() {
    // Never freed: components destroyed during program exit still find it.
    if (!g_system) g_system = new PhysicsSystem();
    Engine::addSystem(g_system);
    return *g_system;
}

PhysicsSystem::PhysicsSystem() {
    installBulletMemory();  // before Bullet allocates anything
    // Bullet's own pools of contact manifolds and collision algorithms hold 4,096 of each by
    // default, every one written when the pool is made (4 MB resident for the whole run). The
    // game has a few touching pairs at a time; past the pool Bullet takes its memory from the
    // free lists like any other block, so a crowd of contacts still works.
    btDefaultCollisionConstructionInfo pools;
    pools.m_defaultMaxPersistentManifoldPoolSize = CONTACT_POOL;
    pools.m_defaultMaxCollisionAlgorithmPoolSize = CONTACT_POOL;
    m_config = std::make_unique<btDefaultCollisionConfiguration>(pools);
    m_dispatcher = std::make_unique<btCollisionDispatcher>(m_config.get());
    m_broadphase = std::make_unique<btDbvtBroadphase>();
    m_solver = std::make_unique<btSequentialImpulseConstraintSolver>();
    m_world = std::make_unique<btDiscreteDynamicsWorld>(m_dispatcher.get(), m_broadphase.get(), m_solver.get(),
                                                        m_config.get());
    // Gravity, forces and drag are applied by this layer before each step.
    m_world->setGravity(btVector3(0, 0, 0));
    // Only objects that are awake get their bounds refreshed; anything moved is woken.
    m_world->setForceUpdateAllAabbs(false);
    m_bodies.reserve(64);
    m_live.reserve(256);
    m_proxies.reserve(256);
    m_pendingColliders.reserve(256);
    m_pendingBodies.reserve(32);
    m_pairs.reserve(128);
    m_newPairs.reserve(128);
    m_events.reserve(64);
    m_ended.reserve(64);
}

size_t PhysicsSystem::objectCount() {
    resolveStructure();
    return m_live.size();
}

// --- bindings ---------------------------------------------------------------------------------

Binding* PhysicsSystem::colliderBinding(BoxCollider* c, Kind kind) {
    auto* b = static_cast<Binding*>(c->physicsHandle);
    if (b && b->kind != kind) {
        freeBinding(b);
        b = nullptr;
    }
    if (b) return b;
    b = takeSpare(kind);
    b->node = c->node();
    b->collider = c;
    const Pose pose = worldPose(c->node());
    b->halfExtents = halfExtentsOf(c, pose.s);
    b->center = c->center();
    b->box = remake(b->box, bt(b->halfExtents));
    if (kind == Kind::Scripted) {
        btRigidBody::btRigidBodyConstructionInfo info(0, nullptr, b->box, btVector3(0, 0, 0));
        b->body = remake(b->body, info);
        b->body->setCollisionFlags((b->body->getCollisionFlags() & ~btCollisionObject::CF_STATIC_OBJECT) |
                                   btCollisionObject::CF_KINEMATIC_OBJECT);
        b->object = b->body;
    } else {
        b->object = remake(b->object);
        b->object->setCollisionShape(b->box);
        b->object->setCollisionFlags(btCollisionObject::CF_KINEMATIC_OBJECT |
                                     btCollisionObject::CF_NO_CONTACT_RESPONSE);
        // Bullet never refreshes its bounds itself: they are brought up to date before a ray cast.
        b->object->setActivationState(ISLAND_SLEEPING);
    }
    b->object->setFriction(FRICTION);
    b->object->setUserPointer(b);
    c->physicsDirty = false;
    c->physicsHandle = b;
    return b;
}

// Bindings of components that went away are kept with their Bullet objects and reused by the
// next component of their kind (pooled cars and items come and go all race long).
void PhysicsSystem::freeBinding(Binding* b) {
    if (!b) return;
    removeFromWorld(b);
    if (b->rb) b->rb->physicsHandle = nullptr;
    if (b->collider) b->collider->physicsHandle = nullptr;
    std::vector<Binding*>& spare = m_spare[static_cast<int>(b->kind)];
    if (spare.size() < MAX_SPARE_BINDINGS) {
        Binding kept;
        kept.kind = b->kind;
        kept.object = b->object;
        kept.body = b->body;
        kept.compound = b->compound;
        kept.box = b->box;
        kept.childBoxes.swap(b->childBoxes);
        kept.members.swap(b->members);
        kept.triggers.swap(b->triggers);
        kept.members.clear();
        kept.triggers.clear();
        *b = std::move(kept);
        spare.push_back(b);
        return;
    }
    delete b->object;  // the rigid body, when there is one
    delete b->compound;
    delete b->box;
    for (btBoxShape* s : b->childBoxes) delete s;
    delete b;
}

Binding* PhysicsSystem::takeSpare(Kind kind) {
    std::vector<Binding*>& spare = m_spare[static_cast<int>(kind)];
    if (spare.empty()) {
        auto* b = new Binding();
        b->kind = kind;
        return b;
    }
    Binding* b = spare.back();
    spare.pop_back();
    return b;
}

void PhysicsSystem::keepSpares(size_t scripted, size_t triggers) {
    auto keep = [this](Kind kind, size_t count) {
        std::vector<Binding*>& spare = m_spare[static_cast<int>(kind)];
        spare.reserve(std::max(count, MAX_SPARE_BINDINGS));
        while (spare.size() < count) {
            // As colliderBinding makes them; it makes the objects anew in place when it takes one.
            auto* b = new Binding();
            b->kind = kind;
            b->box = new btBoxShape(btVector3(0.5f, 0.5f, 0.5f));
            if (kind == Kind::Scripted) {
                btRigidBody::btRigidBodyConstructionInfo info(0, nullptr, b->box, btVector3(0, 0, 0));
                b->body = new btRigidBody(info);
                b->object = b->body;
            } else {
                b->object = new btCollisionObject();
            }
            spare.push_back(b);
        }
    };
    keep(Kind::Scripted, scripted);
    keep(Kind::Trigger, triggers);
}

void PhysicsSystem::keepSpareBodies(size_t count) {
    // Room for the colliders of a car in the member lists; more than that grow them.
    constexpr size_t MEMBERS = 8;
    std::vector<Binding*>& spare = m_spare[static_cast<int>(Kind::Body)];
    spare.reserve(std::max(count, MAX_SPARE_BINDINGS));
    m_bodies.reserve(m_bodies.size() + count);
    m_pendingBodies.reserve(m_pendingBodies.size() + count);
    while (spare.size() < count) {
        auto* b = new Binding();
        b->kind = Kind::Body;
        b->childBoxes.reserve(MEMBERS);
        b->members.reserve(MEMBERS);
        b->triggers.reserve(MEMBERS);
        spare.push_back(b);
    }
}

void PhysicsSystem::addToWorld(Binding* b) {
    if (b->liveIndex >= 0) return;
    // Placed where its node is before it enters, so queries see it at once.
    b->fresh = true;
    const Pose pose = worldPose(b->node);
    glm::vec3 origin = pose.p;
    if (b->kind == Kind::Body) origin += pose.q * b->com;
    else origin += pose.q * (pose.s * b->collider->center());
    btTransform t(bt(pose.q), bt(origin));
    b->object->setWorldTransform(t);
    b->object->setInterpolationWorldTransform(t);
    b->last = pose;
    markMoved(b);
    b->liveIndex = static_cast<int>(m_live.size());
    m_live.push_back(b);
    addProxies(b);
    if (b->kind == Kind::Body && !b->kinematic) ++m_dynamicBodies;
    // Rigid bodies join the Bullet world at once; scripted boxes when a dynamic body comes near,
    // and triggers when a ray is cast (joining allocates, leaving does not).
    b->simNear = false;
    if (b->kind == Kind::Body) {
        addToBullet(b);
        b->body->activate(true);
    }
}

void PhysicsSystem::addToBullet(Binding* b) {
    if (b->inBullet || b->liveIndex < 0) return;
    switch (b->kind) {
    case Kind::Body:
        // A body whose only colliders are triggers touches nothing itself.
        if (b->members.empty() && !b->triggers.empty()) m_world->addRigidBody(b->body, GROUP_BODY, 0);
        else if (b->kinematic) m_world->addRigidBody(b->body, GROUP_SCRIPTED, MASK_SCRIPTED);
        else m_world->addRigidBody(b->body, GROUP_BODY, MASK_BODY);
        break;
    case Kind::Scripted:
        m_world->addRigidBody(b->body, GROUP_SCRIPTED, MASK_SCRIPTED);
        break;
    case Kind::Trigger:
        m_world->addCollisionObject(b->object, GROUP_TRIGGER, 0);
        break;
    }
    b->inBullet = true;
    b->stale = false;  // Bullet takes its bounds as it joins
}

void PhysicsSystem::removeFromWorld(Binding* b) {
    if (b->liveIndex < 0) return;
    if (b->inBullet) {
        if (b->body) m_world->removeRigidBody(b->body);
        else m_world->removeCollisionObject(b->object);
        b->inBullet = false;
    }
    b->stale = false;
    if (b->kind == Kind::Body && !b->kinematic) --m_dynamicBodies;
    removeProxies(b);
    // Keep the order of the others, so runs repeat.
    m_live.erase(m_live.begin() + b->liveIndex);
    for (size_t i = b->liveIndex; i < m_live.size(); ++i) m_live[i]->liveIndex = static_cast<int>(i);
    b->liveIndex = -1;
    if (m_world->getNumCollisionObjects() == 0) {
        // An empty world starts over exactly as a new one would, so runs repeat.
        m_broadphase->resetPool(m_dispatcher.get());
        m_solver->reset();
    }
}

// Bullet's view catches up: objects waiting to join do, and moved objects get their bounds.
void PhysicsSystem::flushStale(bool triggers) {
    for (Binding* b : m_live) {
        if (b->kind == Kind::Trigger && !triggers) continue;
        if (!b->inBullet) addToBullet(b);
        else if (b->stale) m_world->updateSingleAabb(b->object);
        b->stale = false;
    }
}

// While the world was not stepped (or the object was away from every dynamic body), a scripted
// object neither woke nor fell asleep. As it takes part again it gets the state stepping would
// have left it in: awake if it moved within Bullet's sleeping time, asleep and still otherwise.
void PhysicsSystem::wakeAsIfStepped(Binding* b, float dt) {
    const float idle = m_step > b->movedStep ? static_cast<float>(m_step - b->movedStep - 1) * dt : 0.0f;
    if (idle < gDeactivationTime) {
        b->body->activate(true);
        b->body->setDeactivationTime(idle);
    } else {
        rest(b);
    }
}

// Out of Bullet's step: asleep, and without the speed of an earlier stepped spell, which would
// push whatever it touches later.
void PhysicsSystem::rest(Binding* b) {
    b->body->forceActivationState(ISLAND_SLEEPING);
    b->body->setLinearVelocity(btVector3(0, 0, 0));
    b->body->setAngularVelocity(btVector3(0, 0, 0));
}

// The first step with a dynamic body: scripted boxes join one by one as they come near one.
void PhysicsSystem::startSimulation(float dt) {
    for (Binding* b : m_live) {
        if (b->kind == Kind::Scripted) {
            b->simNear = false;
            rest(b);
        } else if (b->kind == Kind::Body && b->kinematic) {
            wakeAsIfStepped(b, dt);
            if (b->stale) m_world->updateSingleAabb(b->object);
            b->stale = false;
        }
    }
}

// The space the dynamic bodies may reach in this step, with room to spare.
void PhysicsSystem::findReach(float dt) {
    m_reachMin = glm::vec3(BT_LARGE_FLOAT);
    m_reachMax = glm::vec3(-BT_LARGE_FLOAT);
    for (Binding* b : m_live) {
        if (b->kind != Kind::Body || b->kinematic) continue;
        btVector3 mn, mx;
        b->body->getCollisionShape()->getAabb(b->body->getWorldTransform(), mn, mx);
        const float grow = b->body->getLinearVelocity().length() * dt + NEAR_MARGIN;
        m_reachMin = glm::min(m_reachMin, gl(mn) - grow);
        m_reachMax = glm::max(m_reachMax, gl(mx) + grow);
    }
}

// A scripted box takes part in Bullet's step only while it is within the dynamic bodies' reach.
void PhysicsSystem::updateNear(Binding* b, float dt) {
    bool near = false;
    if (b->proxy >= 0) {
        const Proxy& p = m_proxies[b->proxy];
        near = p.minX <= m_reachMax.x && p.maxX >= m_reachMin.x && p.minY <= m_reachMax.y &&
               p.maxY >= m_reachMin.y && p.minZ <= m_reachMax.z && p.maxZ >= m_reachMin.z;
    }
    if (near == b->simNear) return;
    b->simNear = near;
    if (!near) {
        rest(b);
        return;
    }
    if (!b->inBullet) addToBullet(b);
    else if (b->stale) m_world->updateSingleAabb(b->object);
    b->stale = false;
    wakeAsIfStepped(b, dt);
}

// --- registration -----------------------------------------------------------------------------

void PhysicsSystem::registerCollider(BoxCollider* c) {
    if (c->physicsRegistered || !c->node()) return;
    c->physicsRegistered = true;
    c->physicsId = m_nextColliderId++;
    c->physicsOwner = nullptr;
    m_pendingColliders.push_back(c);
    m_structureDirty = true;
}

void PhysicsSystem::unregisterCollider(BoxCollider* c) {
    if (!c->physicsRegistered) return;
    c->physicsRegistered = false;
    eraseValue(m_pendingColliders, c);
    if (auto* b = static_cast<Binding*>(c->physicsHandle)) removeFromWorld(b);
    if (Rigidbody* owner = c->physicsOwner) {
        if (auto* ob = static_cast<Binding*>(owner->physicsHandle)) {
            eraseValue(ob->triggers, c);
            eraseValue(ob->members, c);  // the body's shape drops it at its rebuild
        }
        auto* ob = static_cast<Binding*>(owner->physicsHandle);
        if (owner->physicsRegistered && (!c->isTrigger() || (ob && ob->members.empty()))) queueBody(owner);
    }
    c->physicsOwner = nullptr;
    purgePairs(c);
}

void PhysicsSystem::destroyCollider(BoxCollider* c) {
    unregisterCollider(c);
    freeBinding(static_cast<Binding*>(c->physicsHandle));
    c->physicsHandle = nullptr;
}

void PhysicsSystem::triggerFlagChanged(BoxCollider* c) {
    if (!c->physicsRegistered) return;
    unregisterCollider(c);
    registerCollider(c);
}

void PhysicsSystem::registerBody(Rigidbody* rb) {
    if (rb->physicsRegistered || !rb->node()) return;
    rb->physicsRegistered = true;
    // Pushes given while the body was away are dropped.
    rb->m_force = rb->m_acceleration = rb->m_impulse = rb->m_velocityChange = glm::vec3(0.0f);
    rb->m_torque = rb->m_angularAcceleration = rb->m_angularImpulse = rb->m_angularVelocityChange = glm::vec3(0.0f);
    rb->m_hasPending = false;
    m_bodies.push_back(rb);
    queueBody(rb);
}

void PhysicsSystem::unregisterBody(Rigidbody* rb) {
    if (!rb->physicsRegistered) return;
    rb->physicsRegistered = false;
    eraseValue(m_bodies, rb);
    eraseValue(m_pendingBodies, rb);
    auto* b = static_cast<Binding*>(rb->physicsHandle);
    if (!b) return;
    b->queued = false;
    // A body switched off and on again starts at rest.
    rb->m_velocity = rb->m_angularVelocity = glm::vec3(0.0f);
    removeFromWorld(b);
    // Its colliders become scripted ones again (or join a rigid body further up).
    for (BoxCollider* c : b->members) {
        if (c->physicsOwner != rb) continue;
        c->physicsOwner = nullptr;
        if (c->physicsRegistered) {
            m_pendingColliders.push_back(c);
            m_structureDirty = true;
        }
    }
    for (BoxCollider* c : b->triggers) {
        if (c->physicsOwner != rb) continue;
        c->physicsOwner = nullptr;
        if (c->physicsRegistered) {
            m_pendingColliders.push_back(c);
            m_structureDirty = true;
        }
    }
    b->members.clear();
    b->triggers.clear();
}

void PhysicsSystem::destroyBody(Rigidbody* rb) {
    unregisterBody(rb);
    freeBinding(static_cast<Binding*>(rb->physicsHandle));
    rb->physicsHandle = nullptr;
}

void PhysicsSystem::queueBody(Rigidbody* rb) {
    m_structureDirty = true;
    auto* b = static_cast<Binding*>(rb->physicsHandle);
    if (b && b->queued) return;
    if (b) b->queued = true;
    if (std::find(m_pendingBodies.begin(), m_pendingBodies.end(), rb) == m_pendingBodies.end())
        m_pendingBodies.push_back(rb);
}

void PhysicsSystem::bodyShapeChanged(Rigidbody* rb) {
    if (rb->physicsRegistered) queueBody(rb);
}

void PhysicsSystem::bodyParamsChanged(Rigidbody* rb) {
    auto* b = static_cast<Binding*>(rb->physicsHandle);
    if (!rb->physicsRegistered || !b || b->liveIndex < 0 || b->queued) return;
    applyBodyParams(b);
}

btRigidBody* PhysicsSystem::liveBody(const Rigidbody* rb) const {
    auto* b = static_cast<Binding*>(rb->physicsHandle);
    return b && b->liveIndex >= 0 ? b->body : nullptr;
}

const Binding* PhysicsSystem::binding(const Rigidbody* rb) const { return static_cast<Binding*>(rb->physicsHandle); }

void PhysicsSystem::gravityChanged() {
    for (Binding* b : m_live)
        if (b->kind == Kind::Body && !b->kinematic) b->body->activate(true);
}

// --- structure --------------------------------------------------------------------------------

Rigidbody* PhysicsSystem::findOwner(const Node* n) const {
    for (; n; n = n->parent())
        for (size_t i = 0; i < n->componentCount(); ++i)
            if (auto* rb = dynamic_cast<Rigidbody*>(n->componentAt(i)))
                if (rb->physicsRegistered) return rb;
    return nullptr;
}

void PhysicsSystem::collectMembers(Node* n, Rigidbody* rb, std::vector<BoxCollider*>& solids,
                                   std::vector<BoxCollider*>& triggers) const {
    for (size_t i = 0; i < n->componentCount(); ++i) {
        Component* comp = n->componentAt(i);
        if (auto* c = dynamic_cast<BoxCollider*>(comp)) {
            if (!c->physicsRegistered) continue;
            (c->isTrigger() ? triggers : solids).push_back(c);
        }
    }
    for (size_t i = 0; i < n->childCount(); ++i) {
        Node* ch = n->child(i);
        bool ownBody = false;
        for (size_t k = 0; k < ch->componentCount() && !ownBody; ++k)
            if (auto* other = dynamic_cast<Rigidbody*>(ch->componentAt(k))) ownBody = other->physicsRegistered;
        if (!ownBody) collectMembers(ch, rb, solids, triggers);
    }
}

void PhysicsSystem::placeCollider(BoxCollider* c) {
    Rigidbody* owner = findOwner(c->node());
    if (c->isTrigger()) {
        c->physicsOwner = owner;
        if (owner)
            if (auto* ob = static_cast<Binding*>(owner->physicsHandle)) {
                if (std::find(ob->triggers.begin(), ob->triggers.end(), c) == ob->triggers.end())
                    ob->triggers.push_back(c);
                if (ob->members.empty()) queueBody(owner);  // it stops touching things itself
            }
        addToWorld(colliderBinding(c, Kind::Trigger));
    } else if (owner) {
        if (auto* own = static_cast<Binding*>(c->physicsHandle)) removeFromWorld(own);
        queueBody(owner);  // the body takes it in when it is rebuilt
    } else {
        c->physicsOwner = nullptr;
        addToWorld(colliderBinding(c, Kind::Scripted));
    }
}

void PhysicsSystem::buildBodyShape(Binding* b) {
    Rigidbody* rb = b->rb;
    if (!b->compound) b->compound = new btCompoundShape(false);
    while (b->compound->getNumChildShapes() > 0) b->compound->removeChildShapeByIndex(b->compound->getNumChildShapes() - 1);

    struct Part {
        glm::vec3 pos, half;
        glm::quat rot;
        float volume;
    };
    Part parts[16];
    std::vector<Part> many;
    const size_t count = std::max<size_t>(b->members.size(), 1);
    Part* ps = parts;
    if (count > 16) {
        many.resize(count);
        ps = many.data();
    }

    const Pose bp = worldPose(b->node);
    const glm::quat inv = glm::inverse(bp.q);
    if (b->members.empty()) {
        ps[0] = Part{glm::vec3(0.0f), glm::vec3(Rigidbody::DEFAULT_BOX_SIZE * 0.5f), glm::quat(1, 0, 0, 0), 1.0f};
    } else {
        for (size_t i = 0; i < b->members.size(); ++i) {
            BoxCollider* c = b->members[i];
            const Pose cp = worldPose(c->node());
            const glm::vec3 centre = cp.p + cp.q * (cp.s * c->center());
            const glm::vec3 half = halfExtentsOf(c, cp.s);
            ps[i] = Part{inv * (centre - bp.p), half, inv * cp.q, 8.0f * half.x * half.y * half.z};
            c->physicsDirty = false;
        }
    }

    float totalVolume = 0;
    for (size_t i = 0; i < count; ++i) totalVolume += ps[i].volume;
    glm::vec3 autoCom(0.0f);
    for (size_t i = 0; i < count; ++i)
        autoCom += ps[i].pos * (totalVolume > 0 ? ps[i].volume / totalVolume : 1.0f / count);
    b->com = rb->m_customCenterOfMass ? rb->m_centerOfMass : autoCom;

    // Inertia of the boxes about the centre of mass, for a total mass of 1 (diagonal kept).
    glm::mat3 inertia(0.0f);
    for (size_t i = 0; i < count; ++i) {
        const Part& p = ps[i];
        const float share = totalVolume > 0 ? p.volume / totalVolume : 1.0f / count;
        const glm::vec3 h2 = p.half * p.half;
        const glm::mat3 local(glm::vec3(share / 3.0f * (h2.y + h2.z), 0, 0), glm::vec3(0, share / 3.0f * (h2.x + h2.z), 0),
                              glm::vec3(0, 0, share / 3.0f * (h2.x + h2.y)));
        const glm::mat3 r = glm::mat3_cast(p.rot);
        const glm::vec3 d = p.pos - b->com;
        inertia += r * local * glm::transpose(r) + share * (glm::dot(d, d) * glm::mat3(1.0f) - glm::outerProduct(d, d));
    }
    b->inertiaPerMass = glm::max(glm::vec3(inertia[0][0], inertia[1][1], inertia[2][2]), glm::vec3(1e-5f));

    // The boxes of an earlier shape are made anew in place.
    for (size_t i = count; i < b->childBoxes.size(); ++i) delete b->childBoxes[i];
    b->childBoxes.resize(std::min(b->childBoxes.size(), count));
    for (size_t i = 0; i < count; ++i) {
        if (i < b->childBoxes.size()) b->childBoxes[i] = remake(b->childBoxes[i], bt(ps[i].half));
        else b->childBoxes.push_back(new btBoxShape(bt(ps[i].half)));
        b->compound->addChildShape(btTransform(bt(ps[i].rot), bt(ps[i].pos - b->com)), b->childBoxes[i]);
    }
}

void PhysicsSystem::applyBodyParams(Binding* b) {
    Rigidbody* rb = b->rb;
    btRigidBody* body = b->body;
    if (b->kinematic) {
        body->setMassProps(0, btVector3(0, 0, 0));
        body->setCollisionFlags((body->getCollisionFlags() & ~btCollisionObject::CF_STATIC_OBJECT) |
                                btCollisionObject::CF_KINEMATIC_OBJECT);
    } else {
        const float m = rb->m_mass;
        body->setCollisionFlags(body->getCollisionFlags() &
                                ~(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_KINEMATIC_OBJECT));
        body->setMassProps(m, bt(b->inertiaPerMass * m));
    }
    const uint32_t k = rb->m_constraints;
    body->setLinearFactor(btVector3(k & Rigidbody::FreezePositionX ? 0 : 1, k & Rigidbody::FreezePositionY ? 0 : 1,
                                    k & Rigidbody::FreezePositionZ ? 0 : 1));
    body->setAngularFactor(btVector3(k & Rigidbody::FreezeRotationX ? 0 : 1, k & Rigidbody::FreezeRotationY ? 0 : 1,
                                     k & Rigidbody::FreezeRotationZ ? 0 : 1));
    body->setLinearVelocity(body->getLinearVelocity() * body->getLinearFactor());
    body->setAngularVelocity(body->getAngularVelocity() * body->getAngularFactor());
    body->setDamping(0, 0);
    body->updateInertiaTensor();
    body->activate(true);
    rb->physicsDirty = false;
}

void PhysicsSystem::rebuildBody(Rigidbody* rb) {
    auto* b = static_cast<Binding*>(rb->physicsHandle);
    glm::vec3 v = rb->m_velocity, w = rb->m_angularVelocity;
    if (b && b->liveIndex >= 0) {
        v = gl(b->body->getLinearVelocity());
        w = gl(b->body->getAngularVelocity());
    }
    bool recycled = false;
    if (!b) {
        b = takeSpare(Kind::Body);
        recycled = b->body != nullptr;
        b->rb = rb;
        b->node = rb->node();
        rb->physicsHandle = b;
    }
    b->queued = false;
    removeFromWorld(b);

    m_scratchSolids.clear();
    m_scratchTriggers.clear();
    collectMembers(rb->node(), rb, m_scratchSolids, m_scratchTriggers);
    // Colliders that left the body become scripted (or find another owner).
    for (BoxCollider* c : b->members)
        if (c->physicsOwner == rb &&
            std::find(m_scratchSolids.begin(), m_scratchSolids.end(), c) == m_scratchSolids.end()) {
            c->physicsOwner = nullptr;
            if (c->physicsRegistered) m_pendingColliders.push_back(c);
        }
    b->members.assign(m_scratchSolids.begin(), m_scratchSolids.end());
    b->triggers.assign(m_scratchTriggers.begin(), m_scratchTriggers.end());
    for (BoxCollider* c : b->members) {
        c->physicsOwner = rb;
        if (auto* own = static_cast<Binding*>(c->physicsHandle)) removeFromWorld(own);
    }
    for (BoxCollider* c : b->triggers) c->physicsOwner = rb;

    buildBodyShape(b);
    b->kinematic = rb->m_kinematic;
    if (!b->body || recycled) {
        btRigidBody::btRigidBodyConstructionInfo info(1, nullptr, b->compound, btVector3(1, 1, 1));
        info.m_friction = FRICTION;
        b->body = remake(b->body, info);
        b->object = b->body;
        b->body->setUserPointer(b);
        // Resting bodies fall asleep a little sooner than Bullet's defaults would let them.
        b->body->setSleepingThresholds(0.1f, 0.1f);
    } else {
        b->body->setCollisionShape(b->compound);
    }
    applyBodyParams(b);
    b->body->setLinearVelocity(b->kinematic ? btVector3(0, 0, 0) : bt(v) * b->body->getLinearFactor());
    b->body->setAngularVelocity(b->kinematic ? btVector3(0, 0, 0) : bt(w) * b->body->getAngularFactor());
    addToWorld(b);
}

void PhysicsSystem::resolveStructure() {
    // Colliders may queue bodies and rebuilt bodies may hand colliders back: a few rounds settle it.
    for (int round = 0; m_structureDirty && round < 8; ++round) {
        m_structureDirty = false;
        for (size_t i = 0; i < m_pendingColliders.size(); ++i) {
            BoxCollider* c = m_pendingColliders[i];
            if (c->physicsRegistered) placeCollider(c);
        }
        m_pendingColliders.clear();
        for (size_t i = 0; i < m_pendingBodies.size(); ++i) {
            Rigidbody* rb = m_pendingBodies[i];
            if (rb->physicsRegistered) rebuildBody(rb);
        }
        m_pendingBodies.clear();
        if (!m_pendingColliders.empty()) m_structureDirty = true;
    }
}

// --- the step ---------------------------------------------------------------------------------

void PhysicsSystem::reshapeBox(Binding* b, const Pose& pose) {
    BoxCollider* c = b->collider;
    c->physicsDirty = false;
    b->center = c->center();
    const glm::vec3 half = halfExtentsOf(c, pose.s);
    if (half == b->halfExtents) return;
    b->halfExtents = half;
    b->box = remake(b->box, bt(half));
    b->object->setCollisionShape(b->box);
    if (b->inBullet && b->object->getBroadphaseHandle()) {
        m_world->getBroadphase()->getOverlappingPairCache()->cleanProxyFromPairs(b->object->getBroadphaseHandle(),
                                                                               m_dispatcher.get());
        m_world->updateSingleAabb(b->object);
    }
}

// Inlined into the loops below: this runs for every moved object in every step.
__attribute__((always_inline)) inline void PhysicsSystem::syncOne(Binding* b, float dt, bool query, bool simulate) {
    const Pose pose = worldPose(b->node);
    if (!finite(pose)) return;
    if (b->kind == Kind::Body) {
        const bool moved = b->fresh || pose.p != b->last.p || pose.q != b->last.q;
        if (moved) {
            const btTransform t(bt(pose.q), bt(pose.p + pose.q * b->com));
            const bool far = b->fresh || (t.getOrigin() - b->body->getWorldTransform().getOrigin()).length2() >
                                             TELEPORT_DISTANCE * TELEPORT_DISTANCE;
            b->body->setWorldTransform(t);
            // A dynamic body moved by script is put there, keeping its velocity; a kinematic one
            // moves there and pushes what it meets.
            if (!b->kinematic || far || (!query && !simulate)) b->body->setInterpolationWorldTransform(t);
            if (!b->kinematic) b->body->updateInertiaTensor();
            if (simulate) b->body->activate(true);
            if (query || !simulate) b->stale = true;
            b->last = pose;
            b->fresh = false;
            markMoved(b);
        }
        if (!query) integrate(b, dt);
        return;
    }
    BoxCollider* c = b->collider;
    const bool reshape = c->physicsDirty || pose.s != b->last.s;
    if (reshape) reshapeBox(b, pose);
    if (!b->fresh && !reshape && pose.p == b->last.p && pose.q == b->last.q) {
        if (simulate && !query && b->kind == Kind::Scripted) updateNear(b, dt);
        return;
    }
    const btTransform t(bt(pose.q), bt(pose.p + pose.q * (pose.s * b->center)));
    const bool far = b->fresh || (t.getOrigin() - b->object->getWorldTransform().getOrigin()).length2() >
                                     TELEPORT_DISTANCE * TELEPORT_DISTANCE;
    b->object->setWorldTransform(t);
    if (b->proxy >= 0) boundsOf(t, bt(b->halfExtents), m_proxies[b->proxy]);
    b->last = pose;
    b->fresh = false;
    markMoved(b);
    if (simulate && !query && b->kind == Kind::Scripted) updateNear(b, dt);
    const bool live = simulate && b->kind == Kind::Scripted && b->simNear;
    if (far || (!query && !live)) b->object->setInterpolationWorldTransform(t);
    if (live) b->body->activate(true);
    if (query || !live) b->stale = true;
}

// simulate: the Bullet world is being stepped (this step, or the last one for a query between
// steps). An object out of the step (nothing simulated, or a scripted box away from every dynamic
// body) has its previous place always at its last one, as a step would have left it, so its
// first step in the simulation gives it the right speed. Rigid bodies are placed first: where
// they are decides which scripted boxes are near.
void PhysicsSystem::syncFromNodes(float dt, bool query, bool simulate) {
    const uint64_t stamp = Node::latestTransformStamp();
    auto unmoved = [](const Binding* b) {
        return !b->fresh && !movedSince(b->node, b->syncedStamp) && (b->kind == Kind::Body || !b->collider->physicsDirty);
    };
    if (!simulate || query) {
        for (Binding* b : m_live) {
            if (unmoved(b)) {
                if (b->kind == Kind::Body && !query) integrate(b, dt);
                continue;
            }
            b->syncedStamp = stamp;
            syncOne(b, dt, query, simulate);
        }
        return;
    }
    for (Binding* b : m_live) {
        if (b->kind != Kind::Body) continue;
        if (unmoved(b)) {
            integrate(b, dt);
            continue;
        }
        b->syncedStamp = stamp;
        syncOne(b, dt, false, true);
    }
    findReach(dt);
    for (Binding* b : m_live) {
        if (b->kind == Kind::Body) continue;
        if (unmoved(b)) {
            if (b->kind == Kind::Scripted) updateNear(b, dt);
            continue;
        }
        b->syncedStamp = stamp;
        syncOne(b, dt, false, true);
    }
}

void PhysicsSystem::integrate(Binding* b, float dt) {
    Rigidbody* rb = b->rb;
    btRigidBody* body = b->body;
    const bool pending = rb->m_hasPending;
    rb->m_hasPending = false;
    if (b->kinematic) {
        rb->m_force = rb->m_acceleration = rb->m_impulse = rb->m_velocityChange = glm::vec3(0.0f);
        rb->m_torque = rb->m_angularAcceleration = rb->m_angularImpulse = rb->m_angularVelocityChange = glm::vec3(0.0f);
        return;
    }
    if (pending) body->activate(true);
    if (!body->isActive()) return;

    const float invMass = rb->m_mass > 0 ? 1.0f / rb->m_mass : 0.0f;
    const glm::vec3 linFactor = gl(body->getLinearFactor());
    const glm::vec3 angFactor = gl(body->getAngularFactor());

    glm::vec3 v = gl(body->getLinearVelocity());
    glm::vec3 dv = (rb->m_force * invMass + rb->m_acceleration + (rb->m_useGravity ? gravitySetting() : glm::vec3(0.0f))) * dt +
                   rb->m_impulse * invMass + rb->m_velocityChange;
    v = (v + dv) * linFactor / (1.0f + rb->m_drag * dt);

    glm::vec3 w = gl(body->getAngularVelocity());
    const btMatrix3x3& invI = body->getInvInertiaTensorWorld();
    const glm::vec3 angularMomentum = rb->m_torque * dt + rb->m_angularImpulse;
    const glm::vec3 dw = gl(invI * bt(angularMomentum)) + rb->m_angularAcceleration * dt + rb->m_angularVelocityChange;
    w = (w + dw) * angFactor / (1.0f + rb->m_angularDrag * dt);
    const float spin = glm::length(w);
    if (spin > rb->m_maxAngularVelocity && spin > 0) w *= rb->m_maxAngularVelocity / spin;

    body->setLinearVelocity(bt(v));
    body->setAngularVelocity(bt(w));
    rb->m_force = rb->m_acceleration = rb->m_impulse = rb->m_velocityChange = glm::vec3(0.0f);
    rb->m_torque = rb->m_angularAcceleration = rb->m_angularImpulse = rb->m_angularVelocityChange = glm::vec3(0.0f);
}

void PhysicsSystem::writeBack() {
    for (Binding* b : m_live) {
        if (b->kind != Kind::Body || b->kinematic || !b->body->isActive()) continue;
        const btTransform& t = b->body->getWorldTransform();
        const glm::quat q = glm::normalize(gl(t.getRotation()));
        const glm::vec3 p = gl(t.getOrigin()) - q * b->com;
        b->node->setPosition(p);
        b->node->setRotation(q);
        b->last = worldPose(b->node);
        b->syncedStamp = Node::latestTransformStamp();
        markMoved(b);
    }
}

void PhysicsSystem::physicsStep() {
    if (m_live.empty() && !m_structureDirty && m_pairs.empty()) return;
    const float dt = Time::deltaTime();
    if (!(dt > 0)) return;
    // Box colliders of bodies whose size or centre was changed by script.
    for (Rigidbody* rb : m_bodies)
        if (auto* b = static_cast<Binding*>(rb->physicsHandle))
            for (BoxCollider* c : b->members)
                if (c->physicsDirty) {
                    queueBody(rb);
                    break;
                }
    resolveStructure();
    // Kinematic and scripted objects alone need no simulation: the world is stepped only while a
    // dynamic body is in it.
    const bool simulate = m_dynamicBodies > 0;
    if (simulate && !m_simulating) startSimulation(dt);
    syncFromNodes(dt, false, simulate);
    if (simulate) {
        m_world->stepSimulation(dt, 0);
        writeBack();
    }
    m_simulating = simulate;
    updateTriggers();
    ++m_step;
}

// --- triggers ---------------------------------------------------------------------------------

BoxCollider* PhysicsSystem::colliderOf(const Binding* b, int childIndex) const {
    if (b->kind != Kind::Body) return b->collider;
    if (b->members.empty()) return nullptr;
    if (childIndex >= 0 && childIndex < static_cast<int>(b->members.size())) return b->members[childIndex];
    return b->members[0];
}

bool PhysicsSystem::sameOwner(const BoxCollider* a, const BoxCollider* b) const {
    if (a->physicsOwner || b->physicsOwner) return a->physicsOwner == b->physicsOwner;
    // Two colliders moved by script as one (a car and the trigger volume on its child).
    return isAncestorOrSelf(a->node(), b->node()) || isAncestorOrSelf(b->node(), a->node());
}

bool PhysicsSystem::pairedLastStep(const BoxCollider* a, const BoxCollider* b) const {
    uint64_t ia = a->physicsId, ib = b->physicsId;
    if (ia > ib) std::swap(ia, ib);
    auto it = std::lower_bound(m_pairs.begin(), m_pairs.end(), std::make_pair(ia, ib),
                               [](const TriggerPair& p, const std::pair<uint64_t, uint64_t>& k) {
                                   return p.idA != k.first ? p.idA < k.first : p.idB < k.second;
                               });
    return it != m_pairs.end() && it->idA == ia && it->idB == ib;
}

// Moved (or joined) in this step, or in the next one when it happens while this step's trigger
// events are delivered.
void PhysicsSystem::markMoved(Binding* b) {
    b->movedStep = m_delivering ? m_step + 1 : m_step;
    m_anyMoved = true;
}

void PhysicsSystem::addProxies(Binding* b) {
    auto add = [&](int child) {
        Proxy p{0, 0, 0, 0, 0, 0, b, child, b->kind == Kind::Trigger};
        refreshBounds(p);
        if (child < 0) b->proxy = static_cast<int>(m_proxies.size());
        else ++m_bodyProxies;
        m_proxies.push_back(p);
    };
    if (b->kind != Kind::Body) add(-1);
    else
        for (size_t i = 0; i < b->members.size() && i < b->childBoxes.size(); ++i) add(static_cast<int>(i));
    // Sorted into place at the next sweep.
}

void PhysicsSystem::removeProxies(Binding* b) {
    size_t keep = 0;
    for (size_t i = 0; i < m_proxies.size(); ++i) {
        const Proxy p = m_proxies[i];
        if (p.b == b) {
            if (p.child >= 0) --m_bodyProxies;
            continue;
        }
        if (p.child < 0) p.b->proxy = static_cast<int>(keep);
        m_proxies[keep++] = p;
    }
    m_proxies.resize(keep);
    b->proxy = -1;
}

btTransform PhysicsSystem::proxyTransform(const Proxy& p) const {
    if (p.child < 0) return p.b->object->getWorldTransform();
    return p.b->object->getWorldTransform() * p.b->compound->getChildTransform(p.child);
}

void PhysicsSystem::refreshBounds(Proxy& p) const {
    const btVector3 half = p.child < 0 ? bt(p.b->halfExtents) : p.b->childBoxes[p.child]->getHalfExtentsWithMargin();
    boundsOf(proxyTransform(p), half, p);
}

void PhysicsSystem::testPair(const Proxy& x, const Proxy& y) {
    if (!x.trigger && !y.trigger) return;
    auto member = [](const Proxy& p) -> BoxCollider* {
        if (p.child < 0) return p.b->collider;
        return p.child < static_cast<int>(p.b->members.size()) ? p.b->members[p.child] : nullptr;
    };
    BoxCollider* cx = member(x);
    BoxCollider* cy = member(y);
    if (!cx || !cy || cx == cy || sameOwner(cx, cy)) return;
    // Neither moved: the answer of the last step stands.
    if (x.b->movedStep != m_step && y.b->movedStep != m_step) {
        if (!pairedLastStep(cx, cy)) return;
    } else {
        const btVector3 hx = x.child < 0 ? bt(x.b->halfExtents) : x.b->childBoxes[x.child]->getHalfExtentsWithMargin();
        const btVector3 hy = y.child < 0 ? bt(y.b->halfExtents) : y.b->childBoxes[y.child]->getHalfExtentsWithMargin();
        if (!overlaps(obbOf(proxyTransform(x), hx), obbOf(proxyTransform(y), hy))) return;
    }
    if (cx->physicsId > cy->physicsId) std::swap(cx, cy);
    m_newPairs.push_back(TriggerPair{cx->physicsId, cy->physicsId, cx, cy, false, false});
}

void PhysicsSystem::updateTriggers() {
    // Nothing moved or joined: every pair stands as it was. (Colliders that leave end their
    // pairs at once.)
    if (!m_anyMoved) return;
    m_anyMoved = false;
    // Scripted colliders got their bounds as they moved; members of rigid bodies get them now.
    if (m_bodyProxies > 0)
        for (Proxy& p : m_proxies)
            if (p.child >= 0 && p.b->movedStep == m_step) refreshBounds(p);
    // Sort and sweep along z. The list stays nearly sorted from step to step.
    auto place = [this](size_t i) {
        if (m_proxies[i].child < 0) m_proxies[i].b->proxy = static_cast<int>(i);
    };
    for (size_t i = 1; i < m_proxies.size(); ++i) {
        if (!(m_proxies[i].minZ < m_proxies[i - 1].minZ)) continue;
        const Proxy p = m_proxies[i];
        size_t j = i;
        for (; j > 0 && p.minZ < m_proxies[j - 1].minZ; --j) {
            m_proxies[j] = m_proxies[j - 1];
            place(j);
        }
        m_proxies[j] = p;
        place(j);
    }
    m_newPairs.clear();
    const size_t n = m_proxies.size();
    for (size_t i = 0; i < n; ++i) {
        const Proxy& a = m_proxies[i];
        for (size_t j = i + 1; j < n && m_proxies[j].minZ <= a.maxZ; ++j) {
            const Proxy& b = m_proxies[j];
            if ((a.trigger || b.trigger) && a.minX <= b.maxX && b.minX <= a.maxX && a.minY <= b.maxY &&
                b.minY <= a.maxY)
                testPair(a, b);
        }
    }
    auto less = [](const TriggerPair& x, const TriggerPair& y) {
        return x.idA != y.idA ? x.idA < y.idA : x.idB < y.idB;
    };
    auto same = [](const TriggerPair& x, const TriggerPair& y) { return x.idA == y.idA && x.idB == y.idB; };
    std::sort(m_newPairs.begin(), m_newPairs.end(), less);
    m_newPairs.erase(std::unique(m_newPairs.begin(), m_newPairs.end(), same), m_newPairs.end());

    // Compare with the pairs of the last step.
    m_events.clear();
    size_t i = 0, j = 0;
    while (i < m_pairs.size() || j < m_newPairs.size()) {
        if (j == m_newPairs.size() || (i < m_pairs.size() && less(m_pairs[i], m_newPairs[j]))) {
            const TriggerPair& p = m_pairs[i++];
            if (p.enteredA || p.enteredB)
                m_events.push_back(Event{Ref<BoxCollider>(p.a), Ref<BoxCollider>(p.b), p.idA, p.idB, false,
                                         p.enteredA, p.enteredB});
        } else if (i == m_pairs.size() || less(m_newPairs[j], m_pairs[i])) {
            const TriggerPair& p = m_newPairs[j++];
            m_events.push_back(Event{Ref<BoxCollider>(p.a), Ref<BoxCollider>(p.b), p.idA, p.idB, true, true, true});
        } else {
            m_newPairs[j].enteredA = m_pairs[i].enteredA;
            m_newPairs[j++].enteredB = m_pairs[i++].enteredB;
        }
    }
    m_pairs.swap(m_newPairs);
    if (m_events.empty()) return;

    // Exits first, then enters. A handler may switch a collider off, which ends its pairs at once
    // (with exits to the sides that heard the enter); a side that has not heard it yet never will.
    auto find = [&](uint64_t idA, uint64_t idB) -> TriggerPair* {
        const TriggerPair key{idA, idB, nullptr, nullptr, false, false};
        auto it = std::lower_bound(m_pairs.begin(), m_pairs.end(), key, less);
        return it != m_pairs.end() && same(*it, key) ? &*it : nullptr;
    };
    m_delivering = true;
    for (int pass = 0; pass < 2; ++pass) {
        const bool enter = pass == 1;
        for (size_t e = 0; e < m_events.size(); ++e) {
            const Event ev = m_events[e];
            if (ev.enter != enter) continue;
            if (!enter) {
                if (ev.toA && ev.a && ev.b) deliver(ev.a.get(), ev.b.get(), false);
                if (ev.toB && ev.a && ev.b) deliver(ev.b.get(), ev.a.get(), false);
                continue;
            }
            TriggerPair* p = find(ev.idA, ev.idB);
            if (p && !p->enteredA && ev.a && ev.b) {
                p->enteredA = true;
                deliver(ev.a.get(), ev.b.get(), true);
            }
            p = find(ev.idA, ev.idB);
            if (p && !p->enteredB && ev.a && ev.b) {
                p->enteredB = true;
                deliver(ev.b.get(), ev.a.get(), true);
            }
        }
    }
    m_delivering = false;
    m_events.clear();
}

void PhysicsSystem::purgePairs(BoxCollider* c) {
    // A handler may switch off another collider, which comes back here: each call works on its
    // own end of the list.
    const size_t base = m_ended.size();
    size_t keep = 0;
    for (size_t i = 0; i < m_pairs.size(); ++i) {
        const TriggerPair& p = m_pairs[i];
        if (p.a == c || p.b == c) {
            if (p.enteredA || p.enteredB) m_ended.push_back(p);
        } else {
            m_pairs[keep++] = p;
        }
    }
    m_pairs.resize(keep);
    for (size_t i = base; i < m_ended.size(); ++i) {
        const TriggerPair p = m_ended[i];
        Ref<BoxCollider> a(p.a), b(p.b);
        if (p.enteredA && a && b) deliver(a.get(), b.get(), false);
        if (p.enteredB && a && b) deliver(b.get(), a.get(), false);
    }
    m_ended.resize(base);
}

void PhysicsSystem::deliver(BoxCollider* self, BoxCollider* other, bool enter) {
    Node* nodes[2] = {self->node(), nullptr};
    if (Rigidbody* owner = self->physicsOwner)
        if (owner->node() != self->node()) nodes[1] = owner->node();
    const char* name = enter ? "onTriggerEnter" : "onTriggerExit";
    for (Node* node : nodes) {
        if (!node) continue;
        Ref<Node> keep(node);
        Ref<BoxCollider> otherRef(other);
        for (size_t i = 0; keep && i < node->componentCount(); ++i) {
            Component* comp = node->componentAt(i);
            Collider* o = otherRef.get();
            if (!o) return;
            World::guardCall(comp, name, [&] {
                if (enter) comp->onTriggerEnter(o);
                else comp->onTriggerExit(o);
            });
        }
    }
}

// --- queries ----------------------------------------------------------------------------------

namespace {
struct RayCallback : btCollisionWorld::RayResultCallback {
    bool hitTriggers = false;
    int child = -1;
    btVector3 normal;
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        auto* obj = static_cast<btCollisionObject*>(proxy->m_clientObject);
        auto* b = obj ? static_cast<Binding*>(obj->getUserPointer()) : nullptr;
        if (!b) return false;
        if (b->kind == Kind::Trigger) return hitTriggers;
        if (b->kind == Kind::Body) return !b->members.empty();
        return true;
    }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
        m_closestHitFraction = r.m_hitFraction;
        m_collisionObject = r.m_collisionObject;
        child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
        normal = normalInWorldSpace ? r.m_hitNormalLocal
                                    : m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        return r.m_hitFraction;
    }
};
}  // namespace

bool PhysicsSystem::raycast(const glm::vec3& origin, const glm::vec3& direction, float maxDistance, RaycastHit& hit,
                            bool hitTriggers) {
    hit = RaycastHit{};
    const float len = glm::length(direction);
    if (!(len > 0) || !(maxDistance > 0) || !std::isfinite(len)) return false;
    const float dist = std::min(maxDistance, 1.0e5f);
    const glm::vec3 dir = direction / len;
    resolveStructure();
    syncFromNodes(0, true, m_simulating);
    flushStale(true);
    const btVector3 from = bt(origin), to = bt(origin + dir * dist);
    RayCallback cb;
    cb.hitTriggers = hitTriggers;
    m_world->rayTest(from, to, cb);
    if (!cb.hasHit()) return false;
    auto* b = static_cast<const Binding*>(cb.m_collisionObject->getUserPointer());
    BoxCollider* c = b ? colliderOf(b, cb.child) : nullptr;
    if (!c) return false;
    hit.collider = c;
    hit.distance = cb.m_closestHitFraction * dist;
    hit.point = origin + dir * hit.distance;
    hit.normal = glm::normalize(gl(cb.normal));
    return true;
}

}  // namespace engine::physics_internal
