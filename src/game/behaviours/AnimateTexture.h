#pragma once
// A four-frame texture scroller: the node's material shows one quarter of a strip of four
// frames side by side, and the shown frame advances every frame (at most every 0.01 s) by moving
// the "_MainTex" offset along x: 0, 0.25, 0.5, 0.75, then 0 again.
#include "engine/render/Material.h"
#include "engine/scene/Component.h"

namespace game {

class AnimateTexture : public engine::Component {
public:
    static constexpr float FRAME_INTERVAL = 0.01f;  // seconds
    static constexpr int FRAME_COUNT = 4;

    engine::MaterialPtr _material;  // the material of the node's renderer, taken at start
    int animation_index = 0;        // 0..3
    float last_animate_time = 0.0f; // game time of the last advance

    void start() override;
    void update() override;
};

}  // namespace game
