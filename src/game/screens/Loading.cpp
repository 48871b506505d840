#include "game/screens/Loading.h"
#include "engine/core/Log.h"
#include "engine/ui/Widgets.h"
#include "game/services/TolvoSdk.h"

namespace game {

std::string Loading::ProgressText(float progress) {
    return std::to_string(static_cast<int>(progress * 100.0f)) + "%";
}

void Loading::awake() {
    setEnabled(false);
    addShowList = false;
}

void Loading::Load(const std::string& level) {
    Show();
    // While the next scene loads, no screen of the one being left is on show to take the back
    // key: a press here does nothing (the next scene's first screen starts the list afresh).
    BaseUI::ClearShowList();
    engine::Node* n = node();
    engine::Node* label = n ? n->find("Num") : nullptr;
    if (!label && n) label = n->findDeep("Num");
    num = label ? label->getComponent<engine::UILabel>() : nullptr;
    if (!num) engine::Log::error("Loading: the label \"Num\" is missing");
    setEnabled(true);
    TolvoSdk::Instance()->CloseBanner();
    if (!engine::SceneManager::hasScene(level)) {
        engine::Log::error("Loading: there is no scene \"" + level + "\" to load");
        _async.reset();
        return;
    }
    _async = engine::SceneManager::loadSceneAsync(level);
    if (engine::UILabel* l = num.get()) l->setText(ProgressText(_async->progress()));
}

void Loading::update() {
    engine::UILabel* l = num.get();
    if (l && _async) l->setText(ProgressText(_async->progress()));
}

}  // namespace game
