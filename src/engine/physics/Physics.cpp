/*
 * Checks and stores what scripts set on colliders and rigid bodies, then tells PhysicsSystem about
 * it if one exists. Waking or enabling a component installs the system; disabling and destroying
 * only look it up, so teardown never creates one. Velocities are read from the Bullet body while
 * it is in the world and from the component's own fields otherwise. Forces are merely summed here,
 * and the next physics step uses them up.
 */
#include "engine/physics/Physics.h"
#include <algorithm>
#include "engine/core/Log.h"
#include "engine/physics/PhysicsSystem.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"
#include <btBulletDynamicsCommon.h>
#include <cmath>

namespace engine {

using physics_internal::PhysicsSystem;

namespace {

inline glm::vec3 gl(const btVector3& v) { return glm::vec3(v.x(), v.y(), v.z()); }
inline btVector3 bt(const glm::vec3& v) { return btVector3(v.x, v.y, v.z); }

bool finiteVec(const glm::vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

// --- Collider ---------------------------------------------------------------------------------

void Collider::setIsTrigger(bool v) {
    // Passing on an unchanged flag would cost something: triggerFlagChanged unregisters and
    // re-registers the collider, which ends its trigger pairs and gives it a new id.
    if (m_isTrigger == v) return;
    m_isTrigger = v;
    physicsDirty = true;
    if (auto* box = dynamic_cast<BoxCollider*>(this))
        if (PhysicsSystem* s = PhysicsSystem::instance()) s->triggerFlagChanged(box);
}

// Searches the tree at the time of the call and takes the nearest enabled body, so it can differ
// from physicsOwner, which is updated only when the system resolves its structure.
Rigidbody* Collider::attachedRigidbody() const {
    for (const Node* n = node(); n; n = n->parent())
        for (size_t i = 0; i < n->componentCount(); ++i)
            if (auto* rb = dynamic_cast<Rigidbody*>(n->componentAt(i)))
                if (rb->isActiveAndEnabled()) return rb;
    return nullptr;
}

// --- BoxCollider ------------------------------------------------------------------------------

BoxCollider::~BoxCollider() {
    // After onDestroy this is a harmless repeat: the collider is unregistered and its handle is
    // null by then.
    if (PhysicsSystem* s = PhysicsSystem::instance()) s->destroyCollider(this);
}

Bounds BoxCollider::bounds() const {
    if (!node()) return Bounds(m_center, m_size);
    return worldBoundsOfBox(node()->localToWorld(), m_center, m_size);
}

void BoxCollider::awake() { PhysicsSystem::install(); }

void BoxCollider::onEnable() { PhysicsSystem::install().registerCollider(this); }

void BoxCollider::onDisable() {
    if (PhysicsSystem* s = PhysicsSystem::instance()) s->unregisterCollider(this);
}

void BoxCollider::onDestroy() {
    if (PhysicsSystem* s = PhysicsSystem::instance()) s->destroyCollider(this);
}

// --- Rigidbody --------------------------------------------------------------------------------

namespace {
// The link is written into the freed body's own bytes, so the list needs no storage of its own.
struct SpareBody {
    SpareBody* next;
};
SpareBody* g_spareBodies = nullptr;  // main thread only, as every component
}  // namespace

void* Rigidbody::operator new(std::size_t size) {
    // Blocks on the list have exactly the size of Rigidbody; a derived class of another size goes
    // to the heap.
    if (size == sizeof(Rigidbody) && g_spareBodies) {
        SpareBody* b = g_spareBodies;
        g_spareBodies = b->next;
        return b;
    }
    return ::operator new(std::max(size, sizeof(SpareBody)));
}

// The destructor is virtual, so size is that of the object's real type. Blocks put on the list
// stay there until reused.
void Rigidbody::operator delete(void* p, std::size_t size) noexcept {
    if (!p) return;
    if (size != sizeof(Rigidbody)) {
        ::operator delete(p);
        return;
    }
    auto* b = static_cast<SpareBody*>(p);
    b->next = g_spareBodies;
    g_spareBodies = b;
}

void Rigidbody::keepMemoryFor(size_t count) {
    size_t kept = 0;
    // Only spare blocks count, not bodies in use: with 4 spare, a request for 10 allocates 6.
    for (SpareBody* b = g_spareBodies; b; b = b->next) ++kept;
    for (; kept < count; ++kept) {
        auto* b = static_cast<SpareBody*>(::operator new(std::max(sizeof(Rigidbody), sizeof(SpareBody))));
        b->next = g_spareBodies;
        g_spareBodies = b;
    }
}

Rigidbody::~Rigidbody() {
    if (PhysicsSystem* s = PhysicsSystem::instance()) s->destroyBody(this);
}

void Rigidbody::awake() { PhysicsSystem::install(); }

void Rigidbody::onEnable() { PhysicsSystem::install().registerBody(this); }

void Rigidbody::onDisable() {
    if (PhysicsSystem* s = PhysicsSystem::instance()) s->unregisterBody(this);
}

void Rigidbody::onDestroy() {
    if (PhysicsSystem* s = PhysicsSystem::instance()) s->destroyBody(this);
}

void Rigidbody::setMass(float m) {
    // Written as !(m > 0) so that NaN is caught too.
    if (!(m > 0) || !std::isfinite(m)) {
        Log::error("Rigidbody mass must be above 0; using 0.0001");
        m = 0.0001f;
    }
    m_mass = m;
    physicsDirty = true;
    if (PhysicsSystem* s = PhysicsSystem::instance()) s->bodyParamsChanged(this);
}

// The step divides by 1 + drag * step, so a negative drag could speed the body up or divide by
// zero: -50 at 0.02 s gives 1 - 1 = 0.
void Rigidbody::setDrag(float d) { m_drag = d > 0 && std::isfinite(d) ? d : 0.0f; }

void Rigidbody::setAngularDrag(float d) { m_angularDrag = d > 0 && std::isfinite(d) ? d : 0.0f; }

void Rigidbody::setUseGravity(bool g) {
    if (m_useGravity == g) return;
    m_useGravity = g;
    // The step skips sleeping bodies, so one at rest would not notice that gravity was switched.
    wakeUp();
}

void Rigidbody::setIsKinematic(bool k) {
    if (m_kinematic == k) return;
    m_kinematic = k;
    physicsDirty = true;
    // Needs a rebuild, not just new parameters: the collision group and the count of dynamic
    // bodies depend on this flag.
    if (PhysicsSystem* s = PhysicsSystem::instance()) s->bodyShapeChanged(this);
}

void Rigidbody::setConstraints(uint32_t c) {
    m_constraints = c;
    physicsDirty = true;
    if (PhysicsSystem* s = PhysicsSystem::instance()) s->bodyParamsChanged(this);
}

// Bad input gives 0, which is a real cap and not "no limit": the step then scales any spin to
// zero.
void Rigidbody::setMaxAngularVelocity(float w) { m_maxAngularVelocity = w > 0 && std::isfinite(w) ? w : 0.0f; }

glm::vec3 Rigidbody::centerOfMass() const {
    if (PhysicsSystem* s = PhysicsSystem::instance())
        if (const auto* b = s->binding(this); b && b->body) return b->com;
    return m_customCenterOfMass ? m_centerOfMass : glm::vec3(0.0f);
}

void Rigidbody::setCenterOfMass(const glm::vec3& local) {
    m_customCenterOfMass = true;
    m_centerOfMass = finiteVec(local) ? local : glm::vec3(0.0f);
    if (PhysicsSystem* s = PhysicsSystem::instance()) s->bodyShapeChanged(this);
}

void Rigidbody::resetCenterOfMass() {
    m_customCenterOfMass = false;
    if (PhysicsSystem* s = PhysicsSystem::instance()) s->bodyShapeChanged(this);
}

// Null also while the body is disabled or still waiting to be built.
static btRigidBody* live(const Rigidbody* rb) {
    PhysicsSystem* s = PhysicsSystem::instance();
    return s ? s->liveBody(rb) : nullptr;
}

glm::vec3 Rigidbody::velocity() const {
    if (btRigidBody* b = live(this)) return gl(b->getLinearVelocity());
    return m_velocity;
}

void Rigidbody::setVelocity(const glm::vec3& v) {
    if (!finiteVec(v)) return;
    // rebuildBody starts from this copy when the body is not in the world yet.
    m_velocity = v;
    if (btRigidBody* b = live(this)) {
        if (b->isKinematicObject()) return;
        // The factor is 0 on frozen axes and 1 on the others: (3, 2, 1) with Y frozen becomes (3,
        // 0, 1).
        b->setLinearVelocity(bt(v) * b->getLinearFactor());
        b->activate(true);
    }
}

glm::vec3 Rigidbody::angularVelocity() const {
    if (btRigidBody* b = live(this)) return gl(b->getAngularVelocity());
    return m_angularVelocity;
}

void Rigidbody::setAngularVelocity(const glm::vec3& w) {
    if (!finiteVec(w)) return;
    m_angularVelocity = w;
    if (btRigidBody* b = live(this)) {
        if (b->isKinematicObject()) return;
        b->setAngularVelocity(bt(w) * b->getAngularFactor());
        b->activate(true);
    }
}

bool Rigidbody::isSleeping() const {
    btRigidBody* b = live(this);
    return b && !b->isActive();
}

void Rigidbody::wakeUp() {
    if (btRigidBody* b = live(this)) b->activate(true);
}

// Pushes of one mode add up until the step. With mass 2 and a 0.02 s step, 100 along an axis adds,
// before drag, a speed of 1 as Force, 2 as Acceleration, 50 as Impulse and 100 as VelocityChange.
void Rigidbody::addForce(const glm::vec3& f, ForceMode mode) {
    if (!finiteVec(f)) return;
    switch (mode) {
    case ForceMode::Force: m_force += f; break;
    case ForceMode::Acceleration: m_acceleration += f; break;
    case ForceMode::Impulse: m_impulse += f; break;
    case ForceMode::VelocityChange: m_velocityChange += f; break;
    }
    // Makes the step wake a sleeping body; otherwise the push would sit in the sums unused.
    m_hasPending = true;
}

void Rigidbody::addRelativeForce(const glm::vec3& f, ForceMode mode) {
    // Turned to world axes now, so later rotation of the node does not redirect the push.
    addForce(node() ? node()->rotation() * f : f, mode);
}

// Force and Impulse are divided by the world inertia in the step; the other two modes change the
// spin directly.
void Rigidbody::addTorque(const glm::vec3& t, ForceMode mode) {
    if (!finiteVec(t)) return;
    switch (mode) {
    case ForceMode::Force: m_torque += t; break;
    case ForceMode::Acceleration: m_angularAcceleration += t; break;
    case ForceMode::Impulse: m_angularImpulse += t; break;
    case ForceMode::VelocityChange: m_angularVelocityChange += t; break;
    }
    m_hasPending = true;
}

void Rigidbody::addRelativeTorque(const glm::vec3& t, ForceMode mode) {
    addTorque(node() ? node()->rotation() * t : t, mode);
}

// --- Physics ----------------------------------------------------------------------------------

bool Physics::raycast(const glm::vec3& origin, const glm::vec3& direction, float maxDistance, RaycastHit& hit,
                      bool hitTriggers) {
    hit = RaycastHit{};
    PhysicsSystem* s = PhysicsSystem::instance();
    return s && s->raycast(origin, direction, maxDistance, hit, hitTriggers);
}

glm::vec3 Physics::gravity() { return physics_internal::gravitySetting(); }

void Physics::setGravity(const glm::vec3& g) {
    if (!finiteVec(g)) {
        Log::error("Physics gravity must be finite; keeping the old value");
        return;
    }
    // Stored even with no system installed. Sleeping bodies must then be woken to feel the change.
    physics_internal::gravitySetting() = g;
    if (PhysicsSystem* s = PhysicsSystem::instance()) s->gravityChanged();
}

void Physics::install() { PhysicsSystem::install(); }

bool Physics::installed() { return PhysicsSystem::instance() != nullptr; }

namespace {
// Visits switched-off nodes too. A solid collider inside a rigid body may have no handle of its
// own and is then counted as well.
void countUnbound(const Node* n, size_t& solid, size_t& trigger) {
    for (size_t i = 0; i < n->componentCount(); ++i)
        if (auto* c = dynamic_cast<BoxCollider*>(n->componentAt(i)))
            if (!c->physicsHandle) ++(c->isTrigger() ? trigger : solid);
    for (size_t i = 0; i < n->childCount(); ++i) countUnbound(n->child(i), solid, trigger);
}
}  // namespace

void Physics::prepareColliders() {
    size_t solid = 0, trigger = 0;
    if (Scene* s = SceneManager::activeScene())
        for (size_t i = 0; i < s->rootCount(); ++i) countUnbound(s->root(i), solid, trigger);
    // And a few for colliders made while the scene runs (the race makes its speed pads as it
    // needs them).
    constexpr size_t MADE_LATER = 16;
    // These are totals to top up to: 30 unbound solid colliders ask for 46 spares, less those
    // already kept.
    PhysicsSystem::install().keepSpares(solid + MADE_LATER, trigger + MADE_LATER);
}

void Physics::prepareBodies(size_t count) {
    Rigidbody::keepMemoryFor(count);
    PhysicsSystem::install().keepSpareBodies(count);
}

size_t Physics::objectCount() {
    PhysicsSystem* s = PhysicsSystem::instance();
    // The system settles waiting colliders and bodies before it counts, so this call can rebuild
    // bodies.
    return s ? s->objectCount() : 0;
}

}  // namespace engine
