/*
 * Holds the race while the pause dialog is open, with Global::m_gamePause as the switch shared
 * with the rest of the game. Show raises the flag, saves, slides the buttons in and sets the sound
 * toggle from the saved value. The three buttons handled in OnClick all pass through Hide, which
 * lowers the flag again, before any notification is sent.
 */
#include "game/screens/PauseDlg.h"
#include "engine/core/Log.h"
#include "engine/tween/Tween.h"
#include "game/persistence/LocalDB.h"
#include "game/screens/Notifications.h"
#include "game/screens/SoundButton.h"
#include "game/world/Global.h"

namespace game {

void PauseDlg::awake() {
    setEnabled(false);  // no per-frame work
    addShowList = false;
}

void PauseDlg::Show() {
    Global::m_gamePause = true;
    LocalDB::save();  // the gold of the race so far: the player may well leave the game here
    // The home places are recorded once, before the first slide moves a button. Reading them at
    // each opening could take a half-finished slide for the home place.
    if (!originPositions) {
        std::vector<glm::vec3> origins;
        origins.reserve(btns.size());
        for (auto& b : btns) origins.push_back(b ? b->position() : glm::vec3(0.0f));
        originPositions = std::move(origins);
    }
    if (engine::Node* n = node()) engine::Tweens::cancel(n);
    for (size_t i = 0; i < btns.size() && i < originPositions->size(); ++i) {
        engine::Node* b = btns[i].get();
        if (!b) continue;
        const glm::vec3 origin = (*originPositions)[i];
        const float fi = static_cast<float>(i);
        // Button 0 starts 1000 to the left and takes 0.3 s; button 2 starts 2000 to the left and
        // takes 0.5 s, so they arrive in order.
        b->setPosition(origin - glm::vec3(SLIDE_FROM + SLIDE_FROM_STEP * fi, 0.0f, 0.0f));
        engine::Tweens::moveTo(b, origin, SLIDE_TIME + SLIDE_TIME_STEP * fi);
    }
    BasePopupUI::Show();

    engine::Node* n = node();
    engine::Node* soundNode = n ? n->find("SoundBtn") : nullptr;
    if (!soundNode && n) soundNode = n->findDeep("SoundBtn");
    if (SoundButton* sound = soundNode ? soundNode->getComponent<SoundButton>() : nullptr)
        sound->setSoundOff(LocalDB::soundOff());
    else
        engine::Log::error("PauseDlg: the sound toggle \"SoundBtn\" is missing");
}

bool PauseDlg::IsShow() const {
    const engine::Node* n = node();
    return n && n->activeInHierarchy();
}

void PauseDlg::Hide() {
    // A dialog that is not showing must not clear the pause flag.
    if (!IsShow()) return;
    engine::Node* n = node();
    n->setActive(false);
    // The backdrop is a sibling of this dialog, so it does not go off with it.
    if (engine::Node* layer = n->parent())
        if (engine::Node* back = layer->find("Background")) back->setActive(false);
    Global::m_gamePause = false;  // the race goes on; the dialog layer stays on
}

void PauseDlg::OnClick() {
    PlayClickSound();
    const std::string name = lastHitName();
    auto& hub = NotificationHub::Instance();
    if (name == "Continue") {
        Hide();
    } else if (name == "Menu") {
        Hide();
        hub.sendNotification(Notifications::SHOW_SELECT_CAR);
    } else if (name == "Restart") {
        Hide();
        hub.sendNotification(Notifications::RESTART_GAME);
    }
}

}  // namespace game
