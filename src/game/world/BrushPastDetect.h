#pragma once
// Near misses: a trigger volume beside a traffic car that, when the player's car leaves it at high
// speed, gives the HUD's near-miss bonus. It has no per-frame work and switches itself off on
// creation; trigger exits still reach it. Only the player's car counts: coins, other traffic and
// the road also pass through the volume and must not pay a bonus.
#include "engine/scene/Component.h"

namespace game {

class BrushPastDetect : public engine::Component {
public:
    void awake() override;
    void onTriggerExit(engine::Collider* other) override;
};

}  // namespace game
