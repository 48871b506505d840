/*
 * Builds and edits the node tree, finds nodes in it and derives world transforms from local ones.
 * Each node is owned by its parent's child list or by its scene's root list, so moving a node
 * means moving one unique_ptr between lists. Activity flows down the tree through
 * updateActiveInHierarchy, which also wakes, enables and disables components through World. World
 * transforms are not stored: they are composed up the parent chain on each call. Destroying a node
 * or component here only marks and queues it.
 */
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"
#include "engine/scene/World.h"
#include "engine/core/Log.h"
#include "engine/math/Euler.h"
#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>

namespace engine {

Node::Node(std::string name) : m_name(std::move(name)) {}

Node::~Node() {
    // Children first, then components, so that nothing outlives its parent.
    m_children.clear();
    // Takes all components out of World before the first one is freed. ~Component unregisters
    // again, so that call must accept a component already removed.
    for (auto& c : m_components) World::unregisterComponent(c.get());
    m_components.clear();
}

Node* Node::create(std::string name, Node* parent) {
    auto owned = std::unique_ptr<Node>(new Node(std::move(name)));
    Node* n = owned.get();
    if (parent) {
        n->m_parent = parent;
        n->m_scene = parent->m_scene;
        // The new node has no components yet, so its active state can be copied without running
        // callbacks.
        n->m_activeInHierarchy = parent->m_activeInHierarchy;
        parent->m_children.push_back(std::move(owned));
    } else {
        Scene* s = SceneManager::activeScene();
        n->m_scene = s;
        s->m_roots.push_back(std::move(owned));
    }
    return n;
}

void Node::setActive(bool v) {
    if (m_activeSelf == v) return;
    m_activeSelf = v;
    updateActiveInHierarchy(m_parent ? m_parent->m_activeInHierarchy : true);
}

// A node is active when its own flag and its parent's state both are: under an inactive parent,
// setActive(true) changes only m_activeSelf. An unchanged result ends the walk, since the nodes
// below depend on nothing else from above.
void Node::updateActiveInHierarchy(bool parentActive) {
    const bool now = parentActive && m_activeSelf;
    if (now == m_activeInHierarchy) {
        return;
    }
    m_activeInHierarchy = now;
    for (auto& c : m_components) c->refreshRuns();
    if (now) {
        // Loops by index because a callback may add components, and growth of the vector would
        // invalidate iterators.
        for (size_t i = 0; i < m_components.size(); ++i) {
            Component* c = m_components[i].get();
            if (c->m_pendingDestroy || World::building()) continue;
            if (!c->m_awoken) {
                c->m_awoken = true;
                World::guardCall(c, "awake", [c] { c->awake(); });
            }
            // Read again here because awake may have disabled the component or deactivated the
            // node.
            if (c->m_enabled && m_activeInHierarchy) World::deliverEnable(c);
        }
    } else {
        for (size_t i = 0; i < m_components.size(); ++i) {
            Component* c = m_components[i].get();
            World::deliverDisable(c);
            World::stopRoutines(c);
        }
    }
    // Passes the member rather than now, as a callback above may have switched this node again.
    for (size_t i = 0; i < m_children.size(); ++i) m_children[i]->updateActiveInHierarchy(m_activeInHierarchy);
}

void Node::attach(std::unique_ptr<Component> c) {
    Component* raw = c.get();
    raw->m_node = this;
    raw->refreshRuns();
    m_components.push_back(std::move(c));
    // The raw pointer stays good if awake adds more components: a growing list moves the
    // unique_ptrs, not the objects.
    World::registerComponent(raw);
    if (World::building()) return;  // woken when the build ends
    if (m_activeInHierarchy) {
        raw->m_awoken = true;
        World::guardCall(raw, "awake", [raw] { raw->awake(); });
        // awake may have disabled or destroyed the component or deactivated the node, so all three
        // are checked after it.
        if (raw->m_enabled && m_activeInHierarchy && !raw->m_pendingDestroy) World::deliverEnable(raw);
    }
}

int Node::siblingIndex() const {
    if (m_parent) {
        for (size_t i = 0; i < m_parent->m_children.size(); ++i)
            if (m_parent->m_children[i].get() == this) return static_cast<int>(i);
    } else if (m_scene) {
        for (size_t i = 0; i < m_scene->m_roots.size(); ++i)
            if (m_scene->m_roots[i].get() == this) return static_cast<int>(i);
    }
    return -1;
}

Node* Node::root() {
    Node* n = this;
    while (n->m_parent) n = n->m_parent;
    return n;
}

// Moves ownership out before erasing, or the erase would delete the node. The caller must store
// the result at once; m_parent still names the old parent.
std::unique_ptr<Node> Node::detachFromParent() {
    auto& list = m_parent ? m_parent->m_children : m_scene->m_roots;
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->get() == this) {
            std::unique_ptr<Node> owned = std::move(*it);
            list.erase(it);
            return owned;
        }
    }
    return nullptr;
}

