/*
 * Fills the engine's scene registry and reports a race's results. app::run calls registerAll
 * first, because its checks that a scene exists depend on it, and fillSummary after the last frame
 * but before the scenes are unloaded, while the race objects can still be read.
 */
#include "content/Content.h"
#include "content/menu/MenuContent.h"
#include "content/race/RaceContent.h"
#include "content/splash/SplashContent.h"
#include "content/world/WorldContent.h"
#include "engine/scene/Scene.h"
#include "game/persistence/LocalDB.h"
#include "game/race/Game.h"
#include "game/screens/GameUI.h"
#include "game/world/Global.h"

namespace content {

void registerAll() {
    static bool done = false;
    if (done) return;
    done = true;
    registerWorldPrefabs();
    registerRacePrefabs();
    engine::SceneManager::registerScene("Empty", [] {});
    engine::SceneManager::registerScene("Game", buildRaceScene);
    registerMenuScenes();
    registerSplashScene();
}

std::string startupScene() { return "Splash"; }

void fillSummary(nlohmann::ordered_json& s) {
    game::Game* g = game::Game::Instance();
    game::GameUI* ui = game::GameUI::Instance();
    if (!g || !ui) {
        // The same nine keys in the same order as below, so a reader finds every field whether or
        // not a race was live.
        for (const char* k : {"state", "score", "distance", "gold", "savedGold", "time_ms", "lives", "crashes", "coins"})
            s[k] = nullptr;
        return;
    }
    s["state"] = g->state();
    s["score"] = ui->score();
    s["distance"] = static_cast<double>(game::Global::m_distance);
    s["gold"] = ui->gold();
    s["savedGold"] = game::LocalDB::gold();
    s["time_ms"] = ui->time();
    s["lives"] = ui->life();
    s["crashes"] = game::Game::crashCount;
    s["coins"] = game::Game::coinCount;
}

}  // namespace content
