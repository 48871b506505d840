#pragma once
// Shown over car selection when the gold does not reach the car's price. "confirmBtn" asks for
// a rewarded video worth Global::FREE_GOLD_COUNT gold (paid only once a video was watched to the
// end) and slides the dialog out at once; "cancelBtn" and the back key slide it out.
#include "game/screens/ConfirmDlg.h"

namespace game {

class NotEnoughGoldDlg : public ConfirmDlg {
public:
    void OnConfirm() override;
    // The reward of a watched video: the free gold, saved, and shown on car selection.
    static void PayFreeGold();
};

}  // namespace game
