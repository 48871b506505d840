/*
 * Swings the node between two local positions, with one velocity carried through both directions.
 * start() must run first to compute the squared lengths that decide each turn.
 */
#include "game/behaviours/AutoSpring.h"
#include "engine/math/MathUtil.h"
#include "engine/scene/Node.h"

namespace game {

namespace {
float squaredLength(const glm::vec3& v) { return glm::dot(v, v); }
}  // namespace

void AutoSpring::start() {
    MinLength = squaredLength(MinPosition);
    MaxLength = squaredLength(MaxPosition);
}

void AutoSpring::fixedUpdate() {
    engine::Node* n = node();
    if (!n) return;
    if (isExpend) {
        const glm::vec3 p = engine::MathUtil::smoothDamp(n->localPosition(), MaxPosition, velocity, smoothTime);
        n->setLocalPosition(p);
        // For an end at (0, 20, 0) the squared length is 400, so the turn comes at 399.999. The
        // one-sided test needs MaxPosition to lie farther from the origin than MinPosition.
        if (squaredLength(p) - MaxLength >= -TOLERANCE) isExpend = false;
    } else {
        const glm::vec3 p = engine::MathUtil::smoothDamp(n->localPosition(), MinPosition, velocity, smoothTime);
        n->setLocalPosition(p);
        if (squaredLength(p) - MinLength <= TOLERANCE) isExpend = true;
    }
}

}  // namespace game
