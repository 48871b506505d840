/*
 * Passes a trigger exit on to the HUD when the forward speed is above Global's highSpeed and the
 * collider belongs to the player's car.
 */
#include "game/world/BrushPastDetect.h"
#include "engine/physics/Physics.h"
#include "game/race/Game.h"
#include "game/screens/GameUI.h"
#include "game/world/Global.h"

namespace game {

namespace {
bool isPlayerCar(const engine::Collider* other) {
    Game* race = Game::Instance();
    engine::Node* car = race ? race->mycarTrans.get() : nullptr;
    if (!car || !other) return false;
    // The collider may sit on a child of the car, so its ancestors are searched too.
    for (engine::Node* n = other->node(); n; n = n->parent())
        if (n == car) return true;
    return false;
}
}  // namespace

void BrushPastDetect::awake() { setEnabled(false); }

void BrushPastDetect::onTriggerExit(engine::Collider* other) {
    Global* g = Global::Instance();
    if (!g || Game::moveSpeed().z <= g->highSpeed || !isPlayerCar(other)) return;
    if (GameUI* ui = GameUI::Instance()) ui->brushPastNpcCar();
}

}  // namespace game
