/*
 * Captures a node's rotation once and writes it back on every update, so that turns made elsewhere
 * do not last.
 */
#include "game/behaviours/FixedAxis.h"
#include "engine/scene/Node.h"

namespace game {

void FixedAxis::awake() {
    if (engine::Node* n = node()) originAngle = n->eulerAngles();
}

void FixedAxis::update() {
    engine::Node* n = node();
    if (!n) return;
    if (fixAll) {
        n->setEulerAngles(originAngle);
        return;
    }
    if (!fixX && !fixY && !fixZ) return;  // nothing held: leave the rotation untouched
    // The free axes go back exactly as read here; the held ones are overwritten first.
    glm::vec3 e = n->eulerAngles();
    if (fixX) e.x = originAngle.x;
    if (fixY) e.y = originAngle.y;
    if (fixZ) e.z = originAngle.z;
    n->setEulerAngles(e);
}

void FixedAxisY::start() {
    if (engine::Node* n = node()) identityRotate = n->rotation();
}

void FixedAxisY::update() {
    if (engine::Node* n = node()) n->setRotation(identityRotate);
}

}  // namespace game
