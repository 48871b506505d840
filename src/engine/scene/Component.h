#pragma once
// A component is owned by its node. Callbacks, in order: awake when created (or when its node
// first becomes active), onEnable, start before its first frame, then fixedUpdate / update /
// lateUpdate while enabled and active in hierarchy, onDisable, onDestroy.
#include "engine/scene/Object.h"
#include "engine/core/Routine.h"
#include <cstdint>
#include <string>
#include <type_traits>

namespace engine {

class Node;
class Collider;

class Component : public Object {
public:
    Component() = default;
    ~Component() override;

    Node* node() const { return m_node; }
    bool enabled() const { return m_enabled; }
    void setEnabled(bool v);
    bool isActiveAndEnabled() const;
    bool started() const { return m_started; }
    // Called by the frame loop: started, enabled, active in the hierarchy, not being destroyed.
    bool runs() const { return m_runs; }

    // Type name for logs ("Game", "PoliceCar").
    std::string typeName() const;

    template <class T> T* getComponent() const;

    // Routines run on the main thread after every frame callback and end with this component
    // (when it is destroyed or its node becomes inactive). The routine runs at once up to its
    // first wait.
    void startRoutine(Routine routine);
    void stopAllRoutines();

    virtual void awake() {}
    virtual void onEnable() {}
    virtual void start() {}
    virtual void update() {}
    virtual void fixedUpdate() {}
    virtual void lateUpdate() {}
    virtual void onDisable() {}
    virtual void onDestroy() {}
    virtual void onTriggerEnter(Collider* /*other*/) {}
    virtual void onTriggerExit(Collider* /*other*/) {}

    // The per-frame callbacks a type overrides, found at compile time when a node adds the
    // component: the frame loop visits a component only in the passes it has a callback for.
    enum Hook : uint8_t { HOOK_FIXED_UPDATE = 1, HOOK_UPDATE = 2, HOOK_LATE_UPDATE = 4 };
    template <class T> static constexpr uint8_t hooksOf() {
        static_assert(std::is_base_of_v<Component, T>);
        uint8_t h = 0;
        if constexpr (!std::is_same_v<decltype(&T::fixedUpdate), void (Component::*)()>) h |= HOOK_FIXED_UPDATE;
        if constexpr (!std::is_same_v<decltype(&T::update), void (Component::*)()>) h |= HOOK_UPDATE;
        if constexpr (!std::is_same_v<decltype(&T::lateUpdate), void (Component::*)()>) h |= HOOK_LATE_UPDATE;
        return h;
    }
    uint8_t hooks() const { return m_hooks; }

    // One address per component type: a node looks up a component of a final type by comparing
    // it (a final type has no subclasses, so the exact type is the only match).
    template <class T> static const void* typeKey() {
        static const char key = 0;
        return &key;
    }
    const void* exactType() const { return m_exactType; }

private:
    friend class Node;
    friend class World;
    // Whether the frame loop calls it: started, enabled, on a node that is active in the
    // hierarchy and not waiting to be destroyed. Kept up to date by every change of those, so
    // that the walks over the callback lists read one flag per entry.
    void refreshRuns();
    bool m_runs = false;
    Node* m_node = nullptr;
    bool m_enabled = true;
    bool m_awoken = false;
    bool m_started = false;
    bool m_enableDelivered = false;  // onEnable ran and no onDisable since
    bool m_pendingDestroy = false;
    bool m_destroyDelivered = false;
    bool m_startQueued = false;
    uint8_t m_hooks = 0;
    const void* m_exactType = nullptr;
    int m_registryIndex = -1;
    int m_hookIndex[3] = {-1, -1, -1};  // places in the frame loop's lists of each callback
};

} // namespace engine
