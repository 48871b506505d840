/*
 * Shows the race's values and effects and keeps the state behind them. At start it finds its
 * widgets by name and only then registers the mediator, which sets the race going. Setters store a
 * value and pass it to a widget if there is one, so the HUD also works without a layout; score and
 * gold are read back from their labels when those exist. Power-up icons run on cancellable timers,
 * while update drives the car's blinking and the combo window. Timer and tween callbacks hold a
 * reference to the HUD and test it, since they may run after it is gone.
 */
#include "game/screens/GameUI.h"
#include "engine/core/Log.h"
#include "engine/core/Routine.h"
#include "engine/core/Time.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"
#include "engine/tween/Tween.h"
#include "game/persistence/LocalDB.h"
#include "game/race/Game.h"
#include "game/screens/BaseUI.h"
#include "game/screens/GameMediator.h"
#include "game/screens/Notifications.h"
#include "game/services/TolvoSdk.h"
#include "game/world/Global.h"
#include <algorithm>
#include <charconv>
#include <iterator>
#include <cstdio>
#include <memory>

namespace game {

namespace {

// Sets the flag on the node itself and then on its whole subtree, so children that were switched
// off one by one come back too. A null node is ignored.
void setActiveRecursively(engine::Node* n, bool v) {
    if (!n) return;
    n->setActive(v);
    for (size_t i = 0; i < n->childCount(); ++i) setActiveRecursively(n->child(i), v);
}

// The label's text as a whole number; 0 (with a log line) when it is not one.
int parseLabel(const engine::UILabel* l) {
    const std::string& t = l->text();
    int v = 0;
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    // The whole text has to be used up: "12a", "+5" and an empty label are all rejected, and so is
    // a number too large for an int, which from_chars reports through ec.
    if (ec != std::errc() || end != t.data() + t.size()) {
        engine::Log::error("GameUI: the label " + (l->node() ? l->node()->name() : std::string("?")) +
                           " does not hold a number: \"" + t + "\"");
        return 0;
    }
    return v;
}

// The player's car, or null when there is no controller or it has no car; callers test for both at
// once.
engine::Node* carNode() {
    Game* g = Game::Instance();
    return g ? g->mycarTrans.get() : nullptr;
}

}  // namespace

// The scene search covers calls made before awake has stored the HUD or after the stored one is
// gone. Its result is kept, so later calls skip the search.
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
    // Cleared only if it still points here: another HUD may have stored itself in the meantime,
    // and its entry must survive.
    if (_instance.get() == this) _instance = nullptr;
}

void GameUI::start() {
    BaseUI::ClearShowList();

    engine::Node* n = node();
    // A HUD without any of its widgets keeps the race's values only (tests, tools); one that has
    // some but misses others has a broken layout.
    static constexpr const char* kChildren[] = {"Life",    "AddScoreTxt1", "AddScoreTxt2", "AddScoreTxt3",
                                                "SpeedUp", "IconMagnet",   "IconSuper",    "Nos"};
    const bool anyWidget =
        n && std::any_of(std::begin(kChildren), std::end(kChildren), [n](const char* c) { return n->find(c); });
    if (!anyWidget) engine::Log::info("GameUI: the HUD has no widgets; it keeps the race's values only");
    auto childOf = [n, anyWidget](const char* name) -> engine::Node* {
        engine::Node* c = n ? n->find(name) : nullptr;
        if (!c && anyWidget) engine::Log::error(std::string("GameUI: the HUD has no child \"") + name + "\"");
        return c;
    };
    if (engine::Node* c = childOf("Life")) _life = c->getComponent<engine::UISprite>();
    // Emptied first so that a second start would not add the same labels twice. Each text is
    // hidden because ShowAddScoreTxt takes an inactive label to be a free one.
    addScoreTxtList.clear();
    for (const char* name : {"AddScoreTxt1", "AddScoreTxt2", "AddScoreTxt3"})
        if (engine::Node* c = childOf(name)) {
            addScoreTxtList.emplace_back(c->getComponent<engine::UILabel>());
            c->setActive(false);
        }
    speedUpSprite = childOf("SpeedUp");
    if (engine::Node* s = speedUpSprite.get()) s->setActive(false);
    if (engine::Node* c = childOf("IconMagnet")) magnet = c->getComponent<engine::UISprite>();
    if (engine::Node* c = childOf("IconSuper")) god = c->getComponent<engine::UISprite>();
    if (engine::Node* c = childOf("Nos")) {
        nitroBar = c->getComponent<engine::UISlider>();
        nitroAnim = c->getComponent<engine::UIAnimation>();
    }
    // A quarter of the bar's laid-out width is one life. It is measured here, before setLife
    // changes that width.
    if (engine::UISprite* life = _life.get()) _lifeDeltaW = life->width() / 4.0f;
    if (engine::UIAnimation* a = nitroAnim.get()) a->stop();
    hideDieEffect();

    // The mediator's registration hook starts the race.
    auto mediator = std::make_shared<GameMediator>();
    // The name is read before the pointer is moved away, and kept so that onDestroy can remove
    // this mediator. Registration comes last because the race it starts may push values into the
    // widgets found above.
    _mediatorName = mediator->mediatorName();
    NotificationHub::Instance().registerMediator(std::move(mediator));
}

