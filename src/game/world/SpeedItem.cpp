/*
 * Caches the node and its box collider on waking, then answers overlap queries against that box,
 * where no collider means no hit.
 */
#include "game/world/SpeedItem.h"
#include "engine/physics/Physics.h"
#include "game/world/HitBox.h"

namespace game {

void SpeedItem::awake() {
    trans = node();
    boxCol = node() ? node()->getComponent<engine::BoxCollider>() : nullptr;
    setEnabled(false);
}

bool SpeedItem::hitTest(const engine::Bounds& bounds) const {
    engine::BoxCollider* box = boxCol.get();
    return box && !certainlyApart(*box, bounds) && box->bounds().intersects(bounds);
}

}  // namespace game
