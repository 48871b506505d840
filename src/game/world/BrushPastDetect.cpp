#include "game/world/BrushPastDetect.h"
#include "game/race/Game.h"
#include "game/screens/GameUI.h"
#include "game/world/Global.h"

namespace game {

void BrushPastDetect::awake() { setEnabled(false); }

void BrushPastDetect::onTriggerExit(engine::Collider* /*other*/) {
    Global* g = Global::Instance();
    if (!g || Game::moveSpeed().z <= g->highSpeed) return;
    if (GameUI* ui = GameUI::Instance()) ui->brushPastNpcCar();
}

}  // namespace game
