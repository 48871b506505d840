#pragma once
// Near misses: a trigger volume that, when another collider leaves it at high speed, gives the
// player the HUD's near-miss bonus. It has no per-frame work and switches itself off on creation;
// trigger exits still reach it.
#include "engine/scene/Component.h"

namespace game {

class BrushPastDetect : public engine::Component {
public:
    void awake() override;
    void onTriggerExit(engine::Collider* other) override;
    bool wantsUpdate() const override { return false; }
};

}  // namespace game
