// The race scene "Game": the race camera carrying the race controller, the road, the police car,
// a light, and the HUD whose start registers the race mediator and so starts the race.
#include "content/race/RaceContent.h"
#include "content/race/CrashEffects.h"
#include "content/audio/AudioContent.h"
#include "content/ui/HudContent.h"
#include "content/ui/UIBuild.h"
#include "content/flow/FlowContent.h"
#include "content/models/Models.h"
#include "content/models/Weather.h"
#include "content/world/WorldContent.h"
#include "engine/audio/Audio.h"
#include "engine/render/Components.h"
#include "engine/scene/Node.h"
#include "game/race/Game.h"
#include "game/screens/GameUI.h"
#include "game/screens/MainMenu.h"
#include "game/world/Global.h"

namespace content {

using engine::Node;

void configureGlobal() {
    game::Global* g = game::Global::Instance();
    if (!g) return;
    g->myCars.clear();
    for (size_t i = 0; i < PLAYER_CAR_PATHS.size(); ++i) g->myCars.push_back({PLAYER_CAR_NAMES[i], PLAYER_CAR_PATHS[i]});
    g->npcCarTemplates.clear();
    int count = 0;
    const char* const* paths = npcCarTemplatePaths(count);
    for (int i = 0; paths && i < count; ++i) g->npcCarTemplates.emplace_back(paths[i]);
}

void buildRaceScene() {
    configureGlobal();
    // Leaving a race always lands on car selection, even when the run started with the race.
    game::MainMenu::firstEnter = false;
    buildRaceSoundPlayer();

    Node* light = Node::create("Directional Light");
    light->setEulerAngles(glm::vec3(50.0f, -30.0f, 0.0f));
    light->addComponent<engine::Light>();

    buildRoad(nullptr);
    Node* police = buildPoliceCar(nullptr);
    buildCrashEffects(nullptr);

    Node* camNode = Node::create("Main Camera");
    camNode->setTag("MainCamera");
    // Where the camera stands when the scene starts is the road streamer's reference: half a
    // segment back, so a segment is recycled once the camera has left it. The race start then
    // puts the camera at its start place.
    camNode->setPosition(glm::vec3(0.0f, 5.0f, -500.0f));
    auto* cam = camNode->addComponent<engine::Camera>();
    cam->fieldOfView = 60.0f;
    cam->farClip = 600.0f;
    // Under the camera the road and the grounds beside it cover everything out to the grounds'
    // far edges (the sea on the coast lies lowest), and the road is laid far ahead of it: no
    // sky to draw where the view meets them.
    cam->skyCover = {models::GROUND_LOWEST_Y, models::GROUND_HALF_WIDTH, 500.0f};
    camNode->addComponent<engine::AudioListener>();  // the siren and effects are heard from here
    auto* game = camNode->addComponent<game::Game>();
    // Pitched 20 degrees down from 5 units above and 7 behind the car: the whole car sits in the
    // lower part of the screen, above the speed panel and the nitro button, with the road ahead
    // in view up to the horizon just under the top HUD.
    game->cameraSet.angle = glm::vec3(20.0f, 0.0f, 0.0f);
    game->policeCar = police;
    // Day, dusk or night: the race controller enables one of these at random per race scene.
    for (auto w : {models::Weather::Day, models::Weather::Dusk, models::Weather::Night})
        game->weather.emplace_back(models::weatherNode(nullptr, w, light));

    // The race's UI tree: the HUD, and the race dialogs in front of it. The root is not named
    // "UIRoot", so the dialogs' popup layer never switches the HUD's input off.
    Node* uiRoot = ui::buildUIRoot("GameUIRoot", "GameUIRoot");
    buildHud(uiRoot);
    buildRaceDialogs(uiRoot);
}

}  // namespace content
