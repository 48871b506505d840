#pragma once
// Keeps a full-screen sprite over the whole visible area, whatever the window's shape and
// whatever strip the ad banner holds at the bottom (the UI then fits the height and leaves
// room at the sides). Stretch sizes the sprite to the visible area exactly (an effect whose
// edges must lie on the screen's edges); Cover keeps the sprite's proportions and grows it
// from its laid-out size just enough to cover the area (a picture, cut at the sides or at the
// top and bottom, never shown short of an edge).
#include "engine/scene/Component.h"
#include <glm/glm.hpp>

namespace content::ui {

class ScreenCover final : public engine::Component {
public:
    enum class Fit { Stretch, Cover };
    Fit fit = Fit::Stretch;
    glm::vec2 baseSize{0.0f};  // Cover: the size at scale 1 (the sprite's own size when zero)

    // The size the sprite gets on the current screen.
    glm::vec2 coverSize() const;

    void onEnable() override { apply(); }
    void lateUpdate() override { apply(); }

private:
    void apply();
};

}  // namespace content::ui
