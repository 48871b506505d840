#pragma once
// The police light bar: its red and blue lights take turns, a few times a second, by swapping
// their materials' colours between bright and dim.
#include "engine/render/Components.h"
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include <glm/glm.hpp>

namespace content::models {

class FlashingLights : public engine::Component {
public:
    engine::Ref<engine::MeshRenderer> red;
    engine::Ref<engine::MeshRenderer> blue;
    float frequency = 3.0f;  // full red-then-blue cycles per second
    glm::vec4 redOn{1.0f, 0.1f, 0.1f, 1.0f}, redOff{0.3f, 0.03f, 0.03f, 1.0f};
    glm::vec4 blueOn{0.15f, 0.4f, 1.0f, 1.0f}, blueOff{0.03f, 0.08f, 0.3f, 1.0f};

    // Which light is lit now: true for red, false for blue.
    bool redLit() const { return m_redLit; }

    void onEnable() override;
    void update() override;

private:
    void show(bool redLit);
    float m_clock = 0.0f;
    bool m_redLit = true;
};

}  // namespace content::models
