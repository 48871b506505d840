#pragma once
// Headless races driven the way a player drives them: script lines (tap, click, type, key back)
// applied one frame at a time, with the race dialogs at hand.
#include "scenario/RaceFixture.h"
#include "content/flow/FlowContent.h"
#include "engine/input/Script.h"
#include "engine/ui/UICamera.h"
#include "engine/ui/Widgets.h"
#include "game/screens/BasePopupUI.h"
#include "game/screens/BaseUI.h"
#include "game/screens/CountDownShow.h"
#include "game/screens/GameMediator.h"
#include "game/screens/Loading.h"
#include "game/screens/MainMenu.h"
#include "game/screens/OverDlg.h"
#include "game/screens/PauseDlg.h"
#include <optional>

namespace flowtest {

class FlowFixture : public racetest::RaceFixture {
public:
    static engine::Node* layer() { return game::GameMediator::FindDialogLayer(); }
    template <class T> static T* dialog(const char* name) {
        engine::Node* l = layer();
        engine::Node* n = l ? l->find(name) : nullptr;
        return n ? n->getComponent<T>() : nullptr;
    }
    static game::CountDownShow* countDown() { return dialog<game::CountDownShow>("CountDown"); }
    static game::PauseDlg* pauseDlg() { return dialog<game::PauseDlg>("DlgPause"); }
    static game::OverDlg* overDlg() { return dialog<game::OverDlg>("DlgOver"); }

protected:
    void SetUp() override {
        racetest::RaceFixture::SetUp();
        game::MainMenu::showFree = 0;
        game::BaseUI::ClearShowList();
        engine::UICamera::resetState();
    }
    void TearDown() override {
        engine::Engine::setScript(nullptr);
        script.reset();
        engine::UICamera::resetState();
        game::BaseUI::ClearShowList();
        game::Global::freeCoinSuccess = nullptr;
        racetest::RaceFixture::TearDown();
    }

    // Runs one frame with the script line ("click Submit", "tap 0.5 0.5", "key back", "type Ann").
    void act(const std::string& line) {
        std::string error;
        script = engine::Script::parse("0 " + line + "\n", "flow", error);
        ASSERT_TRUE(script) << error;
        engine::Engine::setScript(&*script);
        engine::Engine::runFrame(1.0 / 30.0);
        engine::Engine::setScript(nullptr);
    }
    void tapScreen() { act("tap 0.5 0.5"); }

    static bool shown(const char* name) {
        engine::Node* l = layer();
        engine::Node* n = l ? l->find(name) : nullptr;
        return n && n->activeInHierarchy();
    }
    static engine::Node* background() { return layer() ? layer()->find("Background") : nullptr; }

    // Notifications of one id with an int body, counted in the trace.
    int notifyCount(const std::string& name, int body) const {
        int n = 0;
        for (auto& j : traceEvents("notify"))
            if (j.value("name", "") == name && j["body"].is_number_integer() && j["body"].get<int>() == body) ++n;
        return n;
    }
    using racetest::RaceFixture::notifyCount;

    // The hint waits in place for the tap.
    void waitForHint() {
        ASSERT_TRUE(runUntil([] { return countDown() && countDown()->enabled() && shown("CountDown"); }, 60));
    }
    // Tap through the countdown until the race runs.
    void tapThroughCountdown() {
        waitForHint();
        tapScreen();
        ASSERT_TRUE(runUntil([] { return state() == game::Game::ST_RUN; }, 300)) << "state " << state();
    }
    // A traffic car right in front of the player's car: the next collision test hits it.
    static bool crashNow() {
        game::NpcCar* npc = nullptr;
        for (int kind = 0; kind < game::Global::NPC_CAR_TYPE && !npc; ++kind) npc = game::NpcCar::CreateInstance(kind);
        engine::Node* player = car();
        if (!npc || !player) return false;
        const glm::vec3 p = player->position();
        npc->transform->setPosition(glm::vec3(p.x, npc->transform->position().y, p.z + 2.0f));
        return true;
    }
    // Crashes with the HUD score set to `score` until the game-over dialog opens.
    void crashToGameOver(int score) {
        ASSERT_TRUE(crashNow());
        ASSERT_TRUE(runUntil([] { return state() == game::Game::ST_AFTER_COLLIDE; }, 5));
        game()->setCarLife(0);
        game::Global::m_score = static_cast<float>(score);
        ui()->setScore(score);
        hudGoldBefore = ui()->gold();
        savedGoldBefore = game::LocalDB::gold();
        ASSERT_TRUE(runUntil([] { return shown("DlgOver"); }, 30));
    }
    // Error lines of the race flow's own objects (the dialogs, their mediator and builder).
    std::vector<std::string> flowErrors() const {
        static const char* const sources[] = {"GameMediator", "CountDownShow", "PauseDlg", "OverDlg", "HighScore",
                                              "SubmitScore", "Loading", "buildRaceDialogs", "BasePopupUI", "Scene"};
        std::vector<std::string> out;
        for (const std::string& e : errors)
            for (const char* src : sources)
                if (e.rfind(src, 0) == 0) {
                    out.push_back(e);
                    break;
                }
        return out;
    }
    static std::string labelText(engine::Node* from, const char* path) {
        engine::Node* n = from ? from->find(path) : nullptr;
        auto* l = n ? n->getComponent<engine::UILabel>() : nullptr;
        return l ? l->text() : std::string("<none>");
    }

    std::optional<engine::Script> script;
    int hudGoldBefore = 0;    // the HUD's and the saved gold just before the last game over
    int savedGoldBefore = 0;
};

}  // namespace flowtest
