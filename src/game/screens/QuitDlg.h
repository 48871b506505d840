#pragma once
// The quit dialog of the menu's popup layer: "confirmBtn" slides it out and opens the store
// page, "cancelBtn" slides it out, "exitBtn" quits the game. No notification opens it.
#include "game/screens/ConfirmDlg.h"

namespace game {

class QuitDlg : public ConfirmDlg {
public:
    void OnBtnClick() override;
    void OnConfirm() override;
    // Quits the game (for a control bound in the layout).
    void OnExit();
};

}  // namespace game
