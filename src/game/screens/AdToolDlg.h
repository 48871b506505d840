#pragma once
// The gift box offered between car selection and the race ("LifeAD" on the menu's popup
// layer): opening it grants one extra life for the next race, free the very first time and
// after an interstitial otherwise. It opens only while MainMenu::showFree is 1.
#include "engine/scene/Node.h"
#include "engine/scene/Object.h"
#include "game/screens/BasePopupUI.h"

namespace engine {
class UIAnimation;
}

namespace game {

class AdToolDlg : public BasePopupUI {
public:
    static constexpr float OPEN_DELAY = 0.9f;  // the box's opening, seconds of game time

    engine::Ref<engine::Node> guide;           // shown on the very first offer
    engine::Ref<engine::Node> adsTxt;          // shown on later offers
    engine::Ref<engine::UIAnimation> adAnim;   // the box: clip "BoxState0" closed, "BoxState1" opening
    bool adStarting = false;                   // the box was opened in this showing

    int boxState() const { return m_boxState; }
    void setBoxState(int state);

    void Show() override;
    void Hide() override;
    void showAd();
    void startRacing();
    void _OnBackCommand() override;

private:
    int m_boxState = 0;
};

}  // namespace game
