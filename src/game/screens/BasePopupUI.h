#pragma once
// The base of popups. A popup lives under a parent layer node that also holds a node
// "Background"; opening one switches the layer and the background on and stops the input of
// the UI camera at "/UIRoot/Camera" (the screens underneath), when there is one.
#include "engine/scene/Node.h"
#include "engine/scene/Object.h"
#include "game/screens/BaseUI.h"

namespace game {

class BasePopupUI : public BaseUI {
public:
    bool enabledBackground = true;  // opening this popup shows the "Background" node
    // One cache for every popup: the first popup that asks fixes the "Background" node; it is
    // looked up again only once that node was destroyed (a scene change).
    static inline engine::Ref<engine::Node> _back;

    bool parentEnabled() const;
    void setParentEnabled(bool value);
    engine::Node* background();

    void Show() override;
    void Hide() override;
};

}  // namespace game
