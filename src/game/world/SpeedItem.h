#pragma once
// The speed pad's component: a box the player's car drives over for a forced boost.
#include "engine/math/Bounds.h"
#include "engine/scene/Component.h"
#include "engine/scene/Node.h"

namespace engine {
class BoxCollider;
}

namespace game {

class SpeedItem : public engine::Component {
public:
    engine::Ref<engine::Node> trans;
    engine::Ref<engine::BoxCollider> boxCol;

    void awake() override;

    bool hitTest(const engine::Bounds& bounds) const;
    engine::Node* getTrans() const { return trans.get(); }
};

}  // namespace game
