#pragma once
// The help screen of the menu scene: how to play, and "backBtn" back to the main menu.
#include "game/screens/BaseUI.h"

namespace game {

class HelpDlg : public BaseUI {
public:
    void OnClick();
    void _OnBackCommand() override;
};

}  // namespace game
