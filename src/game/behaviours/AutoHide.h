#pragma once
// A node that switches itself off a while after it was switched on (a toast, a flash).
// Each time it is enabled it counts afresh, on the game clock.
#include "engine/scene/Component.h"

namespace game {

class AutoHide : public engine::Component {
public:
    float delayHideTime = 1.0f;  // seconds of enabled time before the node deactivates
    float time = 0.0f;           // enabled time counted so far

    void onEnable() override { time = 0.0f; }
    void update() override;
};

}  // namespace game
