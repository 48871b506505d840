/*
 * Fills the name panel whenever it is switched on and hands the typed name back to its caller. The
 * input is looked up afresh on each use, so a missing panel or field gives an empty name, and
 * clearing it does nothing.
 */
#include "game/screens/SubmitScore.h"
#include "engine/core/Log.h"
#include "engine/platform/SettingsStore.h"
#include "engine/ui/Widgets.h"
#include "game/screens/GameUI.h"

namespace game {

engine::UIInput* SubmitScore::input() const {
    engine::Node* panel = trans.get();
    engine::Node* n = panel ? panel->find("EnterName") : nullptr;
    return n ? n->getComponent<engine::UIInput>() : nullptr;
}

void SubmitScore::setActive(bool value) {
    engine::Node* panel = trans.get();
    if (!panel) {
        engine::Log::error("SubmitScore: the panel is missing");
        return;
    }
    panel->setActive(value);
    // Closing leaves the texts alone; each opening rewrites them, so a name typed but not stored
    // is replaced.
    if (!value) return;
    if (engine::UILabel* l = label("YOUscore/Score")) {
        GameUI* ui = GameUI::Instance();
        l->setText(std::to_string(ui ? ui->score() : 0));
    }
    engine::UIInput* in = input();
    if (!in) {
        engine::Log::error("SubmitScore: the name input \"EnterName\" is missing");
        return;
    }
    engine::SettingsStore& store = engine::SettingsStore::instance();
    // hasKey separates a name that was never stored, which shows the placeholder, from one stored
    // as empty.
    in->setValue(store.hasKey(PLAY_NAME) ? store.getString(PLAY_NAME) : std::string(PLACEHOLDER));
}

std::string SubmitScore::name() const {
    engine::UIInput* in = input();
    return in ? in->value() : std::string();
}

void SubmitScore::ClearEnterField() {
    if (engine::UIInput* in = input()) in->setValue("");
}

}  // namespace game
