/*
 * Steps a texture offset through its frames over game time, on the renderer's material unless one
 * was already set.
 */
#include "game/behaviours/AnimateTexture.h"
#include "engine/core/Time.h"
#include "engine/render/Components.h"
#include "engine/scene/Node.h"

namespace game {

void AnimateTexture::start() {
    if (_material) return;
    if (auto* r = getComponent<engine::MeshRenderer>()) _material = r->material();
}

void AnimateTexture::update() {
    const float now = engine::Time::time();
    if (now - last_animate_time > FRAME_INTERVAL) {
        // The time is set to now, so a slow frame of 0.05 s advances one step, not five.
        last_animate_time = now;
        animation_index = (animation_index + 1) % FRAME_COUNT;
    }
    if (_material)
        _material->setTextureOffset("_MainTex", glm::vec2(static_cast<float>(animation_index) * 0.25f, 0.0f));
}

}  // namespace game
