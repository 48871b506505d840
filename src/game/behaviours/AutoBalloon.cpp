/*
 * Makes a node's scale swell and shrink between two sizes, reversing whenever its squared length
 * comes close enough to the target's.
 */
#include "game/behaviours/AutoBalloon.h"
#include "engine/math/MathUtil.h"
#include "engine/scene/Node.h"

namespace game {

namespace {
float squaredLength(const glm::vec3& v) { return glm::dot(v, v); }
}  // namespace

void AutoBalloon::start() {
    MinScaleLength = squaredLength(MinScale);
    MaxScaleLength = squaredLength(MaxScale);
}

void AutoBalloon::fixedUpdate() {
    engine::Node* n = node();
    if (!n) return;
    if (isExpend) {
        const glm::vec3 s = engine::MathUtil::smoothDamp(n->localScale(), MaxScale, velocity, smoothTime);
        n->setLocalScale(s);
        // The tolerance turns the motion before the exact size is reached: a MaxScale of (2, 2, 2)
        // gives 12, so an accuracy of 0.1 reverses at 11.9.
        if (squaredLength(s) - MaxScaleLength >= -accuracy) isExpend = false;
    } else {
        const glm::vec3 s = engine::MathUtil::smoothDamp(n->localScale(), MinScale, velocity, smoothTime);
        n->setLocalScale(s);
        if (accuracy >= squaredLength(s) - MinScaleLength) isExpend = true;
    }
}

}  // namespace game
