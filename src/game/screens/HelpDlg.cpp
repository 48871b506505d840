#include "game/screens/HelpDlg.h"
#include "game/screens/Notifications.h"

namespace game {

void HelpDlg::OnClick() {
    PlayClickSound();
    if (lastHitName() == "backBtn") {
        NotificationHub::Instance().sendNotification(Notifications::SHOW_MAIN);
        Hide();
    }
}

void HelpDlg::_OnBackCommand() {
    Hide();
    NotificationHub::Instance().sendNotification(Notifications::SHOW_MAIN);
}

}  // namespace game
