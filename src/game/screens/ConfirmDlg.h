#pragma once
// The sliding two-button dialog ("confirmBtn", "cancelBtn") that the rate, quit and
// not-enough-gold dialogs are built on. While open it switches off the buttons of the screen it
// covers; they work again once it has slid out.
#include "engine/scene/Node.h"
#include "engine/scene/Object.h"
#include "game/screens/BasePopupUI.h"
#include <glm/glm.hpp>

namespace game {

class ConfirmDlg : public BasePopupUI {
public:
    static inline const glm::vec3 SHOWN_POS{0.0f, 0.0f, -1.0f};
    static inline const glm::vec3 HIDDEN_POS{0.0f, 1200.0f, -1.0f};
    static constexpr float SLIDE_IN_TIME = 0.3f;
    static constexpr float SLIDE_OUT_TIME = 0.2f;

    engine::Ref<engine::Node> parent;  // the screen covered while open

    // Opens over `parent`, sliding down from above.
    virtual void ShowOn(engine::Node* parent);
    virtual void OnBtnClick();
    virtual void OnConfirm() {}
    virtual void OnCancel() { Hide(); }
    // Slides out; when it is out: leaves the show list, closes the layer, gives the covered
    // screen its buttons back.
    void Hide() override;

    void SetParentBtnEnabled(bool value);
};

}  // namespace game
