#include "game/screens/GameUI.h"
#include "engine/core/Log.h"
#include "engine/core/Routine.h"
#include "engine/core/Time.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"
#include "engine/tween/Tween.h"
#include "game/persistence/LocalDB.h"
#include "game/race/Game.h"
#include "game/screens/GameMediator.h"
#include "game/screens/Notifications.h"
#include "game/services/TolvoSdk.h"
#include "game/world/Global.h"
#include <cstdio>
#include <memory>

namespace game {

GameUI* GameUI::Instance() {
    if (GameUI* ui = _instance.get()) return ui;
    if (GameUI* found = engine::findObjectOfType<GameUI>()) {
        _instance = found;
        return found;
    }
    return nullptr;
}

void GameUI::awake() { _instance = this; }

void GameUI::onDestroy() {
    // A scene left without the race's own way out must not leave its mediator listening.
    if (_mediatorName != 0 && NotificationHub::Instance().hasMediator(_mediatorName))
        NotificationHub::Instance().removeMediator(_mediatorName);
    if (_instance.get() == this) _instance = nullptr;
}

void GameUI::start() {
    // The mediator's registration hook starts the race.
    auto mediator = std::make_shared<GameMediator>();
    _mediatorName = mediator->mediatorName();
    NotificationHub::Instance().registerMediator(std::move(mediator));
}

void GameUI::update() {
    const float dt = engine::Time::deltaTime();
    if (flashingCar) {
        flashInterval += dt;
        if (flashInterval > 0.2f) {
            flashInterval = 0.0f;
            if (Game* g = Game::Instance())
                if (engine::Node* car = g->mycarTrans.get()) car->setActive(!car->activeSelf());
        }
    }
    comboTime -= dt;
    if (comboTime < 0.0f) curComboTimes = 0;
}

void GameUI::setScore(int v) { _scoreNum = v; }

void GameUI::setGold(int v) { _goldNum = v; }

namespace {
// Minutes, seconds and centiseconds, two digits each; from an hour on only ":" and centiseconds.
void formatTime(int ms, char (&buf)[32]) {
    if (ms < 0) ms = 0;
    const int seconds = ms / 1000;
    const int centis = (ms % 1000) / 10;
    if (seconds < 3600)
        std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", seconds / 60, seconds % 60, centis);
    else
        std::snprintf(buf, sizeof buf, ":%02d", centis);
}
}  // namespace

std::string GameUI::FormatTime(int ms) {
    char buf[32];
    formatTime(ms, buf);
    return std::string(buf);
}

void GameUI::setTime(int ms) {
    if (ms == _timeNum) return;
    _timeNum = ms;
    // Written into the existing text; short enough to stay in the string's own buffer.
    char buf[32];
    formatTime(ms, buf);
    _timeTxt.assign(buf);
}

void GameUI::setSpeed(float value) {
    if (value == _speedNum || selectCar < 0) return;
    const int car = selectCar < Global::MAX_CAR_NUM ? selectCar : Global::MAX_CAR_NUM - 1;
    const float max = Global::MAX_CAR_SPEED[static_cast<size_t>(car)];
    _speedNum = value < max ? value : max;
}

void GameUI::setLife(int v) {
    if (v == _lifeNum) return;
    _lifeNum = v;
}

void GameUI::Reset(bool resetAll) {
    hideDieEffect();
    Global::isShowMagnet = false;
    magnetShown = false;
    Global::isShowGod = false;
    godShown = false;
    ShowBlood(0.0f);
    if (resetAll) {
        setTime(0);
        setScore(0);
        setGold(0);
    }
    setSpeed(0.0f);
    engine::Ref<GameUI> self(this);
    Game* g = Game::Instance();
    const float base = g ? g->baseCarSpeed.z : Global::START_CAR_SPEED.z;
    engine::Tweens::value(this, speed(), base, 0.1f, [self](float v) {
        if (GameUI* ui = self.get()) ui->setSpeed(v);
    });
    curComboTimes = 0;
}

void GameUI::StartGame() {
    selectCar = LocalDB::selectCar();
    engine::Ref<GameUI> self(this);
    Game* g = Game::Instance();
    const float base = g ? g->baseCarSpeed.z : Global::START_CAR_SPEED.z;
    engine::Tweens::floatTo(
        this, [self] { return self ? self->speed() : 0.0f; },
        [self](float v) {
            if (GameUI* ui = self.get()) ui->setSpeed(v);
        },
        base, 2.0f);
}

void GameUI::ShowManget() {
    engine::Tweens::cancel(&_magnetIcon);
    magnetShown = true;
    Global::isShowMagnet = true;
}

void GameUI::HideMagnet(float duration) {
    engine::Ref<GameUI> self(this);
    engine::Tweens::timer(&_magnetIcon, duration).setOnComplete([self] {
        GameUI* ui = self.get();
        if (!ui) return;
        ui->magnetShown = false;
        Global::isShowMagnet = false;
    });
}

void GameUI::ShowGod() {
    engine::Tweens::cancel(&_godIcon);
    godShown = true;
    Global::isShowGod = true;
    flashingCar = false;
    if (Game* g = Game::Instance())
        if (engine::Node* car = g->mycarTrans.get()) car->setActive(true);
}

void GameUI::HideGod(float duration, std::function<void()> callback) {
    flashingCar = true;
    engine::Ref<GameUI> self(this);
    engine::Tweens::timer(&_godIcon, duration).setOnComplete([self, callback = std::move(callback)] {
        GameUI* ui = self.get();
        if (!ui) return;
        ui->godShown = false;
        Global::isShowGod = false;
        ui->flashingCar = false;
        if (Game* g = Game::Instance())
            if (engine::Node* car = g->mycarTrans.get()) car->setActive(true);
        if (callback) callback();
    });
}

namespace {
engine::Routine hideSpeedUpLater(GameUI* ui, int serial, const int* current) {
    co_await engine::WaitSeconds{3.0f};
    if (*current == serial) ui->speedUpShown = false;
}
}  // namespace

void GameUI::ShowSpeedUpSprite(bool value) {
    speedUpShown = value;
    ++_speedUpSerial;
    startRoutine(hideSpeedUpLater(this, _speedUpSerial, &_speedUpSerial));
}

void GameUI::brushPastNpcCar() {
    curComboTimes += 1;
    if (Global* g = Global::Instance()) comboTime = g->comboTime;
    NotificationHub::Instance().sendNotification(Notifications::PLAY_SOUND, Global::AU_GAME::passcar);
    float x = 0.0f;
    if (Game* g = Game::Instance())
        if (engine::Node* car = g->mycarTrans.get()) x = car->position().x;
    const int bonus = 10 * curComboTimes;
    ShowAddScoreTxt(x, bonus);
    setGold(gold() + bonus);
    LocalDB::setGold(LocalDB::gold() + bonus);
}

void GameUI::ShowAddScoreTxt(float, int) {}

void GameUI::OnClickPause() {
    if (Global::m_gamePause) return;
    TolvoSdk::Instance()->ShowAd("");
    NotificationHub::Instance().sendNotification(Notifications::PAUSE_GAME);
}

void GameUI::nitroPress() {
    speedUpPressBtn = true;
    if (Game* g = Game::Instance()) g->updateSpeedUpState(true);
}

void GameUI::nitroRelease() {
    speedUpPressBtn = false;
    if (Game* g = Game::Instance()) g->updateSpeedUpState(false);
}

}  // namespace game
