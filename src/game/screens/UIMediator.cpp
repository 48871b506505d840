/*
 * Connects notifications to the screens of the menu scene, so that a screen can open another
 * without knowing it. onRegister looks the screens up once, under a base layer and a popup layer,
 * and handleNotification then calls the one concerned if its reference is set. The way into a race
 * passes through here more than once: SHOW_AD_TOOL_DLG or START_RACING leads to
 * SelectCarDlg::startRacing, which sends LOAD_GAME, and that ends in loadGame.
 */
#include "game/screens/UIMediator.h"
#include "engine/core/Log.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"
#include "game/audio/BrascAudio.h"
#include "game/persistence/LocalDB.h"
#include "game/screens/AdToolDlg.h"
#include "game/screens/HelpDlg.h"
#include "game/screens/Loading.h"
#include "game/screens/MainMenu.h"
#include "game/screens/NotEnoughGoldDlg.h"
#include "game/screens/QuitDlg.h"
#include "game/screens/RankDlg.h"
#include "game/screens/RateDlg.h"
#include "game/screens/SelectCarDlg.h"
#include "game/services/TolvoSdk.h"

namespace game {

namespace {

// Works in two steps, the tagged root and then the path below it, and logs which of them failed.
engine::Node* layerOf(const char* tag, const char* path) {
    engine::Node* root = engine::Node::findWithTag(tag);
    if (!root) {
        engine::Log::error(std::string("UIMediator: no node tagged \"") + tag + "\"");
        return nullptr;
    }
    engine::Node* layer = root->find(path);
    if (!layer) engine::Log::error(std::string("UIMediator: the layer \"") + path + "\" is missing");
    return layer;
}

// A missing node and a node without the component both give null and the same log line, so callers
// have a single case to test.
template <class T>
T* screenOn(engine::Node* layer, const char* name) {
    engine::Node* n = layer ? layer->find(name) : nullptr;
    T* c = n ? n->getComponent<T>() : nullptr;
    if (!c) engine::Log::error(std::string("UIMediator: the screen \"") + name + "\" is missing");
    return c;
}

}  // namespace

engine::Node* UIMediator::FindBaseLayer() { return layerOf(BASE_ROOT_TAG, BASE_LAYER); }
engine::Node* UIMediator::FindPopupLayer() { return layerOf(POPUP_ROOT_TAG, POPUP_LAYER); }

// Holds the same ids as the cases of handleNotification; a new case needs its id added here too.
std::vector<int> UIMediator::listNotificationInterests() const {
    return {Notifications::PLAY_SOUND,      Notifications::PLAY_MUSIC,       Notifications::SHOW_MAIN,
            Notifications::HIDE_MAIN,       Notifications::SHOW_HELP,        Notifications::HIDE_HELP,
            Notifications::SHOW_SELECT_CAR, Notifications::HIDE_SELECT_CAR,  Notifications::SHOW_NOT_ENOUGH_GOLD,
            Notifications::START_GAME,      Notifications::SOUND_OFF,        Notifications::LOAD_GAME,
            Notifications::SHOW_EXIT,       Notifications::SHOW_RANK,        Notifications::SHOW_RATE,
            Notifications::START_RACING,    Notifications::SHOW_AD_TOOL_DLG};
}

// A screen that is not found is logged and its reference stays empty, which turns its
// notifications into no-ops instead of stopping the rest. The ad dialog is the one whose node
// name, "LifeAD", differs from its type.
void UIMediator::onRegister() {
    audio = BrascAudio::Find();
    engine::Node* base = FindBaseLayer();
    main = screenOn<MainMenu>(base, "MainMenu");
    help = screenOn<HelpDlg>(base, "HelpDlg");
    rank = screenOn<RankDlg>(base, "RankDlg");
    selectCar = screenOn<SelectCarDlg>(base, "SelectCarDlg");
    engine::Node* popup = FindPopupLayer();
    loading = screenOn<Loading>(popup, "Loading");
    quitDlg = screenOn<QuitDlg>(popup, "QuitDlg");
    notEnoughGoldDlg = screenOn<NotEnoughGoldDlg>(popup, "NotEnoughGoldDlg");
    rateDlg = screenOn<RateDlg>(popup, "RateDlg");
    adDlg = screenOn<AdToolDlg>(popup, "LifeAD");
}

void UIMediator::loadGame(const std::string& level) {
    // Hiding the shop also switches off the car models it shows.
    if (SelectCarDlg* s = selectCar.get()) s->Hide();
    // The mediator is removed before the load starts, because its references belong to the scene
    // that is being left.
    NotificationHub::Instance().removeMediator(mediatorName());
    // With a loading screen the level is handed on as it is; hasScene is asked only on the direct
    // path, where an unknown level is logged and the current scene stays.
    if (Loading* l = loading.get())
        l->Load(level);
    else if (engine::SceneManager::hasScene(level))
        engine::SceneManager::loadScene(level);  // no loading screen: switch at the frame's end
    else
        engine::Log::error("UIMediator: there is no scene \"" + level + "\" to load");
}

void UIMediator::handleNotification(const Notification& n) {
    switch (n.id) {
        case Notifications::PLAY_SOUND:
            // Sound and music take the same path and differ in the second argument alone: false
            // here, true for music.
            if (BrascAudio* a = audio.get()) a->Play(n.body.asInt(), false, 1.0f, 1.0f, engine::AudioRolloffMode::Linear, 0.0f);
            break;
        case Notifications::PLAY_MUSIC:
            if (BrascAudio* a = audio.get()) a->Play(n.body.asInt(), true, 1.0f, 1.0f, engine::AudioRolloffMode::Linear, 0.0f);
            break;
        case Notifications::SOUND_OFF:
            if (BrascAudio* a = audio.get()) a->setSoundOff(n.body.asBool());
            break;
        case Notifications::SHOW_MAIN:
            if (MainMenu* m = main.get()) m->Show();
            break;
        case Notifications::HIDE_MAIN:
            if (MainMenu* m = main.get()) m->Hide();
            break;
        case Notifications::SHOW_HELP:
            if (HelpDlg* h = help.get()) h->Show();
            break;
        case Notifications::HIDE_HELP:
            if (HelpDlg* h = help.get()) h->Hide();
            break;
        case Notifications::SHOW_RANK:
            if (RankDlg* r = rank.get()) r->Show();
            break;
        case Notifications::SHOW_RATE:
            // The body carries the node that the dialog is to be shown on; SHOW_NOT_ENOUGH_GOLD
            // works the same way, and the car shop passes its own node there.
            if (RateDlg* d = rateDlg.get()) d->ShowOn(n.body.asNode());
            break;
        case Notifications::LOAD_GAME:
            loadGame(n.body.asString());
            break;
        case Notifications::SHOW_SELECT_CAR:
            if (SelectCarDlg* s = selectCar.get()) s->Show();
            break;
        case Notifications::HIDE_SELECT_CAR:
            if (SelectCarDlg* s = selectCar.get()) s->Hide();
            break;
        case Notifications::SHOW_NOT_ENOUGH_GOLD:
            if (NotEnoughGoldDlg* d = notEnoughGoldDlg.get()) d->ShowOn(n.body.asNode());
            break;
        case Notifications::SHOW_EXIT:
            // Saved before OnExit, since the game may not get another chance to save once leaving
            // has begun.
            LocalDB::save();
            TolvoSdk::Instance()->OnExit();
            break;
        case Notifications::START_GAME:
            break;
        case Notifications::START_RACING:
            if (SelectCarDlg* s = selectCar.get()) s->startRacing();
            break;
        case Notifications::SHOW_AD_TOOL_DLG:
            // Only the value 1 puts the ad dialog before the race. With any other value, such as 0
            // or 2, the race starts at once, just as for START_RACING.
            if (MainMenu::showFree == 1) {
                if (AdToolDlg* d = adDlg.get()) d->Show();
            } else if (SelectCarDlg* s = selectCar.get()) {
                s->startRacing();
            }
            break;
        default:
            break;
    }
}

}  // namespace game
