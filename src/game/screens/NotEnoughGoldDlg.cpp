#include "game/screens/NotEnoughGoldDlg.h"
#include "game/persistence/LocalDB.h"
#include "game/screens/SelectCarDlg.h"
#include "game/world/Global.h"

namespace game {

void NotEnoughGoldDlg::PayFreeGold() {
    LocalDB::setGold(LocalDB::gold() + Global::FREE_GOLD_COUNT);
    LocalDB::save();
    if (SelectCarDlg* dlg = SelectCarDlg::Instance()) dlg->RefreshGold();
}

void NotEnoughGoldDlg::OnConfirm() {
    Global::getFreeCoin([](int) { PayFreeGold(); });
    Hide();  // the dialog does not wait for the video
}

}  // namespace game
