/*
 * Reads both positions late in the frame, settles each axis by a snap or a damped step, moves the
 * node, and then aims it from its new place.
 */
#include "game/behaviours/SmoothFollow3D.h"
#include "engine/math/MathUtil.h"
#include "engine/scene/Node.h"
#include <cmath>

namespace game {

void SmoothFollow3D::lateUpdate() {
    engine::Node* n = node();
    engine::Node* target = followTarget.get();
    if (!n || !target) return;
    pos = n->position();
    tpos = target->position();
    float* velocities[3] = {&velocityX, &velocityY, &velocityZ};
    int snapped = 0;
    for (int i = 0; i < 3; ++i) {
        if (lockAxis[i] > 0.0f || std::fabs(tpos[i] - pos[i]) <= threshold[i]) {
            pos[i] = tpos[i];
            ++snapped;
        } else {
            pos[i] = engine::MathUtil::smoothDamp(pos[i], tpos[i], *velocities[i], smoothTime);
        }
    }
    n->setPosition(pos);
    if (lookAt || snapped < 3) {
        if (engine::Node* look = lookAtTarget.get()) {
            const glm::vec3 dir = look->position() - pos;
            // A squared length of 1e-12 is a distance of a millionth; below that there is no
            // usable direction, so the old rotation stays.
            if (glm::dot(dir, dir) > 1e-12f) n->setRotation(engine::MathUtil::lookRotation(dir));
        }
    }
}

}  // namespace game
