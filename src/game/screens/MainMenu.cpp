/*
 * Sets up the menu scene and turns its button presses into notifications. awake() sets the frame
 * rate, the screen behaviour and the SDK; start() then prepares the saved data and the mediator
 * and picks the first screen. The buttons that leave the menu post first and hide afterwards,
 * while "rate" and the back key leave it shown.
 */
#include "game/screens/MainMenu.h"
#include "engine/core/Time.h"
#include "engine/platform/Screen.h"
#include "engine/scene/Node.h"
#include "game/persistence/LocalDB.h"
#include "game/screens/Notifications.h"
#include "game/screens/UIMediator.h"
#include "game/services/TolvoSdk.h"
#include "game/world/Global.h"
#include <memory>

namespace game {

void MainMenu::awake() {
    engine::Time::setTargetFrameRate(Global::FRAME_RATE);
    engine::Screen::setNeverSleep(true);
    engine::Screen::setRunInBackground(false);
    TolvoSdk::Instance()->Init();
}

void MainMenu::start() {
    LocalDB::Init();
    ClearShowList();
    // Must come before any post below: the hub drops a notification that has no subscriber, and
    // then no screen would open.
    NotificationHub::Instance().registerMediator(std::make_shared<UIMediator>());
    if (firstEnter) {
        Show();
        // The flag is static, so it outlives this object and the next start() takes the other
        // branch.
        firstEnter = false;
    } else {
        // Back from a race: the new mediator opens car selection.
        NotificationHub::Instance().sendNotification(Notifications::SHOW_SELECT_CAR);
        Hide();
    }
}

void MainMenu::Show() {
    BaseUI::Show();
    TolvoSdk::Instance()->CloseBanner();
}

void MainMenu::ShowFreeCoin(engine::Node* btn) {
    if (btn) btn->setActive(showFree != 0);
}

void MainMenu::OnClick() {
    PlayClickSound();
    NotificationHub& hub = NotificationHub::Instance();
    const std::string name = lastHitName();
    if (name == "play") {
        // The post is synchronous: its handlers have finished before the menu hides.
        hub.sendNotification(Notifications::SHOW_SELECT_CAR);
        Hide();
    } else if (name == "help") {
        hub.sendNotification(Notifications::SHOW_HELP);
        TolvoSdk::Instance()->CloseBanner();
        Hide();
    } else if (name == "rank") {
        hub.sendNotification(Notifications::SHOW_RANK);
        TolvoSdk::Instance()->CloseBanner();
        Hide();
    } else if (name == "rate") {
        // The menu stays shown under the dialog.
        hub.sendNotification(Notifications::SHOW_RATE, node());
    }
}

void MainMenu::_OnBackCommand() { NotificationHub::Instance().sendNotification(Notifications::SHOW_EXIT); }

}  // namespace game
