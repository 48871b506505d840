/*
 * Keeps the saved switch, the two buttons and the sound player in step by sending every change
 * through setSoundOff, whether it comes from a click, the first update or another screen.
 */
#include "game/screens/SoundButton.h"
#include "engine/ui/UICamera.h"
#include "game/persistence/LocalDB.h"
#include "game/screens/Notifications.h"

namespace game {

namespace {
void setActiveRecursively(engine::Node* n, bool v) {
    if (!n) return;
    n->setActive(v);
    for (size_t i = 0; i < n->childCount(); ++i) setActiveRecursively(n->child(i), v);
}
}  // namespace

void SoundButton::setSoundOff(bool value) {
    LocalDB::setSoundOff(value);
    if (btns.size() > 0) setActiveRecursively(btns[0].get(), !value);
    if (btns.size() > 1) setActiveRecursively(btns[1].get(), value);
    NotificationHub::Instance().sendNotification(Notifications::SOUND_OFF, value);
}

void SoundButton::OnClick() {
    const std::string name = engine::UICamera::lastHitName();
    // The button's name tells the present state, not the action: pressing "SoundOn" turns the
    // sound off.
    if (name == "SoundOn") setSoundOff(true);
    else if (name == "SoundOff") setSoundOff(false);
    else return;
    // A hit on another node has returned above, so nothing is saved for it.
    LocalDB::save();
}

void SoundButton::update() {
    setSoundOff(LocalDB::soundOff());
    setEnabled(false);
}

}  // namespace game
