#pragma once
// A cheap first look before a hit test computes a box collider's exact world bounds: the
// collider's box fits in a ball around its node, so when that ball clears the other box on some
// axis the two cannot touch. Most items and cars lie far down the road from the player's hit
// box, and this answer spares them the exact bounds. Only for colliders on root nodes, whose
// transform is their own; anything else is left to the exact test.
#include "engine/math/Bounds.h"
#include "engine/physics/Physics.h"
#include "engine/scene/Node.h"
#include <algorithm>
#include <cmath>

namespace game {

inline bool certainlyApart(const engine::BoxCollider& box, const engine::Bounds& other) {
    const engine::Node* n = box.node();
    if (!n || n->parent()) return false;
    const glm::vec3 s = glm::abs(n->localScale());
    const float scale = std::max(s.x, std::max(s.y, s.z));
    const float radius = scale * (glm::length(box.center()) + 0.5f * glm::length(box.size()));
    const float reach = radius * 1.001f + 1e-3f;  // a margin for the rounding of the exact bounds
    const glm::vec3 gap = glm::abs(n->localPosition() - other.center) - other.extents;
    return gap.x > reach || gap.y > reach || gap.z > reach;
}

}  // namespace game
