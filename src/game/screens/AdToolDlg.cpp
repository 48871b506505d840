/*
 * Runs one showing of the gift box: Show closes the box and clears the extra life, showAd opens it
 * and grants the life after OPEN_DELAY, and startRacing closes the dialog and posts START_RACING.
 * The first-open flag picks the free gift over the ad; the free box or startRacing clears it.
 * Global::adExtraLife carries the result out of the dialog.
 */
#include "game/screens/AdToolDlg.h"
#include "engine/ui/Widgets.h"
#include "game/persistence/LocalDB.h"
#include "game/screens/Notifications.h"
#include "game/services/DelayInvoke.h"
#include "game/services/TolvoSdk.h"
#include "game/world/Global.h"

namespace game {

void AdToolDlg::setBoxState(int state) {
    m_boxState = state;
    if (engine::UIAnimation* a = adAnim.get()) a->play("BoxState" + std::to_string(state));
}

void AdToolDlg::Show() {
    setBoxState(0);
    setParentEnabled(true);
    BaseUI::Show();
    const bool first = LocalDB::getFirstOpen();
    if (engine::Node* g = guide.get()) g->setActive(first);
    if (engine::Node* t = adsTxt.get()) t->setActive(!first);
    adStarting = false;
    Global::adExtraLife = false;
}

void AdToolDlg::Hide() {
    BaseUI::Hide();  // the box's wait ends with the node
    setParentEnabled(false);
    adStarting = false;
}

void AdToolDlg::showAd() {
    if (adStarting) return;
    setBoxState(1);
    if (engine::Node* g = guide.get()) g->setActive(false);
    engine::Ref<AdToolDlg> self(this);
    startRoutine(DelayInvoke::start(
        [self] {
            AdToolDlg* d = self.get();
            if (!d) return;
            d->adStarting = true;
            Global::adExtraLife = true;
            if (LocalDB::getFirstOpen())
                LocalDB::updateFirstOpen(false);  // the first box is free
            else
                TolvoSdk::Instance()->ShowAd("");
        },
        OPEN_DELAY));
}

// Leaves Global::adExtraLife as it is, so a life granted by the box outlasts the dialog.
void AdToolDlg::startRacing() {
    if (LocalDB::getFirstOpen()) LocalDB::updateFirstOpen(false);
    LocalDB::save();
    Hide();
    NotificationHub::Instance().sendNotification(Notifications::START_RACING);
}

// Backing out withdraws a life already granted.
void AdToolDlg::_OnBackCommand() {
    Hide();
    Global::adExtraLife = false;
}

}  // namespace game
