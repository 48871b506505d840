#include "game/screens/HelpDlg.h"
#include "engine/input/Devices.h"
#include "engine/scene/Node.h"
#include "game/screens/Notifications.h"

namespace game {

void HelpDlg::Show() {
    BaseUI::Show();
    ShowControls(engine::Devices::keyboardPresent(), engine::Devices::controllerPresent());
}

void HelpDlg::ShowControls(bool keyboard, bool controller) {
    engine::Node* table = node() ? node()->find(CONTROLS) : nullptr;
    if (!table) return;
    const std::pair<const char*, bool> columns[] = {
        {"Keyboard", keyboard}, {"Controller", controller}, {"Touch", !keyboard && !controller}};
    float x = FIRST_COLUMN_X;
    for (const auto& [name, shown] : columns) {
        engine::Node* column = table->find(name);
        if (!column) continue;
        column->setActive(shown);
        if (!shown) continue;
        const glm::vec3 p = column->localPosition();
        column->setLocalPosition(glm::vec3(x, p.y, p.z));
        x += COLUMN_STEP;
    }
}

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
