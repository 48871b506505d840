#include "game/behaviours/UIEventTrigger.h"
#include "engine/ui/UICamera.h"
#include "engine/ui/UIRoot.h"

namespace game {

void UIEventTrigger::raise(const std::vector<Handler>& handlers, const DragEvent& e) {
    // A handler may subscribe another one: walk a copy.
    const std::vector<Handler> now = handlers;
    for (const Handler& h : now)
        if (h) h(e);
}

void UIEventTrigger::onUIPress(bool pressed) {
    if (pressed) {
        m_pressed = true;
        m_dragging = false;
        m_last = engine::UICamera::lastTouchPosition();
        return;
    }
    const bool wasDragging = m_dragging;
    m_pressed = false;
    m_dragging = false;
    if (wasDragging) raise(onEndDrag, DragEvent{glm::vec2(0.0f), engine::UICamera::lastTouchPosition()});
}

void UIEventTrigger::onUIDrag(const glm::vec2& uiPoint) {
    if (!m_pressed) return;
    DragEvent e;
    e.delta = (uiPoint - m_last) * engine::UIRoot::scale();
    e.position = uiPoint;
    m_last = uiPoint;
    if (!m_dragging) {
        m_dragging = true;
        raise(onBeginDrag, e);
    }
    raise(onDrag, e);
}

void UIEventTrigger::onDisable() {
    // A region switched off in the middle of a drag still ends it.
    if (m_dragging) raise(onEndDrag, DragEvent{glm::vec2(0.0f), m_last});
    m_pressed = false;
    m_dragging = false;
}

}  // namespace game
