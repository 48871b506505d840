/*
 * Wraps one scene node behind axis-by-axis getters and setters. The wrappers for x, y and z go
 * through setAxis and getAxis with index 0, 1 or 2, the rotation ones through setAngle and
 * getAngle. Each looks the node up through the handle first, so without a node reads give 0 and
 * writes do nothing.
 */
#include "game/world/DeObject.h"

namespace game {

DeObject::DeObject(engine::Node* node) { rebind(node); }

void DeObject::rebind(engine::Node* node) {
    transform.reset(node);
    // Taken from the node's own flag, so the first SetActive after a rebind compares against the
    // node's real state.
    _active = node ? node->activeSelf() : false;
}

void DeObject::setActive(bool value) {
    if (value == _active) return;
    if (engine::Node* n = transform.get()) n->setActive(value);
    _active = value;
}

void DeObject::SetActive(bool value, bool /*recursively*/) {
    // Compared with the remembered flag, not the node's: after the node is switched directly,
    // asking for the remembered value changes nothing.
    if (value == _active) return;
    _active = value;
    if (engine::Node* n = transform.get()) n->setActive(value);
}

void DeObject::setAxis(int axis, float v, bool local) {
    engine::Node* n = transform.get();
    if (!n) return;
    glm::vec3 p = local ? n->localPosition() : n->position();
    p[axis] = v;
    if (local)
        n->setLocalPosition(p);
    else
        n->setPosition(p);
}

float DeObject::getAxis(int axis, bool local) const {
    engine::Node* n = transform.get();
    if (!n) return 0.0f;
    return local ? n->localPosition()[axis] : n->position()[axis];
}

void DeObject::setAngle(int axis, float v, bool local) {
    engine::Node* n = transform.get();
    if (!n) return;
    // The whole Euler triple is read, one angle replaced and the triple written back, so the other
    // two pass through the conversion as well.
    glm::vec3 e = local ? n->localEulerAngles() : n->eulerAngles();
    e[axis] = v;
    if (local)
        n->setLocalEulerAngles(e);
    else
        n->setEulerAngles(e);
}

float DeObject::getAngle(int axis, bool local) const {
    engine::Node* n = transform.get();
    if (!n) return 0.0f;
    return local ? n->localEulerAngles()[axis] : n->eulerAngles()[axis];
}

void DeObject::SetX(float x, bool local) { setAxis(0, x, local); }
float DeObject::GetX(bool local) const { return getAxis(0, local); }
void DeObject::SetY(float y, bool local) { setAxis(1, y, local); }
float DeObject::GetY(bool local) const { return getAxis(1, local); }
void DeObject::SetZ(float z, bool local) { setAxis(2, z, local); }
float DeObject::GetZ(bool local) const { return getAxis(2, local); }
float DeObject::GetRotateX(bool local) const { return getAngle(0, local); }
void DeObject::SetRotateX(float x, bool local) { setAngle(0, x, local); }
float DeObject::GetRotateY(bool local) const { return getAngle(1, local); }
void DeObject::SetRotateY(float y, bool local) { setAngle(1, y, local); }
float DeObject::GetRotateZ(bool local) const { return getAngle(2, local); }
void DeObject::SetRotateZ(float z, bool local) { setAngle(2, z, local); }

void DeObject::Dispose() {
    // Switched off without checking _active, which may be out of step with the node. A second
    // Dispose finds no node and does no harm.
    if (engine::Node* n = transform.get()) n->setActive(false);
    _active = false;
    transform.reset();
}

}  // namespace game
