#pragma once
// A screen region that reports drags: put it on a UI node with a UICollider, then subscribe to
// its begin-drag, drag and end-drag events. A drag begins with the first movement of a pointer
// that went down on the region and ends when that pointer goes up. Deltas are in window pixels
// with y up, so they do not depend on the UI's scale.
#include "engine/scene/Component.h"
#include "engine/ui/Widgets.h"
#include <functional>
#include <glm/glm.hpp>
#include <vector>

namespace game {

class UIEventTrigger : public engine::Component, public engine::UIEventListener {
public:
    struct DragEvent {
        glm::vec2 delta{0.0f};     // movement since the last event, pixels, y up
        glm::vec2 position{0.0f};  // the pointer, UI units
    };
    using Handler = std::function<void(const DragEvent&)>;

    std::vector<Handler> onBeginDrag;
    std::vector<Handler> onDrag;
    std::vector<Handler> onEndDrag;

    bool dragging() const { return m_dragging; }

    void onUIPress(bool pressed) override;
    void onUIDrag(const glm::vec2& uiPoint) override;
    void onDisable() override;

private:
    void raise(const std::vector<Handler>& handlers, const DragEvent& e);
    bool m_pressed = false;
    bool m_dragging = false;
    glm::vec2 m_last{0.0f};
};

}  // namespace game
