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
    // The table, from its action names to the end of its last column, stands in the middle of
    // the screen however many columns it shows; its title stays in the middle above it.
    engine::Node* actions = table->find("Actions");
    const float left = actions ? actions->localPosition().x : FIRST_COLUMN_X;
    const float shift = -(left + x) * 0.5f;
    const glm::vec3 t = table->localPosition();
    table->setLocalPosition(glm::vec3(shift, t.y, t.z));
    if (engine::Node* title = table->find("Title")) {
        const glm::vec3 p = title->localPosition();
        title->setLocalPosition(glm::vec3(-shift, p.y, p.z));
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