void Node::setSceneRecursive(Scene* s) {
    m_scene = s;
    for (auto& ch : m_children) ch->setSceneRecursive(s);
}

void Node::setParent(Node* newParent, bool worldPositionStays) {
    if (newParent == m_parent) return;
    // Walks up from the new parent; meeting this node there would close a loop and cut the subtree
    // off from its root.
    for (Node* p = newParent; p; p = p->m_parent)
        if (p == this) {
            Log::error("cannot parent " + m_name + " under its own child");
            return;
        }
    // The world pose has to be read while m_parent is still the old parent, because these getters
    // compose along it.
    const glm::vec3 wp = position();
    const glm::quat wr = rotation();
    const glm::vec3 ws = lossyScale();
    std::unique_ptr<Node> owned = detachFromParent();
    if (!owned) return;
    m_parent = newParent;
    if (newParent) {
        setSceneRecursive(newParent->m_scene);
        newParent->m_children.push_back(std::move(owned));
    } else {
        Scene* s = m_scene ? m_scene : SceneManager::activeScene();
        setSceneRecursive(s);
        s->m_roots.push_back(std::move(owned));
    }
    // m_parent is already the new one, so the setters convert the saved pose into its space.
    if (worldPositionStays) {
        setPosition(wp);
        setRotation(wr);
        // Divides per axis: world scale 6 under a parent of 2 gives local 3. An axis where the
        // parent has 0 keeps the world value instead of dividing.
        const glm::vec3 ps = newParent ? newParent->lossyScale() : glm::vec3(1);
        m_localScale = glm::vec3(ps.x != 0 ? ws.x / ps.x : ws.x, ps.y != 0 ? ws.y / ps.y : ws.y,
                                 ps.z != 0 ? ws.z / ps.z : ws.z);
    }
    touch();
    // Comes last so that callbacks it triggers see the final parent, scene and transform.
    updateActiveInHierarchy(newParent ? newParent->m_activeInHierarchy : true);
}

// Empty steps are skipped, so "A//B" and "/A/B" equal "A/B", and an empty path gives this node.
// The first child matching a step is taken without trying later ones of the same name. Inactive
// nodes are found too.
Node* Node::find(std::string_view path) const {
    const Node* cur = this;
    size_t pos = 0;
    while (cur && pos <= path.size()) {
        size_t slash = path.find('/', pos);
        std::string_view part = path.substr(pos, slash == std::string_view::npos ? std::string_view::npos : slash - pos);
        if (!part.empty()) {
            const Node* next = nullptr;
            for (auto& ch : cur->m_children)
                if (ch->m_name == part && !ch->m_pendingDestroy) { next = ch.get(); break; }
            cur = next;
        }
        if (slash == std::string_view::npos) break;
        pos = slash + 1;
    }
    return const_cast<Node*>(cur);
}

// Direct children are compared before any subtree is entered: with children A and X, where A also
// holds an X, the direct X wins.
Node* Node::findDeep(std::string_view name) const {
    for (auto& ch : m_children)
        if (ch->m_name == name && !ch->m_pendingDestroy) return ch.get();
    for (auto& ch : m_children)
        if (Node* n = ch->findDeep(name)) return n;
    return nullptr;
}

namespace {
Node* searchActive(Node* n, std::string_view name) {
    // An inactive node has only inactive descendants, so the whole subtree can be skipped.
    if (!n->activeInHierarchy() || n->pendingDestroy()) return nullptr;
    if (n->name() == name) return n;
    for (size_t i = 0; i < n->childCount(); ++i)
        if (Node* r = searchActive(n->child(i), name)) return r;
    return nullptr;
}
void collectTag(Node* n, std::string_view tag, std::vector<Node*>& out) {
    if (!n->activeInHierarchy() || n->pendingDestroy()) return;
    if (n->tag() == tag) out.push_back(n);
    for (size_t i = 0; i < n->childCount(); ++i) collectTag(n->child(i), tag, out);
}
}  // namespace

// "/UIRoot/Camera" splits into first "UIRoot" and rest "Camera", and first must be a root. Without
// the leading slash, first may sit at any depth. If rest is not found below the match, the search
// moves on to the next root.
Node* Node::findPath(std::string_view path) {
    if (path.empty()) return nullptr;
    const bool absolute = path.front() == '/';
    if (absolute) path.remove_prefix(1);
    const size_t slash = path.find('/');
    const std::string_view first = path.substr(0, slash);
    const std::string_view rest = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    for (auto& scene : SceneManager::scenes()) {
        for (size_t i = 0; i < scene->rootCount(); ++i) {
            Node* r = scene->root(i);
            Node* start = nullptr;
            if (absolute) {
                if (r->name() == first && r->activeInHierarchy() && !r->pendingDestroy()) start = r;
            } else {
                start = searchActive(r, first);
            }
            if (!start) continue;
            Node* hit = rest.empty() ? start : start->find(rest);
            // find ignores the active state, so the end of the path is checked here.
            if (hit && hit->activeInHierarchy()) return hit;
        }
    }
    return nullptr;
}

