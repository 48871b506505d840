#include "game/screens/GameMediator.h"
#include "engine/core/Log.h"
#include "engine/core/Routine.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/scene/Scene.h"
#include "game/persistence/LocalDB.h"
#include "game/race/Game.h"
#include "game/screens/GameUI.h"
#include "game/services/TolvoSdk.h"
#include "game/world/Global.h"

namespace game {

namespace {

constexpr float COUNTDOWN_SECONDS = 3.0f;

// Bumped by every countdown shown, so a countdown superseded by a newer one ends quietly.
int g_countdownSerial = 0;

engine::Routine countDown(int serial) {
    float waited = 0.0f;
    for (;;) {
        co_await engine::NextFrame{};
        if (serial != g_countdownSerial) co_return;
        if (Global::m_gamePause) continue;  // a pause holds the countdown where it is
        if (engine::Input::pointerDown()) break;
        waited += engine::Time::deltaTime();
        if (waited >= COUNTDOWN_SECONDS) break;
    }
    GameMediator::EndCountDown();
}

}  // namespace

std::vector<int> GameMediator::listNotificationInterests() const {
    return {Notifications::PLAY_SOUND,  Notifications::STOP_SOUND,  Notifications::PLAY_MUSIC,
            Notifications::PLAY_BGMUSIC, Notifications::START_GAME, Notifications::RESTART_GAME,
            Notifications::SHOW_COUNTDOWN, Notifications::PAUSE_GAME, Notifications::GAME_OVER,
            Notifications::RESUME_GAME, Notifications::WATCHAD_RESUME_GAME, Notifications::SOUND_OFF,
            Notifications::SHOW_SELECT_CAR};
}

void GameMediator::onRegister() {
    LocalDB::Init();
    if (Game* g = Game::Instance())
        g->FirstStart();
    else
        engine::Log::error("GameMediator: there is no race controller in the scene");
}

void GameMediator::EndCountDown() {
    Game* g = Game::Instance();
    if (g && g->isWatchAdResume) {
        g->WatchAdEnd();
        return;
    }
    NotificationHub::Instance().sendNotification(Notifications::START_GAME);
}

void GameMediator::showCountDown() {
    const int serial = ++g_countdownSerial;
    GameUI* ui = GameUI::Instance();
    if (!ui) {
        engine::Log::error("GameMediator: no HUD to run the countdown on; starting at once");
        EndCountDown();
        return;
    }
    ui->startRoutine(countDown(serial));
}

void GameMediator::showOver() {
    // What the game-over dialog does on opening, without its panels.
    TolvoSdk::Instance()->ShowAd("");
    Global::m_gamePause = true;
    LocalDB::save();
}

void GameMediator::handleNotification(const Notification& n) {
    Game* g = Game::Instance();
    switch (n.id) {
        case Notifications::SHOW_COUNTDOWN:
            showCountDown();
            break;
        case Notifications::START_GAME:
            if (g) g->StartGame();
            break;
        case Notifications::RESTART_GAME:
            if (g) {
                g->gameTime = 0.0f;
                g->Dispose();
                g->InitGame();
            }
            break;
        case Notifications::GAME_OVER:
            // The pause dialog closes first; then the game-over dialog opens.
            showOver();
            break;
        case Notifications::RESUME_GAME:
            Global::m_gamePause = false;
            break;
        case Notifications::WATCHAD_RESUME_GAME:
            if (g) g->WatchAdResume();
            break;
        case Notifications::SOUND_OFF:
            if (g) g->setSoundOff(n.body.asBool());
            break;
        case Notifications::SHOW_SELECT_CAR:
            TolvoSdk::Instance()->ShowBanner();
            if (g) g->Dispose();
            NotificationHub::Instance().removeMediator(mediatorName());
            if (engine::SceneManager::hasScene("Menu"))
                engine::SceneManager::loadScene("Menu");
            else
                engine::Log::error("GameMediator: there is no scene \"Menu\" to go back to");
            LocalDB::save();
            break;
        default:
            break;  // sounds and the pause dialog have no receiver yet
    }
}

}  // namespace game
