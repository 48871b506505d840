/*
 * Switches what surrounds a popup along with the popup itself: the parent layer, the background
 * and the input of the UI camera. Both directions go through setParentEnabled. The background is
 * looked up on first use and kept in a class-wide reference.
 */
#include "game/screens/BasePopupUI.h"
#include "engine/core/Log.h"
#include "engine/ui/UICamera.h"

namespace game {

bool BasePopupUI::parentEnabled() const {
    const engine::Node* n = node();
    const engine::Node* p = n ? n->parent() : nullptr;
    return p && p->activeSelf();
}

void BasePopupUI::setParentEnabled(bool value) {
    if (engine::Node* cam = engine::Node::findPath("/UIRoot/Camera"))
        if (auto* ui = cam->getComponent<engine::UICamera>()) {
            // Input runs opposite to the layer: opening turns it off, closing turns it on again.
            ui->useTouch = !value;
            ui->useMouse = !value;
        }
    engine::Node* n = node();
    engine::Node* p = n ? n->parent() : nullptr;
    if (!p) {
        engine::Log::error("BasePopupUI: the popup " + (n ? n->name() : std::string("?")) +
                           " has no parent layer to switch");
        return;
    }
    p->setActive(value);
    // With enabledBackground false, opening also switches off a background left on.
    if (engine::Node* back = background()) back->setActive(value && enabledBackground);
}

engine::Node* BasePopupUI::background() {
    if (!_back) {
        engine::Node* n = node();
        engine::Node* p = n ? n->parent() : nullptr;
        if (p) _back = p->find("Background");
    }
    return _back.get();
}

void BasePopupUI::Show() {
    setParentEnabled(true);
    BaseUI::Show();
}

void BasePopupUI::Hide() {
    BaseUI::Hide();
    setParentEnabled(false);
}

}  // namespace game