Node* Node::findWithTag(std::string_view tag) {
    std::vector<Node*> out;
    findAllWithTag(tag, out);
    return out.empty() ? nullptr : out.front();
}

// Appends in scene and root order without clearing out, so several tags can be gathered into one
// list.
void Node::findAllWithTag(std::string_view tag, std::vector<Node*>& out) {
    for (auto& scene : SceneManager::scenes())
        for (size_t i = 0; i < scene->rootCount(); ++i) collectTag(scene->root(i), tag, out);
}

std::string Node::path() const {
    std::string p = "/" + m_name;
    for (const Node* n = m_parent; n; n = n->m_parent) p = "/" + n->m_name + p;
    return p;
}


glm::vec3 Node::localEulerAngles() const { return quatToEuler(m_localRotation); }
void Node::setLocalEulerAngles(const glm::vec3& deg) { setLocalRotation(eulerToQuat(deg)); }

glm::mat4 Node::localToWorld() const {
    // Translation x rotation x scale, built directly: the rotation's columns scaled, the
    // translation as the last column (the same values as multiplying the three matrices).
    glm::mat4 m = glm::mat4_cast(m_localRotation);
    m[0] *= m_localScale.x;
    m[1] *= m_localScale.y;
    m[2] *= m_localScale.z;
    m[3] = glm::vec4(m_localPosition, 1.0f);
    // The parent's matrix goes on the left, so the local transform applies first. Nothing is
    // cached: each call climbs to the root.
    return m_parent ? m_parent->localToWorld() * m : m;
}

// Needs a parent, which position() checks. The node's own rotation and scale do not move its
// origin and are left out.
glm::vec3 Node::positionUnderParent() const {
    return glm::vec3(m_parent->localToWorld() * glm::vec4(m_localPosition, 1.0f));
}

void Node::setPosition(const glm::vec3& p) {
    if (!m_parent) {
        m_localPosition = p;
    } else {
        // Under an unrotated parent at x = 10 with scale 2, world x = 14 becomes local x = 2. The
        // inverse needs non-zero scales on all ancestors.
        m_localPosition = glm::vec3(glm::inverse(m_parent->localToWorld()) * glm::vec4(p, 1.0f));
    }
    touch();
}

void Node::setRotation(const glm::quat& q) {
    // World rotation is parent * local, so the parent's inverse goes on the left. Normalizing
    // keeps rounding errors from building up.
    m_localRotation = glm::normalize(m_parent ? glm::inverse(m_parent->rotation()) * q : q);
    touch();
}

glm::vec3 Node::eulerAngles() const { return quatToEuler(rotation()); }
void Node::setEulerAngles(const glm::vec3& deg) { setRotation(eulerToQuat(deg)); }

// A per-axis product that ignores rotation, so it is exact only where rotations do not mix unequal
// scales.
glm::vec3 Node::lossyScale() const {
    return m_parent ? m_parent->lossyScale() * m_localScale : m_localScale;
}

glm::vec3 Node::transformPoint(const glm::vec3& p) const { return glm::vec3(localToWorld() * glm::vec4(p, 1.0f)); }
glm::vec3 Node::inverseTransformPoint(const glm::vec3& p) const {
    return glm::vec3(glm::inverse(localToWorld()) * glm::vec4(p, 1.0f));
}
// Rotation only: the length of d is kept, and scale and position have no effect.
glm::vec3 Node::transformDirection(const glm::vec3& d) const { return rotation() * d; }

// Marks the whole subtree at once, so its components stop running and name searches skip it before
// the queue is carried out.
void Node::markPendingDestroy() {
    m_pendingDestroy = true;
    for (auto& c : m_components) c->refreshRuns();
    for (auto& ch : m_children) ch->markPendingDestroy();
}

void Node::destroy(Node* node) {
    // The mark keeps a node from being queued twice, also when an ancestor was destroyed first.
    if (!node || node->m_pendingDestroy) return;
    node->markPendingDestroy();
    World::queueDestroy(node);
}

void Node::destroy(Component* component) {
    if (!component || component->m_pendingDestroy) return;
    // From here on getComponent and isActiveAndEnabled treat the component as gone, though it
    // still exists.
    component->m_pendingDestroy = true;
    World::queueDestroy(component);
}

}  // namespace engine
