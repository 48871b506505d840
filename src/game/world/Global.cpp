#include "game/world/Global.h"
#include "engine/core/Log.h"
#include "engine/input/Input.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"
#include "game/screens/BaseUI.h"

namespace game {

Global* Global::Instance() {
    if (Global* g = instance.get()) return g;
    if (Global* found = engine::findObjectOfType<Global>(true)) {
        instance = found;
        return found;
    }
    engine::Node* node = engine::Node::create("Global");
    Global* g = node->addComponent<Global>();
    // Inside a scene build the component wakes later; store it now so the next read finds it.
    instance = g;
    engine::SceneManager::dontDestroyOnLoad(node);
    return g;
}

void Global::awake() {
    setEnabled(true);
    Global* live = instance.get();
    if (!live || live == this) {
        instance = this;
        engine::SceneManager::dontDestroyOnLoad(node());
        return;
    }
    // A later scene brought its own Global: the first one stays.
    engine::Node::destroy(node());
    engine::Log::info("global already init");
}

void Global::update() {
    // The device's back key (Escape, a controller's Back) or Home: the newest open screen decides.
    if (engine::Input::getKeyDown(engine::Key::Back) || engine::Input::getKeyDown(engine::Key::Home))
        BaseUI::OnBackCommand();
}

void Global::resetShared() {
    m_gamePause = false;
    m_scoreMultiFactor = 1;
    m_score = 0;
    m_distance = 0;
    isShowMagnet = false;
    isShowGod = false;
    maxNpcCarNum = MIN_NPCCAR_ON_SCENE;
    adExtraLife = false;
}

} // namespace game
