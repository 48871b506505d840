#pragma once
// The menu scene, headless, driven as a player drives it: script lines ("click play",
// "key back") one frame at a time, with a fresh data folder and trace per test.
#include "scenario/RaceFixture.h"
#include "engine/input/Script.h"
#include "engine/ui/UICamera.h"
#include "engine/ui/Widgets.h"
#include "game/screens/BasePopupUI.h"
#include "game/screens/BaseUI.h"
#include "game/screens/MainMenu.h"
#include "game/screens/SelectCarDlg.h"
#include "game/screens/UIMediator.h"
#include <optional>

namespace menutest {

class MenuFixture : public racetest::RaceFixture {
protected:
    void SetUp() override {
        racetest::RaceFixture::SetUp();
        resetMenuState();
    }
    void TearDown() override {
        engine::Engine::setScript(nullptr);
        script.reset();
        resetMenuState();
        racetest::RaceFixture::TearDown();
    }
    static void resetMenuState() {
        game::MainMenu::showFree = 0;
        game::MainMenu::firstEnter = true;
        game::BaseUI::ClearShowList();
        game::BasePopupUI::_back = nullptr;
        game::Global::freeCoinSuccess = nullptr;
        engine::UICamera::resetState();
    }

    // Gold and owned cars as saved before the menu starts.
    static void saved(int gold, uint8_t unlock = 1, int selectCar = 0) {
        game::LocalDB::setGold(gold);
        game::LocalDB::setUnlockCar(unlock);
        game::LocalDB::setSelectCar(selectCar);
    }

    void loadMenu(const char* scene = "MainMenu") {
        ASSERT_TRUE(engine::SceneManager::loadSceneNow(scene));
        frames(2);
    }

    // One frame with a script line.
    void act(const std::string& line) {
        std::string error;
        script = engine::Script::parse("0 " + line + "\n", "menu", error);
        ASSERT_TRUE(script) << error;
        engine::Engine::setScript(&*script);
        engine::Engine::runFrame(1.0 / 30.0);
        engine::Engine::setScript(nullptr);
    }
    // Clicks and lets a sliding dialog settle.
    void click(const std::string& name, int settle = 12) {
        act("click " + name);
        frames(settle);
    }

    static engine::Node* baseLayer() { return game::UIMediator::FindBaseLayer(); }
    static engine::Node* popupLayer() { return game::UIMediator::FindPopupLayer(); }
    static bool shown(const char* screen) {
        for (engine::Node* layer : {baseLayer(), popupLayer()}) {
            engine::Node* n = layer ? layer->find(screen) : nullptr;
            if (n && n->activeInHierarchy()) return true;
        }
        return false;
    }
    static game::SelectCarDlg* selectCar() { return game::SelectCarDlg::Instance(); }
    static std::string label(const char* screenPath) {
        engine::Node* l = baseLayer();
        engine::Node* n = l ? l->find(screenPath) : nullptr;
        auto* w = n ? n->getComponent<engine::UILabel>() : nullptr;
        return w ? w->text() : std::string("<none>");
    }

    std::optional<engine::Script> script;
};

}  // namespace menutest