void GameUI::update() {
    const float dt = engine::Time::deltaTime();
    if (flashingCar) {
        // flashInterval begins at BLINK_INTERVAL, so the very first blink comes as soon as any
        // time passes; later ones are a little over 0.2 seconds apart, as the counter restarts
        // from zero.
        flashInterval += dt;
        if (flashInterval > BLINK_INTERVAL) {
            flashInterval = 0.0f;
            if (engine::Node* car = carNode()) car->setActive(!car->activeSelf());
        }
    }
    // Runs down even with no combo going, which is harmless: brushPastNpcCar sets it afresh. Only
    // a value below zero ends the combo.
    comboTime -= dt;
    if (comboTime < 0.0f) curComboTimes = 0;
}

// ---- Properties ----------------------------------------------------------------------------------

int GameUI::score() const {
    // With a label, its text is the value, not _scoreNum, so a text that is not a number reads as
    // 0.
    if (const engine::UILabel* l = scoreTxt.get()) return parseLabel(l);
    return _scoreNum;
}

// Stores the number as well as the text, so score() has an answer when no label is bound.
void GameUI::setScore(int v) {
    _scoreNum = v;
    if (engine::UILabel* l = scoreTxt.get()) l->setText(std::to_string(v));
}

int GameUI::gold() const {
    if (const engine::UILabel* l = goldTxt.get()) return parseLabel(l);
    return _goldNum;
}

void GameUI::setGold(int v) {
    _goldNum = v;
    if (engine::UILabel* l = goldTxt.get()) l->setText(std::to_string(v));
}

// Cuts off, never rounds: 83456 ms gives 83 seconds and 45 hundredths, so "01:23:45". Negative
// times count as 0.
std::string GameUI::FormatTime(int ms) {
    if (ms < 0) ms = 0;
    const int seconds = ms / 1000;
    const int centis = (ms % 1000) / 10;
    // Digits by hand: the clock is formatted every frame of a race.
    char buf[9];
    size_t n = 0;
    const auto twoDigits = [&](int v) {
        buf[n++] = static_cast<char>('0' + v / 10);
        buf[n++] = static_cast<char>('0' + v % 10);
    };
    if (seconds < 3600) {
        twoDigits(seconds / 60);
        buf[n++] = ':';
        twoDigits(seconds % 60);
    }  // the minutes-and-seconds part is empty from an hour on
    buf[n++] = ':';
    twoDigits(centis);
    return std::string(buf, n);
}

void GameUI::setTime(int ms) {
    // An unchanged time is skipped, which saves the formatting and the label update.
    if (ms == _timeNum) return;
    _timeNum = ms;
    _timeText = FormatTime(ms);
    if (engine::UILabel* l = timeTxt.get()) l->setText(_timeText);
}

