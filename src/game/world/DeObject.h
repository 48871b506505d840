#pragma once
// A plain object wrapping one scene node: short position, rotation and visibility operations.
// Items and cars derive from it. The node is held by handle, so a node destroyed behind the
// wrapper's back (a scene left) reads as none.
#include "engine/scene/Node.h"
#include "engine/scene/Object.h"

namespace game {

// Objects a pool disposes instead of destroying.
class IDisposable {
public:
    virtual ~IDisposable() = default;
    virtual void Dispose() = 0;
};

class DeObject : public IDisposable {
public:
    explicit DeObject(engine::Node* node);
    ~DeObject() override = default;
    DeObject(const DeObject&) = delete;
    DeObject& operator=(const DeObject&) = delete;

    engine::Ref<engine::Node> transform;  // the wrapped node; none after Dispose
    bool _active = false;                 // last visibility set through this object

    bool active() const { return _active; }
    void setActive(bool value);  // sets the node's flag when the value changes

    virtual void SetActive(bool value, bool recursively = false);
    virtual void SetX(float x, bool local = false);
    virtual float GetX(bool local = false) const;
    virtual void SetY(float y, bool local = false);
    virtual float GetY(bool local = false) const;
    virtual void SetZ(float z, bool local = false);
    virtual float GetZ(bool local = false) const;
    virtual float GetRotateX(bool local = false) const;
    virtual void SetRotateX(float x, bool local = false);
    virtual float GetRotateY(bool local = false) const;
    virtual void SetRotateY(float y, bool local = false);
    virtual float GetRotateZ(bool local = false) const;
    virtual void SetRotateZ(float z, bool local = false);
    // Deactivates the node and forgets it.
    void Dispose() override;

    template <class T> T* GetComponent() const {
        engine::Node* n = transform.get();
        return n ? n->getComponent<T>() : nullptr;
    }
    template <class T> T* AddComponent() {
        engine::Node* n = transform.get();
        return n ? n->addComponent<T>() : nullptr;
    }

protected:
    // Re-targets the wrapper on another node (pooled wrappers are reused this way).
    void rebind(engine::Node* node);

private:
    void setAxis(int axis, float v, bool local);
    float getAxis(int axis, bool local) const;
    void setAngle(int axis, float v, bool local);
    float getAngle(int axis, bool local) const;
};

}  // namespace game
