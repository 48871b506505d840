/*
 * Fills the texts of a result panel at the moment it is switched on, and logs what it cannot find.
 * The distance comes from Global while score, time and gold come from GameUI, so the distance is
 * written even when there is no HUD. The values are a snapshot: a later change needs another
 * setActive(true) or a direct write to the label.
 */
#include "game/screens/HighScore.h"
#include "engine/core/Log.h"
#include "engine/ui/Widgets.h"
#include "game/screens/GameUI.h"
#include "game/world/Global.h"
#include <string>

namespace game {

// Each lookup passes a null on, so a missing panel, child or component ends in the same logged
// error.
engine::UILabel* HighScore::label(std::string_view path) const {
    engine::Node* panel = trans.get();
    engine::Node* n = panel ? panel->find(path) : nullptr;
    engine::UILabel* l = n ? n->getComponent<engine::UILabel>() : nullptr;
    if (!l) engine::Log::error("HighScore: the label \"" + std::string(path) + "\" is missing");
    return l;
}

void HighScore::setActive(bool value) {
    engine::Node* panel = trans.get();
    if (!panel) {
        engine::Log::error("HighScore: the panel is missing");
        return;
    }
    panel->setActive(value);
    if (!value) return;
    GameUI* ui = GameUI::Instance();
    // The cast drops the fraction: 1234.9 shows as 1234.
    if (engine::UILabel* l = label("Distance")) l->setText(std::to_string(static_cast<int>(Global::m_distance)));
    if (!ui) {
        engine::Log::error("HighScore: the race HUD is missing; no result to show");
        return;
    }
    if (engine::UILabel* l = label("Score")) l->setText(std::to_string(ui->score()));
    if (engine::UILabel* l = label("Time")) l->setText(ui->timeStr());
    if (engine::UILabel* l = label("Gold")) l->setText(std::to_string(ui->gold()));
}

bool HighScore::active() const {
    const engine::Node* panel = trans.get();
    return panel && panel->activeSelf();
}

}  // namespace game
