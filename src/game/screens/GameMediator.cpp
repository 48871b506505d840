/*
 * Routes the race scene's notifications to the race controller, the dialogs and the sound player.
 * Registration looks up the dialogs and the player once and keeps references to them, then lets
 * the controller make its first start. After that a single switch serves the requests, testing
 * each reference before use, so a missing dialog or player costs only its own feature. Leaving for
 * the menu shuts the race down and also takes the mediator off the hub.
 */
#include "game/screens/GameMediator.h"
#include "engine/core/Log.h"
#include "game/audio/BrascAudio.h"
#include "game/persistence/LocalDB.h"
#include "game/race/Game.h"
#include "game/screens/CountDownShow.h"
#include "game/screens/Loading.h"
#include "game/screens/OverDlg.h"
#include "game/screens/PauseDlg.h"
#include "game/services/TolvoSdk.h"
#include "game/world/Global.h"

namespace game {

namespace {

// Finds a dialog's component by its node's name. A null layer, a missing node and a node without a
// T all end in the same log line and a null result, so callers need only one test.
template <class T>
T* dialogOn(engine::Node* layer, const char* name) {
    engine::Node* n = layer ? layer->find(name) : nullptr;
    T* c = n ? n->getComponent<T>() : nullptr;
    if (!c) engine::Log::error(std::string("GameMediator: the dialog \"") + name + "\" is missing");
    return c;
}

}  // namespace

// Must stay in step with the switch in handleNotification: an id with a case there but no entry
// here would not be asked for, and one listed without a case falls through to the default and does
// nothing.
std::vector<int> GameMediator::listNotificationInterests() const {
    return {Notifications::PLAY_SOUND,     Notifications::STOP_SOUND,  Notifications::PLAY_MUSIC,
            Notifications::PLAY_BGMUSIC,   Notifications::START_GAME,  Notifications::RESTART_GAME,
            Notifications::SHOW_COUNTDOWN, Notifications::PAUSE_GAME,  Notifications::GAME_OVER,
            Notifications::RESUME_GAME,    Notifications::WATCHAD_RESUME_GAME, Notifications::SOUND_OFF,
            Notifications::SHOW_SELECT_CAR};
}

engine::Node* GameMediator::FindDialogLayer() {
    engine::Node* root = engine::Node::findWithTag(UI_ROOT_TAG);
    if (!root) {
        engine::Log::error(std::string("GameMediator: no node tagged \"") + UI_ROOT_TAG + "\"");
        return nullptr;
    }
    // Looked up by path from the tagged root. When this fails, findDialogs goes on with a null
    // layer, so the log gets this line and then one more for each of the four dialogs.
    engine::Node* layer = root->find(DIALOG_LAYER);
    if (!layer) engine::Log::error(std::string("GameMediator: the dialog layer \"") + DIALOG_LAYER + "\" is missing");
    return layer;
}

void GameMediator::findDialogs() {
    engine::Node* layer = FindDialogLayer();
    countDown = dialogOn<CountDownShow>(layer, "CountDown");
    pause = dialogOn<PauseDlg>(layer, "DlgPause");
    over = dialogOn<OverDlg>(layer, "DlgOver");
    loading = dialogOn<Loading>(layer, "Loading");
}

// The order matters: the saved data is initialised before the sound setting is read from it, and
// the dialogs and the player are found before FirstStart, so that requests sent by the starting
// race have something to act on.
void GameMediator::onRegister() {
    LocalDB::Init();
    findDialogs();
    audio = BrascAudio::Find();
    if (BrascAudio* a = audio.get())
        a->setSoundOff(LocalDB::soundOff());
    else
        engine::Log::error("GameMediator: the race scene has no sound player");
    Game* g = Game::Instance();
    if (!g) {
        engine::Log::error("GameMediator: there is no race controller in the scene");
        return;
    }
    g->FirstStart();
}

void GameMediator::leaveForMenu() {
    TolvoSdk::Instance()->ShowBanner();
    // Disposes of the race before disabling its controller. The dialogs are put away afterwards,
    // so none stays up while the menu loads.
    if (Game* g = Game::Instance()) {
        g->Dispose();
        // The race is over for good: while the menu loads, its controller takes no more input
        // (the back key would pause a race no screen shows, with an interstitial).
        g->setEnabled(false);
    }
    if (OverDlg* d = over.get()) d->Hide();
    if (PauseDlg* d = pause.get()) d->Hide();
    // Nor does a countdown left on show start the race the player left.
    if (CountDownShow* c = countDown.get()) c->Stop();
    // From here the HUD's onDestroy finds no mediator under this name and skips its own removal.
    NotificationHub::Instance().removeMediator(mediatorName());
    if (Loading* l = loading.get())
        l->Load(MENU_SCENE);
    else if (engine::SceneManager::hasScene(MENU_SCENE))
        engine::SceneManager::loadScene(MENU_SCENE);  // no loading screen: switch at the frame's end
    LocalDB::save();
}

// The controller is fetched anew for each notification and may be null; the cases that use it test
// it first, while those for sounds and dialogs work without it.
void GameMediator::handleNotification(const Notification& n) {
    Game* g = Game::Instance();
    switch (n.id) {
        case Notifications::SHOW_COUNTDOWN:
            if (CountDownShow* c = countDown.get()) {
                c->Show();
            } else if (g) {
                // The countdown is what normally posts START_GAME. Without it nobody would, and
                // the race would wait for ever, so it is started directly.
                engine::Log::error("GameMediator: no countdown to show; the race starts at once");
                g->StartGame();
            }
            break;
        case Notifications::PLAY_SOUND:
            if (BrascAudio* a = audio.get()) a->Play(n.body.asInt(), false, 1.0f, 1.0f, engine::AudioRolloffMode::Linear, 0.0f);
            break;
        case Notifications::STOP_SOUND:
            if (BrascAudio* a = audio.get()) a->Stop(n.body.asInt());
            break;
        case Notifications::PLAY_MUSIC:
            if (BrascAudio* a = audio.get()) {
                const int id = n.body.asInt();
                // Only the run track is turned down, to 0.8; any other music id plays at 1.0.
                const float volume = id == static_cast<int>(Global::AU_GAME::run) ? 0.8f : 1.0f;
                a->Play(id, true, volume, 1.0f, engine::AudioRolloffMode::Linear, 0.0f);
            }
            break;
        case Notifications::PLAY_BGMUSIC:
            if (BrascAudio* a = audio.get()) a->ResumeAll(1.0f);
            break;
        case Notifications::START_GAME:
            if (g) g->StartGame();
            break;
        case Notifications::RESTART_GAME:
            if (g) {
                // The clock is zeroed and the old race disposed of before InitGame builds the new
                // one. The save below happens even when there is no controller.
                g->gameTime = 0.0f;
                g->Dispose();
                g->InitGame();
            }
            LocalDB::save();
            break;
        case Notifications::PAUSE_GAME:
            // Game over wins over pause: with the game-over dialog up, the request is dropped.
            // GAME_OVER keeps the same rule from the other side by hiding the pause dialog first.
            if (OverDlg* d = over.get(); d && d->IsShow()) break;
            if (PauseDlg* p = pause.get()) p->Show();
            break;
        case Notifications::GAME_OVER:
            if (PauseDlg* p = pause.get()) p->Hide();
            if (OverDlg* d = over.get()) d->Show();
            break;
        case Notifications::RESUME_GAME:
            if (PauseDlg* p = pause.get()) p->Hide();
            break;
        case Notifications::WATCHAD_RESUME_GAME:
            if (g) g->WatchAdResume();
            break;
        case Notifications::SOUND_OFF:
            if (BrascAudio* a = audio.get()) a->setSoundOff(n.body.asBool());
            if (g) g->setSoundOff(n.body.asBool());  // the police car's siren
            break;
        case Notifications::SHOW_SELECT_CAR:
            leaveForMenu();
            break;
        default:
            break;
    }
}

}  // namespace game
