/*
 * Shows and hides screens and keeps the open ones in one class-wide list, in the order they
 * joined. Show appends and Hide removes, so the newest screen is at the back, where OnBackCommand
 * starts. Screens with addShowList false are shown and hidden without joining.
 */
#include "game/screens/BaseUI.h"
#include "engine/scene/Node.h"
#include "engine/scene/World.h"
#include "engine/ui/UICamera.h"
#include "game/screens/Notifications.h"
#include <algorithm>

namespace game {

void BaseUI::Show() {
    if (engine::Node* n = node()) n->setActive(true);
    setEnabled(true);
    // Showing a screen that is already listed keeps its old place; it does not become the newest.
    if (addShowList && !inShowList()) _showList.emplace_back(this);
}

void BaseUI::Hide() {
    if (engine::Node* n = node()) n->setActive(false);
    if (addShowList)
        _showList.erase(std::remove_if(_showList.begin(), _showList.end(),
                                       [this](const engine::Ref<BaseUI>& r) { return r.get() == this; }),
                        _showList.end());
}

void BaseUI::_OnBackCommand() { Hide(); }

bool BaseUI::inShowList() const {
    return std::any_of(_showList.begin(), _showList.end(),
                       [this](const engine::Ref<BaseUI>& r) { return r.get() == this; });
}

void BaseUI::OnBackCommand() {
    while (!_showList.empty()) {
        BaseUI* last = _showList.back().get();
        if (last && last->node() && last->node()->activeInHierarchy()) {
            engine::World::guardCall(last, "_OnBackCommand", [last] { last->_OnBackCommand(); });
            // One press goes to one screen, whether or not its handler closes it.
            return;
        }
        _showList.pop_back();  // hidden by other means, or gone with its scene
    }
}

void BaseUI::ClearShowList() { _showList.clear(); }

std::string BaseUI::lastHitName() { return engine::UICamera::lastHitName(); }

void BaseUI::PlayClickSound() { NotificationHub::Instance().sendNotification(Notifications::PLAY_SOUND, 1); }

}  // namespace game