std::string GameUI::timeStr() const {
    if (const engine::UILabel* l = timeTxt.get()) return l->text();
    return _timeText;
}

void GameUI::setSpeed(float value) {
    // A negative selectCar means no car to take a top speed from, so the speed stays as it was.
    // The upper bound is tested next because selectCar indexes the table below.
    if (value == _speedNum || selectCar < 0) return;
    if (selectCar >= Global::MAX_CAR_NUM) {
        engine::Log::error("GameUI: no top speed for car " + std::to_string(selectCar));
        return;
    }
    const float max = Global::MAX_CAR_SPEED[static_cast<size_t>(selectCar)];
    // Capped at the car's top speed, so the bar's fill does not go above 1. With a top speed of
    // 60, a value of 80 is stored as 60 and fills the bar, while 45.9 shows as "45".
    _speedNum = value < max ? value : max;
    if (engine::UILabel* l = speedTxt.get()) l->setText(std::to_string(static_cast<int>(_speedNum)));
    if (engine::UISprite* bar = accSprite.get()) bar->setFillAmount(_speedNum / max);
}

void GameUI::setLife(int v) {
    if (v == _lifeNum) return;
    _lifeNum = v;
    // The width per life is cut to a whole number before multiplying: a bar 130 wide gives 32.5
    // per life, used as 32, so three lives are 96 wide.
    if (engine::UISprite* life = _life.get())
        life->setWidth(static_cast<float>(v) * static_cast<float>(static_cast<int>(_lifeDeltaW)));
}

// ---- Race start and reset -------------------------------------------------------------------------

float GameUI::baseSpeed() const {
    // The z part of the controller's base speed, or the global starting speed when there is no
    // controller.
    const Game* g = Game::Instance();
    return g ? g->baseCarSpeed.z : Global::START_CAR_SPEED.z;
}

// Puts the effects, both icons and the combo back to their resting state. Time, score and gold are
// cleared only with resetAll, so a caller can keep them by passing false.
void GameUI::Reset(bool resetAll) {
    hideDieEffect();
    Global::isShowMagnet = false;
    if (engine::UISprite* m = magnet.get()) m->node()->setActive(false);
    Global::isShowGod = false;
    if (engine::UISprite* g = god.get()) g->node()->setActive(false);
    ShowBlood(0.0f);
    if (resetAll) {
        setTime(0);
        setScore(0);
        setGold(0);
    }
    setSpeed(0.0f);
    engine::Ref<GameUI> self(this);
    // The speed has just been set to 0, so the needle's run back up to the base speed takes a
    // tenth of a second. Each step goes through setSpeed, which keeps the limit, the text and the
    // bar in line.
    engine::Tweens::value(this, speed(), baseSpeed(), 0.1f, [self](float v) {
        if (GameUI* ui = self.get()) ui->setSpeed(v);
    });
    curComboTimes = 0;
}

void GameUI::StartGame() {
    // Read before the tween starts, because setSpeed takes the top speed from selectCar.
    selectCar = LocalDB::selectCar();
    engine::Ref<GameUI> self(this);
    // The starting value comes from a getter rather than a fixed number, and the climb to the base
    // speed takes 2 seconds.
    engine::Tweens::floatTo(
        this, [self] { return self ? self->speed() : 0.0f; },
        [self](float v) {
            if (GameUI* ui = self.get()) ui->setSpeed(v);
        },
        baseSpeed(), 2.0f);
}

// ---- Power-up icons ---------------------------------------------------------------------------------

void GameUI::cancelIconTimers(engine::UISprite* icon, const void* key) {
    // A hide timer hangs on the icon's node, or on the key's address when the layout has no icon.
    // Both are cancelled, so it does not matter which one was used.
    if (icon && icon->node()) engine::Tweens::cancel(icon->node());
    engine::Tweens::cancel(key);
}

// Undoes what a warning animation may have left behind. It is stopped first, so that it cannot
// overwrite the restored size and full opacity.
void GameUI::prepareIcon(engine::UISprite* icon) {
    if (!icon) return;
    if (auto* anim = icon->getComponent<engine::UIAnimation>()) anim->stop();
    icon->makePixelPerfect();
    icon->setAlpha(1.0f);
}

