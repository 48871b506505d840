#pragma once
// A component is owned by its node. Callbacks, in order: awake when created (or when its node
// first becomes active), onEnable, start before its first frame, then fixedUpdate / update /
// lateUpdate while enabled and active in hierarchy, onDisable, onDestroy.
#include "engine/scene/Object.h"
#include "engine/core/Routine.h"
#include <string>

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

    // Which per-frame callbacks this type has; the loop skips the others.
    virtual bool wantsUpdate() const { return true; }

private:
    friend class Node;
    friend class World;
    Node* m_node = nullptr;
    bool m_enabled = true;
    bool m_awoken = false;
    bool m_started = false;
    bool m_enableDelivered = false;  // onEnable ran and no onDisable since
    bool m_pendingDestroy = false;
    bool m_destroyDelivered = false;
    bool m_startQueued = false;
    int m_registryIndex = -1;
};

} // namespace engine
