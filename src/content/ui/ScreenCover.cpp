/*
 * Fits the node's sprite to the visible area on enable and in each late update.
 */
#include "content/ui/ScreenCover.h"
#include "engine/ui/UI.h"
#include <algorithm>

namespace content::ui {

glm::vec2 ScreenCover::coverSize() const {
    const glm::vec2 area = engine::UIRoot::visibleHalfSize() * 2.0f;
    if (fit == Fit::Stretch || baseSize.x <= 0.0f || baseSize.y <= 0.0f) return area;
    // The floor of 1 prevents shrinking: base 720 x 1280 over 900 x 1280 gives 1.25, so 900 x
    // 1600.
    const float s = std::max({1.0f, area.x / baseSize.x, area.y / baseSize.y});
    return baseSize * s;
}

void ScreenCover::apply() {
    auto* s = node()->getComponent<engine::UISprite>();
    if (!s) return;
    // Captured before the first resize, so scaling never compounds.
    if (fit == Fit::Cover && (baseSize.x <= 0.0f || baseSize.y <= 0.0f)) baseSize = glm::vec2(s->width(), s->height());
    const glm::vec2 size = coverSize();
    if (s->width() != size.x || s->height() != size.y) s->setSize(size.x, size.y);
}

}  // namespace content::ui