void GameUI::playWarning(engine::UISprite* icon) {
    if (!icon) return;
    if (auto* anim = icon->getComponent<engine::UIAnimation>())
        if (!anim->clips.empty()) anim->play();  // from the start, stopping any other
}

// Picking up the power again during its warning must cancel the old timer first, or that timer
// would switch the new power's icon and flag off too early.
void GameUI::ShowManget() {
    engine::UISprite* icon = magnet.get();
    cancelIconTimers(icon, &_magnetKey);  // a pending hide is cancelled with it
    prepareIcon(icon);
    if (icon) icon->node()->setActive(true);
    Global::isShowMagnet = true;
}

// Starts the end-of-power warning; the icon and the flag stay on until duration seconds have
// passed.
void GameUI::HideMagnet(float duration) {
    engine::UISprite* icon = magnet.get();
    playWarning(icon);
    engine::Ref<GameUI> self(this);
    auto done = [self] {
        GameUI* ui = self.get();
        if (!ui) return;
        if (engine::UISprite* m = ui->magnet.get()) setActiveRecursively(m->node(), false);
        Global::isShowMagnet = false;
    };
    // The timer needs a target that ShowManget can cancel later: the icon's node, or the key's
    // address when there is none.
    if (icon) engine::Tweens::timer(icon->node(), duration).setOnComplete(done);
    else engine::Tweens::timer(&_magnetKey, duration).setOnComplete(done);
}

void GameUI::ShowGod() {
    engine::UISprite* icon = god.get();
    cancelIconTimers(icon, &_godKey);
    prepareIcon(icon);
    if (icon) setActiveRecursively(icon->node(), true);
    Global::isShowGod = true;
    // Ends a blink left over from an earlier HideGod. Since blinking may have stopped with the car
    // hidden, the car is also made visible.
    flashingCar = false;
    if (engine::Node* car = carNode()) car->setActive(true);
}

// The counterpart of ShowGod: the car blinks for duration seconds, then icon, flag and car are
// restored and the callback is called. A ShowGod in between cancels the timer, and the callback
// with it.
void GameUI::HideGod(float duration, std::function<void()> callback) {
    engine::UISprite* icon = god.get();
    playWarning(icon);
    flashingCar = true;  // the car starts to blink
    engine::Ref<GameUI> self(this);
    auto done = [self, callback = std::move(callback)] {
        GameUI* ui = self.get();
        if (!ui) return;
        if (engine::UISprite* g = ui->god.get()) g->node()->setActive(false);
        Global::isShowGod = false;
        ui->flashingCar = false;
        if (engine::Node* car = carNode()) car->setActive(true);
        // Called last, so it finds the power already ended and the car visible. An empty callback
        // is allowed; none is called if the HUD is gone.
        if (callback) callback();
    };
    if (icon) engine::Tweens::timer(icon->node(), duration).setOnComplete(std::move(done));
    else engine::Tweens::timer(&_godKey, duration).setOnComplete(std::move(done));
}

// ---- Notices and effects -----------------------------------------------------------------------------

engine::Routine GameUI::hideSpeedUpLater() {
    co_await engine::WaitSeconds{SPEED_UP_NOTICE_TIME};
    // The flag is cleared whether or not the layout has a notice node.
    speedUpShown = false;
    if (engine::Node* s = speedUpSprite.get()) s->setActive(false);
}

void GameUI::ShowSpeedUpSprite(bool value) {
    speedUpShown = value;
    if (engine::Node* s = speedUpSprite.get()) s->setActive(value);
    startRoutine(hideSpeedUpLater());
}

void GameUI::showDieEffect() {
    dieEffectShown = true;
    if (engine::Node* d = dieEffect.get()) d->setActive(true);
}

void GameUI::hideDieEffect() {
    dieEffectShown = false;
    if (engine::Node* d = dieEffect.get()) d->setActive(false);
}

