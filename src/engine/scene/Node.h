#pragma once
// A scene node: name, tag, active flags, parent and ordered children, transform, components.
// World axes: x right, y up, z forward (left-handed). Euler angles in degrees apply z, then x,
// then y. Destruction is deferred to the end of the frame; use Ref<Node> to hold a node that may
// be destroyed.
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace engine {

class Scene;

class Node : public Object {
public:
    // A new node under parent, or a root of the active scene when parent is null.
    static Node* create(std::string name, Node* parent = nullptr);
    ~Node() override;

    const std::string& name() const { return m_name; }
    void setName(std::string n) { m_name = std::move(n); }
    const std::string& tag() const { return m_tag; }
    void setTag(std::string t) { m_tag = std::move(t); }
    bool compareTag(std::string_view t) const { return m_tag == t; }

    bool activeSelf() const { return m_activeSelf; }
    bool activeInHierarchy() const { return m_activeInHierarchy; }
    void setActive(bool v);

    // Hierarchy.
    Node* parent() const { return m_parent; }
    void setParent(Node* newParent, bool worldPositionStays = true);
    size_t childCount() const { return m_children.size(); }
    Node* child(size_t i) const { return i < m_children.size() ? m_children[i].get() : nullptr; }
    int siblingIndex() const;
    Node* root();
    Scene* scene() const { return m_scene; }
    // Child path relative to this node: "Camera/Anchor/GameDlg". None when a step is missing.
    Node* find(std::string_view path) const;
    // Depth-first search of the subtree (this node excluded) by name.
    Node* findDeep(std::string_view name) const;
    // Absolute path "/UIRoot/Camera", or a bare name searched in every loaded scene. Active
    // nodes only, as a player would see them.
    static Node* findPath(std::string_view path);
    static Node* findWithTag(std::string_view tag);
    static void findAllWithTag(std::string_view tag, std::vector<Node*>& out);
    std::string path() const;  // "/Root/Child"

    // Transform.
    const glm::vec3& localPosition() const { return m_localPosition; }
    void setLocalPosition(const glm::vec3& p) { m_localPosition = p; touch(); }
    const glm::quat& localRotation() const { return m_localRotation; }
    void setLocalRotation(const glm::quat& q) { m_localRotation = glm::normalize(q); touch(); }
    const glm::vec3& localScale() const { return m_localScale; }
    void setLocalScale(const glm::vec3& s) { m_localScale = s; touch(); }
    glm::vec3 localEulerAngles() const;
    void setLocalEulerAngles(const glm::vec3& deg);

    // A root's world transform is its local one; the others are composed along the parents.
    glm::vec3 position() const { return m_parent ? positionUnderParent() : m_localPosition; }
    void setPosition(const glm::vec3& p);
    glm::quat rotation() const { return m_parent ? m_parent->rotation() * m_localRotation : m_localRotation; }
    void setRotation(const glm::quat& q);
    glm::vec3 eulerAngles() const;
    void setEulerAngles(const glm::vec3& deg);
    glm::vec3 lossyScale() const;
    glm::mat4 localToWorld() const;
    glm::vec3 transformPoint(const glm::vec3& p) const;
    glm::vec3 inverseTransformPoint(const glm::vec3& p) const;
    glm::vec3 transformDirection(const glm::vec3& d) const;
    // Every change of a node's local transform or parent takes the next stamp of one counter for
    // all nodes. A world transform is unchanged since stamp S while no node on the way up to the
    // root has a later one (the physics layer skips unmoved colliders this way).
    uint64_t transformStamp() const { return m_transformStamp; }
    static uint64_t latestTransformStamp() { return s_transformStamps; }
    glm::vec3 forward() const { return rotation() * glm::vec3(0, 0, 1); }
    glm::vec3 right() const { return rotation() * glm::vec3(1, 0, 0); }
    glm::vec3 up() const { return rotation() * glm::vec3(0, 1, 0); }
    void translate(const glm::vec3& worldDelta) { setPosition(position() + worldDelta); }

    // Components.
    template <class T, class... Args>
    T* addComponent(Args&&... args) {
        auto c = std::make_unique<T>(std::forward<Args>(args)...);
        T* raw = c.get();
        raw->m_hooks = Component::hooksOf<T>();
        raw->m_exactType = Component::typeKey<T>();
        attach(std::move(c));
        return raw;
    }
    template <class T> T* getComponent() const {
        if constexpr (std::is_final_v<T>) {
            const void* key = Component::typeKey<std::remove_cv_t<T>>();
            for (auto& c : m_components)
                if (!c->m_pendingDestroy && c->m_exactType == key) return static_cast<T*>(c.get());
        } else {
            for (auto& c : m_components)
                if (!c->m_pendingDestroy)
                    if (auto* t = dynamic_cast<T*>(c.get())) return t;
        }
        return nullptr;
    }
    template <class T> T* getComponentInChildren(bool includeInactive = false) const {
        if (!includeInactive && !m_activeInHierarchy) return nullptr;
        if (auto* t = getComponent<T>()) return t;
        for (auto& ch : m_children)
            if (auto* t = ch->getComponentInChildren<T>(includeInactive)) return t;
        return nullptr;
    }
    template <class T> void getComponentsInChildren(std::vector<T*>& out, bool includeInactive = false) const {
        if (!includeInactive && !m_activeInHierarchy) return;
        for (auto& c : m_components) {
            if (c->m_pendingDestroy) continue;
            if constexpr (std::is_final_v<T>) {
                if (c->m_exactType == Component::typeKey<std::remove_cv_t<T>>()) out.push_back(static_cast<T*>(c.get()));
            } else if (auto* t = dynamic_cast<T*>(c.get())) {
                out.push_back(t);
            }
        }
        for (auto& ch : m_children) ch->getComponentsInChildren<T>(out, includeInactive);
    }
    size_t componentCount() const { return m_components.size(); }
    Component* componentAt(size_t i) const { return m_components[i].get(); }
    // Room for this many components, or children, without growing the lists: for pooled nodes
    // that gain a component or children now and then while a scene runs.
    void reserveComponents(size_t n) { m_components.reserve(n); }
    void reserveChildren(size_t n) { m_children.reserve(n); }

    // Deferred destruction, carried out at the end of the frame.
    static void destroy(Node* node);
    static void destroy(Component* component);
    bool pendingDestroy() const { return m_pendingDestroy; }

private:
    friend class Scene;
    friend class SceneManager;
    friend class World;
    explicit Node(std::string name);
    void attach(std::unique_ptr<Component> c);
    void touch() { m_transformStamp = ++s_transformStamps; }
    glm::vec3 positionUnderParent() const;
    void updateActiveInHierarchy(bool parentActive);
    void setSceneRecursive(Scene* s);
    std::unique_ptr<Node> detachFromParent();
    void markPendingDestroy();

    std::string m_name;
    std::string m_tag = "Untagged";
    bool m_activeSelf = true;
    bool m_activeInHierarchy = true;
    bool m_pendingDestroy = false;
    Node* m_parent = nullptr;
    Scene* m_scene = nullptr;
    std::vector<std::unique_ptr<Node>> m_children;
    std::vector<std::unique_ptr<Component>> m_components;
    glm::vec3 m_localPosition{0.0f};
    glm::quat m_localRotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 m_localScale{1.0f};
    uint64_t m_transformStamp = 0;
    static inline uint64_t s_transformStamps = 0;
};

template <class T> T* Component::getComponent() const { return m_node ? m_node->getComponent<T>() : nullptr; }

} // namespace engine
