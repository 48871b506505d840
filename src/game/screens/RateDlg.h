#pragma once
// The rate dialog over the main menu: "confirmBtn" opens the store page and leaves the dialog
// open; "cancelBtn" and the back key slide it out.
#include "game/screens/ConfirmDlg.h"

namespace game {

class RateDlg : public ConfirmDlg {
public:
    void OnConfirm() override;
};

}  // namespace game