// An alpha above 0 shows the tint at that strength, anything else hides it. The subtree is
// switched only when the state changes, but the alpha is written to its sprites on each call that
// shows it.
void GameUI::ShowBlood(float alpha) {
    engine::Node* tint = hitRoadSideEffect.get();
    if (!tint) return;
    if (alpha > 0.0f) {
        if (!tint->activeSelf()) setActiveRecursively(tint, true);
        std::vector<engine::UISprite*> sprites;
        tint->getComponentsInChildren<engine::UISprite>(sprites, true);
        for (engine::UISprite* s : sprites) s->setAlpha(alpha);
    } else if (tint->activeSelf()) {
        setActiveRecursively(tint, false);
    }
}

// ---- Near misses ----------------------------------------------------------------------------------

void GameUI::brushPastNpcCar() {
    // Each near miss raises the count and restarts the window, so the bonus grows while they keep
    // coming: 10, 20, then 30 make 60 for three in a row. After a lapse the next is worth 10
    // again.
    curComboTimes += 1;
    comboTime = Global::Instance() ? Global::Instance()->comboTime : 3.0f;
    NotificationHub::Instance().sendNotification(Notifications::PLAY_SOUND, Global::AU_GAME::passcar);
    float x = 0.0f;
    if (engine::Node* car = carNode()) x = car->position().x;
    const int bonus = 10 * curComboTimes;
    ShowAddScoreTxt(x, bonus);
    setGold(gold() + bonus);
    // The saved total gets the bonus itself, not the HUD's figure, since the two are separate
    // counts and the HUD's can be reset for a new race.
    LocalDB::setGold(LocalDB::gold() + bonus);
}

void GameUI::ShowAddScoreTxt(float targetX, int scoreNum) {
    engine::UILabel* txt = nullptr;
    // Takes the first label that is not in flight; an inactive node marks a free one. The null
    // test skips a node that had no label component.
    for (auto& ref : addScoreTxtList)
        if (engine::UILabel* l = ref.get(); l && !l->node()->activeSelf()) {
            txt = l;
            break;
        }
    if (!txt) return;  // all three are flying
    engine::Node* n = txt->node();
    // World x is scaled by 50 to HUD units, so a car at x = 2 starts its text at 100, slightly
    // below the middle line.
    n->setPosition(glm::vec3(50.0f * targetX, -30.0f, 0.0f));
    n->setActive(true);
    txt->setText("+" + std::to_string(scoreNum));
    glm::vec3 to(0.0f);
    // Flies 100 units towards the other side: a start at 100 ends at 0, one at -50 ends at 50. For
    // x = 0 the text only rises to the centre.
    if (targetX > 0) to = glm::vec3(50.0f * targetX - 100.0f, 0.0f, 0.0f);
    else if (targetX < 0) to = glm::vec3(50.0f * targetX + 100.0f, 0.0f, 0.0f);
    engine::Ref<engine::Node> ref(n);
    // Switching the node off at the end is also what hands the label back for the next bonus.
    engine::Tweens::moveLocalTo(n, to, ADD_SCORE_FLY_TIME).setEase(engine::Ease::BackOut).setOnComplete([ref] {
        if (engine::Node* t = ref.get()) t->setActive(false);
    });
}

// ---- Buttons ------------------------------------------------------------------------------------

void GameUI::OnClickPause() {
    // A press while already paused is ignored, so it brings neither another ad nor a second pause
    // request.
    if (Global::m_gamePause) return;
    TolvoSdk::Instance()->ShowAd("");
    NotificationHub::Instance().sendNotification(Notifications::PAUSE_GAME);
}

void GameUI::nitroPress() {
    // The flag records the held button even when there is no controller to tell; nitroRelease is
    // the matching other half.
    speedUpPressBtn = true;
    if (Game* g = Game::Instance()) g->updateSpeedUpState(true);
}

void GameUI::nitroRelease() {
    speedUpPressBtn = false;
    if (Game* g = Game::Instance()) g->updateSpeedUpState(false);
}

}  // namespace game
