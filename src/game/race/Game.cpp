/*
 * Runs a race as a state machine on the camera's node. FirstStart has to come first: it binds the
 * camera, HUD and road, then InitGame loads the car and enters the countdown. From then on each
 * update runs one step chosen by _curState; the steps move car, camera and road from the shared
 * _moveSpeed and change state through setState, which also performs the entry actions. A crash
 * leads to ST_AFTER_COLLIDE and from there to ST_RESET or, with no life left, ST_OVER. Boosting is
 * tracked apart from this, in _curSpeedState.
 */
#include "game/race/Game.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "engine/core/Trace.h"
#include "engine/input/Input.h"
#include "engine/math/Euler.h"
#include "engine/math/MathUtil.h"
#include "engine/physics/Physics.h"
#include "engine/platform/Screen.h"
#include "engine/render/Components.h"
#include "engine/scene/Scene.h"
#include "engine/tween/Tween.h"
#include "game/persistence/LocalDB.h"
#include "game/race/EngineSound.h"
#include "game/screens/GameUI.h"
#include "game/screens/Notifications.h"
#include "game/services/BrascTimer.h"
#include "game/services/DelayInvoke.h"
#include "game/services/TolvoSdk.h"
#include "game/world/Car.h"
#include "game/world/GameScene.h"
#include "game/world/Global.h"
#include "game/world/Item.h"
#include "game/world/NpcCar.h"
#include "game/world/PoliceCar.h"
#include "game/world/SafeObjPool.h"
#include "game/world/SpeedItem.h"
#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>

namespace game {

using engine::MathUtil;
using engine::Node;

namespace {

// The speed figure converts to world units per second by this factor (Global's SPEED_DOWN_RATE).
constexpr float SPEED_DOWN_RATE = 0.6f;

void send(int id) { NotificationHub::Instance().sendNotification(id); }
void send(int id, NotificationBody body) { NotificationHub::Instance().sendNotification(id, std::move(body)); }

// Turns an index outside the car tables into car 0, so that the result can be used on them
// directly.
int clampCar(int idx) { return idx < 0 || idx >= Global::MAX_CAR_NUM ? 0 : idx; }

// Two decimals are plenty for the trace and keep its numbers readable.
double traceNumber(float v) { return std::round(static_cast<double>(v) * 100.0) / 100.0; }

void setNodeActive(const engine::Ref<Node>& n, bool v) {
    if (Node* node = n.get()) node->setActive(v);
}

}  // namespace

// ---- Properties --------------------------------------------------------------------------------

void Game::ResetRaceClassState() {
    // Class-wide values outlive the objects of a race, so each is put back by hand; a new static
    // that carries race state needs a line here too.
    Global::resetShared();
    Car::ResetClassState();
    GameScene::ResetClassState();
    SafeObjPool<engine::Node>::ResetAll();
    NpcCar::_lastGenerateTime = 0.0f;
    PoliceCar::_lastDeactiveTime = 0.0f;
    GameUI::speedUpPressBtn = false;
    _moveSpeed = glm::vec3(0.0f);
    _moveAcc = glm::vec3(0.0f);
    maxSpeed = 0.0f;
    selectCar = 0;
    cameraMove = glm::vec3(0.0f);
    BrascTimer::DestroyAll();
    NotificationHub::Instance().clear();
    engine::Tweens::reset();
}

Game* Game::Instance() {
    // The scene is searched just when the cached reference is empty, and what is found is cached.
    // Callers must expect null when no Game exists.
    if (Game* g = _instance.get()) return g;
    if (Game* found = engine::findObjectOfType<Game>()) {
        _instance = found;
        return found;
    }
    return nullptr;
}

// The entry actions run before _curState is assigned, so code they call still finds the old state.
// There is no check for an unchanged state: setting the same one again repeats its actions.
void Game::setState(int v) {
    switch (v) {
        case ST_START:
        case ST_COUNTDOWN:
            _moveSpeed = baseCarSpeed * 0.5f;
            break;
        case ST_RESET:
            Global::m_gamePause = false;
            _moveSpeed = baseCarSpeed * 0.5f;
            break;
        case ST_RUN:
            cameraMove = glm::vec3(0.0f);
            break;
        case ST_DEMO:
            _moveSpeed = baseCarSpeed;
            cameraMove = glm::vec3(0.0f);
            break;
        case ST_OVER:
            Global::m_gamePause = false;
            setCurSpeedState(SPEED_STATE::NORMAL);
            send(Notifications::GAME_OVER);
            break;
        case ST_AFTER_COLLIDE:
            ++crashCount;
            send(Notifications::PLAY_SOUND, Global::AU_GAME::collision);
            // Taken off the speed in each stepAfterCollide. With a base speed of 70 the crash
            // starts at 35, falls to 15, and the next step brings it below zero, which ends the
            // state.
            speed_after_collide = 20.0f;
            if (GameScene* s = scene.get()) s->RemoveItemCollider();
            _moveSpeed = baseCarSpeed * 0.5f;
            setCarLife(carLife() - 1);
            if (GameUI* hud = GameUI::Instance()) hud->showDieEffect();
            break;
        default:
            break;
    }
    _curState = v;
    if (engine::Trace::enabled()) engine::TraceLine("state").num("to", v).end();
}

int Game::carLife() const {
    // The HUD holds the life count and no copy is kept here. Without a HUD this reads 0, so a
    // crash ends the race.
    const GameUI* hud = ui.get();
    return hud ? hud->life() : 0;
}

void Game::setCarLife(int v) {
    const int m = Global::CAR_LIFE[clampCar(selectCar)];
    int life = MathUtil::clamp(v, 0, m);
    // The flag is used up by the first call that finds it set. Its life is added after the clamp,
    // so a car with a limit of 3 can hold 4.
    if (Global::adExtraLife) {
        Global::adExtraLife = false;
        life += 1;
    }
    if (GameUI* hud = ui.get()) hud->setLife(life);
}

void Game::setMoveSpeed(const glm::vec3& s) {
    float v = s.z;
    // Only z is compared: a call with an unchanged z leaves x and y alone too and does not reach
    // the HUD.
    if (v == _moveSpeed.z) return;
    if (v > maxSpeed) v = maxSpeed;
    if (v < 0.0f) v = 0.0f;
    _moveSpeed = glm::vec3(s.x, s.y, v);
    Game* g = _instance.get();
    GameUI* hud = g ? g->ui.get() : GameUI::Instance();
    if (hud) hud->setSpeed(v);
    if (v > Global::START_CAR_SPEED.z) {
        // With a step of 20, a speed 60 above the start gives a factor of 3, while quotients of 0
        // and 1 both count as 1.
        int f = static_cast<int>((v - Global::START_CAR_SPEED.z) / Global::SCORE_MULTI_STEP[clampCar(selectCar)]);
        if (f < 2) f = 1;
        Global::m_scoreMultiFactor = f;
    }
}

glm::vec3 Game::moveAcc() {
    // A z of zero or less means not set yet; the first read after ResetRaceClassState then takes
    // the value from the table of the selected car.
    if (_moveAcc.z <= 0.0f) _moveAcc = Global::CAR_ACCS[clampCar(selectCar)];
    return _moveAcc;
}

void Game::setCurSpeedState(SPEED_STATE v) {
    // A repeated request ends here, so the boost sound is not started or stopped again by callers
    // that ask for the state already held.
    if (v == _curSpeedState) return;
    _curSpeedState = v;
    if (engine::Trace::enabled()) engine::TraceLine("speedState").num("to", static_cast<int>(v)).end();
    if (v == SPEED_STATE::SPEED_UP)
        send(Notifications::PLAY_MUSIC, Global::AU_GAME::run);
    else
        send(Notifications::STOP_SOUND, Global::AU_GAME::run);
}

void Game::setSoundOff(bool value) {
    if (police) police->setSoundOff(value);
    if (Node* car = mycarTrans.get())
        if (EngineSound* engine = car->getComponent<EngineSound>()) engine->setSoundOff(value);
}

// ---- Component callbacks -----------------------------------------------------------------------

Game::Game() = default;
Game::~Game() = default;

void Game::awake() {
    engine::Time::setTargetFrameRate(Global::FRAME_RATE);
    engine::Screen::setNeverSleep(true);
    engine::Screen::setRunInBackground(false);
    ShowBanner();
    if (!weather.empty()) {
        const int r = engine::Random::range(0, static_cast<int>(weather.size()));
        for (size_t i = 0; i < weather.size(); ++i) setNodeActive(weather[i], static_cast<int>(i) == r);
    }
    crashCount = 0;
    coinCount = 0;
    // The buffer is refilled on each running frame while a magnet is active; reserving now avoids
    // allocations during the race up to this size.
    coinBuffer.reserve(static_cast<size_t>(Global::P_SIZE_ITEM[Global::ITEM_COIN]) * 2);
}

void Game::onDestroy() {
    SetCarUnHiding();
    if (gcTimer) {
        // The timer is kept alive outside this component and would go on running after it, so it
        // is stopped by hand.
        BrascTimer::Destroy(gcTimer);
        gcTimer.reset();
    }
    police.reset();
    // Cleared just when it still names this object, since another Game may have registered itself
    // in the meantime.
    if (_instance.get() == this) _instance = nullptr;
}

// Handles input first and then runs a single step for the current state. A pause, or a missing
// road, ends the frame before items, step and gold saving, which is what freezes the race.
void Game::update() {
    using engine::Input;
    using engine::Key;

    // The nitro key works like holding the HUD's nitro button.
    if (Input::getKeyDown(Key::Nitro) && !Global::m_gamePause) {
        if (GameUI* hud = GameUI::Instance()) {
            hud->nitroPress();
        } else {
            GameUI::speedUpPressBtn = true;
            updateSpeedUpState(true);
        }
    } else if (Input::getKeyUp(Key::Nitro)) {
        // Unlike the press, the release is handled during a pause as well, so a key let go then
        // does not leave the boost held.
        if (GameUI* hud = GameUI::Instance()) {
            hud->nitroRelease();
        } else {
            GameUI::speedUpPressBtn = false;
            updateSpeedUpState(false);
        }
    }

    // The back key, or the controller the player drives with unplugged, pauses the race.
    if (!Global::m_gamePause && (Input::getKeyDown(Key::Back) || Input::getKeyDown(Key::Pause))) {
        Global::m_gamePause = true;
        TolvoSdk::Instance()->ShowAd("");
        send(Notifications::PAUSE_GAME);
        return;
    }
    GameScene* s = scene.get();
    if (!s || Global::m_gamePause) return;
    s->UpdateItems();

    switch (_curState) {
        case ST_RUN:
        case 8:
        case 9:
            stepRun();
            break;
        case ST_START:
            stepStart();
            break;
        case ST_COUNTDOWN:
            stepCountDown();
            break;
        case ST_DEMO:
            stepDemo();
            break;
        case ST_AFTER_COLLIDE:
            stepAfterCollide();
            break;
        case ST_RESET:
            stepReset();
            break;
        default:
            break;  // ST_OVER, -1 and the values without a step
    }
    SaveGoldOnTheWay();
}

void Game::SaveGoldOnTheWay() {
    // The clock sums frame times in float, so thirty frames make 0.99999 s: a millisecond's
    // slack lets the save fall on the frame that completes the second.
    const float now = engine::Time::time();
    // The time is noted just when a save really happens. After a quiet stretch the interval has
    // long passed, so the next coin is saved without a wait; during steady collecting the writes
    // stay an interval apart.
    if (now - lastGoldSaveTime < GOLD_SAVE_INTERVAL - 0.001f || !LocalDB::hasUnsavedGold()) return;
    lastGoldSaveTime = now;
    LocalDB::save();
}

// ---- State steps -------------------------------------------------------------------------------

void Game::advanceCar() {
    // A speed of 70 becomes 70 * 0.6 = 42 units per second, or 0.7 units in a frame of 1/60 s.
    if (Node* car = mycarTrans.get())
        car->setPosition(car->position() + _moveSpeed * engine::Time::deltaTime() * SPEED_DOWN_RATE);
}

// Steering and speed come before advanceCar, and the camera follows after it, so the view is built
// on this frame's position. A crash found on the way changes the state but does not cut this step
// short; the crash step starts with the next update.
void Game::stepRun() {
    const float now = engine::Time::time();
    if (Global::isShowMagnet && now - last_magnetic_time > Global::MAGNET_DISAPPEAR_WARNNING) {
        // With FLT_MAX as the pickup time the elapsed time is hugely negative, so the warning is
        // given once per pickup; actOnItem sets a real time again.
        last_magnetic_time = FLT_MAX;
        if (GameUI* hud = ui.get()) hud->HideMagnet(Global::MAGNET_DURATION - Global::MAGNET_DISAPPEAR_WARNNING);
    }
    if (Global::isShowGod && now - last_god_time > Global::GOD_DISAPPEAR_WARNNING) {
        last_god_time = FLT_MAX;
        if (GameUI* hud = ui.get()) {
            engine::Ref<Game> self(this);
            // The HUD is given the seconds that remain and a callback that returns the car to its
            // own shaders. The Ref turns the callback into nothing if the race has been destroyed
            // by then.
            hud->HideGod(Global::GOD_DURATION - Global::GOD_DISAPPEAR_WARNNING, [self] {
                if (Game* g = self.get()) g->SetCarUnHiding();
            });
        }
    }
    UpdateCar();
    UpdateMyCarByGravitySense();
    UpdateDetectCollisionWithCars();
    UpdateCarSpeed();
    GameScene* s = scene.get();
    if (engine::Time::frameCount() % 5 == 0) {
        if (s) s->GenerateAllItems();
        UpdateScore();
    }
    updateState();
    advanceCar();
    if (_curSpeedState == SPEED_STATE::SPEED_UP)
        camNitroFollow();
    else
        camNormalFollow();
    DetectCollisionWithItems();
    if ((s = scene.get())) s->UpdateGround();
}

void Game::stepStart() {
    Node* car = mycarTrans.get();
    Node* cam = cameraTrans.get();
    // ShowMyCar lets the car gain on the camera; once it leads by the normal follow distance,
    // camNormalFollow can take over without a jump.
    if (car && cam && car->position().z >= cam->position().z + cameraSet.normalDistance) {
        setState(ST_RUN);
        return;
    }
    ShowMyCar();
    if (GameScene* s = scene.get()) s->GenerateAllItems();
    updateState();
    UpdateScore();
    UpdateCar();
}

// Waits for the same lead as stepStart but goes on to ST_DEMO, where the car cruises without
// steering, traffic or score until StartGame sets ST_RUN.
void Game::stepCountDown() {
    Node* car = mycarTrans.get();
    Node* cam = cameraTrans.get();
    if (car && cam && car->position().z >= cam->position().z + cameraSet.normalDistance) {
        setState(ST_DEMO);
        return;
    }
    ShowMyCar();
}

void Game::stepDemo() {
    advanceCar();
    camNormalFollow();
    if (GameScene* s = scene.get()) s->UpdateGround();
}

void Game::stepAfterCollide() {
    ShowCarGas(false);
    Node* car = mycar.get();
    if (car) {
        auto* rb = car->getComponent<engine::Rigidbody>();
        // The body is added at the first crash of this car and found again at later ones; Reset
        // freezes it in between instead of removing it.
        if (!rb) rb = car->addComponent<engine::Rigidbody>();
        const int idx = clampCar(selectCar);
        rb->setUseGravity(true);
        rb->setConstraints(engine::Rigidbody::None);
        rb->setMass(Global::MY_CAR_MASS[idx]);
        rb->setDrag(Global::MY_CAR_DRAG[idx]);
        rb->addRelativeForce(glm::vec3(0.0f, 0.0f, 10.0f), engine::ForceMode::Force);
        const int r = engine::Random::range(0, 360);
        rb->addTorque(glm::vec3(0.0f, static_cast<float>(r), 0.0f), engine::ForceMode::Force);
    }
    _moveSpeed.z -= speed_after_collide;
    Node* cam = cameraTrans.get();
    // The camera stands still in this state, so the car is carried forward just while it is less
    // than 50 units ahead and does not slide far out of view.
    if (car && cam && car->position().z < cam->position().z + 50.0f) advanceCar();
    if (_moveSpeed.z <= 0.0f) {
        _moveSpeed.z = 0.0f;
        // The life was already taken on entry to ST_AFTER_COLLIDE, so zero here means that the
        // crash cost the last one.
        setState(carLife() <= 0 ? ST_OVER : ST_RESET);
    }
}

void Game::stepReset() {
    Node* car = mycarTrans.get();
    Node* cam = cameraTrans.get();
    // The camera rolls on until it has reached the crashed car. Only then is the car put upright,
    // and ST_START lets it pull ahead again. A missing car or camera takes this way at once, as
    // there is nothing to wait for.
    if (!car || !cam || car->position().z <= cam->position().z) {
        Reset();
        setState(ST_START);
        return;
    }
    camMoveForwardSelf();
    UpdateCar();
    if (GameScene* s = scene.get()) s->UpdateGround();
}

void Game::UpdateCar() {
    const Node* cam = cameraTrans.get();
    // The limit lies 30 units behind the camera. Without a camera the lowest float is passed, and
    // no car can be behind that.
    Car::UpdateActiveCars(cam ? cam->position().z - 30.0f : -FLT_MAX);
    if (engine::Time::frameCount() % 10 == 0) {
        if (police) police->Active();
        NpcCar::GenerateNpcCars();
    }
}

void Game::updateState() {
    gameTime += engine::Time::deltaTime();
    if (GameUI* hud = ui.get()) hud->setTime(static_cast<int>(gameTime * 1000.0f));
    traceRace();
    handleSpeedItems();
}

void Game::traceRace() {
    const GameUI* hud = ui.get();
    const int ms = hud ? hud->time() : static_cast<int>(gameTime * 1000.0f);
    const int second = ms / 1000;
    // Tested for a difference, not for a greater value, so that a clock set back by a restart is
    // traced from its first seconds again.
    if (second == lastTracedSecond) return;
    lastTracedSecond = second;
    if (second == 0 || !engine::Trace::enabled()) return;
    engine::TraceLine("race")
        .num("time", ms)
        .num("speed", traceNumber(_moveSpeed.z))
        .num("base", traceNumber(baseCarSpeed.z))
        .num("score", hud ? hud->score() : 0)
        .num("distance", traceNumber(Global::m_distance))
        .num("gold", hud ? hud->gold() : 0)
        .num("life", hud ? hud->life() : 0)
        .num("cars", Car::activeCars.size())
        .end();
}

// ---- Race flow ---------------------------------------------------------------------------------

void Game::FirstStart() {
    _instance = this;
    curCamDis = cameraSet.normalDistance;
    cameraTrans = node();
    mainCam = getComponent<engine::Camera>();
    cameraInitialPos = node()->position();
    ui = GameUI::Instance();
    scene = GameScene::Instance();
    if (!ui) engine::Log::error("Game: the race HUD is missing");
    if (!scene) engine::Log::error("Game: the road (GameScene) is missing; the race will not move");

    // A second call would otherwise leave the earlier timer running beside the new one.
    if (gcTimer) BrascTimer::Destroy(gcTimer);
    engine::Ref<Game> self(this);
    // The first collection comes after 50 seconds; its completion callback then starts a timer
    // that repeats every 30. Storing that one in gcTimer lets onDestroy stop whichever is current.
    gcTimer = BrascTimer::Start(50.0f, 1, nullptr, [self] {
        Game* g = self.get();
        if (!g) return;
        g->GC();
        engine::Ref<Game> again(g);
        g->gcTimer = BrascTimer::Start(30.0f, INT_MAX, [again] {
            if (Game* g2 = again.get()) g2->GC();
        }, nullptr, true);
    }, true);

    alphaColor_shader = engine::Shader::find("iPhone/AlphaBlend_Color");
    if (!alphaColor_shader) engine::Log::error("Game: shader iPhone/AlphaBlend_Color not found");

    police.reset();
    if (Node* p = policeCar.get()) {
        p->reserveComponents(p->componentCount() + 1);  // the rigid body a crash gives it
        police = std::make_unique<PoliceCar>(p);
    } else {
        engine::Log::error("Game: the police car node is missing; the race goes on without it");
    }

    InitGame();
}

void Game::InitGame() {
    ++raceNumber;
    baseCarSpeed = Global::START_CAR_SPEED;
    cameraMove = glm::vec3(0.0f);
    crashCount = 0;
    coinCount = 0;
    // Has to come before the lines below: it sets selectCar, from which acceleration and lives are
    // looked up, and mycarInitialPos, from which car and camera are placed. It also zeroes
    // cameraMove, which is therefore filled afterwards.
    LoadMyCar();
    if (Node* car = mycarTrans.get()) car->setPosition(glm::vec3(mycarInitialPos.x, mycarInitialPos.y, 0.0f));
    cameraMove = glm::vec3(0.0f, mycarInitialPos.y + cameraSet.height, camStartZ);
    if (Node* cam = cameraTrans.get()) {
        cam->setPosition(cameraMove);
        cam->setEulerAngles(cameraSet.angle);
    }
    ShowCarGas(false);
    setCurSpeedState(SPEED_STATE::NORMAL);
    if (GameUI* hud = ui.get()) {
        hud->Reset(true);
        hud->StartGame();
    }
    Global::m_gamePause = false;
    Global::maxNpcCarNum = Global::MIN_NPCCAR_ON_SCENE;
    Global::m_score = 0.0f;
    Global::m_distance = 0.0f;
    if (GameScene* s = scene.get()) s->InitScene();
    setMoveAcc(Global::CAR_ACCS[clampCar(selectCar)]);
    setCarLife(Global::CAR_LIFE[clampCar(selectCar)]);
    StartCountDown();
}

void Game::StartCountDown() {
    setState(ST_COUNTDOWN);
    SetCarUnHiding();
    send(Notifications::SHOW_COUNTDOWN);
}

void Game::StartGame() {
    // Counts the save interval from the start of the race, so the first coins are not written to
    // disk at once.
    lastGoldSaveTime = engine::Time::time();
    setState(ST_RUN);
    if (GameUI* hud = ui.get()) hud->StartGame();
    send(Notifications::PLAY_BGMUSIC);
}

// The clock is zeroed here, not in InitGame. Dispose must precede InitGame, or it would tear down
// the road that InitScene has just set up.
void Game::RestartGame() {
    gameTime = 0.0f;
    Dispose();
    InitGame();
}

void Game::Dispose() {
    if (GameScene* s = scene.get()) s->DestroyGameScene();
    Car::ClearActiveCars();
}

// Makes the car ready to drive on after a crash. Unlike InitGame it keeps the car model, Global's
// score and distance, and the car's z.
void Game::Reset() {
    Global::m_gamePause = false;
    setCurSpeedState(SPEED_STATE::NORMAL);
    if (GameUI* hud = ui.get()) hud->Reset(false);
    ShowCarGas(false);
    SetCarUnHiding();
    Car::ClearActiveCars();
    if (GameScene* s = scene.get()) s->ClearRoadItem();
    Node* car = mycarTrans.get();
    if (!car) return;
    // The crash left the body falling and free to turn; unless it is frozen and stopped, physics
    // would go on moving the car against the code that places it.
    if (auto* rb = car->getComponent<engine::Rigidbody>()) {
        rb->setUseGravity(false);
        rb->setConstraints(engine::Rigidbody::FreezeAll);
        rb->setVelocity(glm::vec3(0.0f));
        rb->setAngularVelocity(glm::vec3(0.0f));
    }
    // Back to the template's x and height, but z stays, so the race continues where the crash
    // happened.
    car->setPosition(glm::vec3(mycarInitialPos.x, mycarInitialPos.y, car->position().z));
    car->setRotation(mycarInitRotation);
}

void Game::Revival() {
    setCarLife(Global::CAR_LIFE[clampCar(selectCar)]);
    setState(ST_START);
}

// Gives one life and passes through the countdown. isWatchAdResume stays set until WatchAdEnd,
// which continues by way of ST_START instead of StartGame.
void Game::WatchAdResume() {
    setCarLife(carLife() + 1);
    isWatchAdResume = true;
    Reset();
    StartCountDown();
}

void Game::WatchAdEnd() {
    isWatchAdResume = false;
    setState(ST_START);
}

void Game::GC() {
    engine::Log::info("CALL GC");
    SafeObjPool<Node>::GC();
}

void Game::ShowBanner() { TolvoSdk::Instance()->ShowBanner(); }

// ---- Player car --------------------------------------------------------------------------------

void Game::LoadMyCar() {
    if (Node* old = mycar.get()) {
        // Destruction is deferred to the end of the frame: hide the old model now so that only
        // the new one is seen from here on.
        old->setActive(false);
        old->setName("mycar (old)");
        Node::destroy(old);
    }
    // Every reference into the old car is dropped before the early returns below, so a failed load
    // leaves empty references, which the steps check for, and none into the hidden car.
    mycar = nullptr;
    mycarTrans = nullptr;
    mycarCollider = nullptr;
    nitroEffect = stopNitroEffect = speedObjEffect = nullptr;
    carEffects = nullptr;
    goldEffect = toolEffect = nullptr;
    mycarAllMaterials.clear();
    mycarOriginShaders.clear();

    const int saved = LocalDB::selectCar();
    selectCar = clampCar(saved);
    if (saved != selectCar) engine::Log::error("Game: selected car " + std::to_string(saved) + " is not a car; racing car 0");
    maxSpeed = Global::MAX_CAR_SPEED[selectCar];

    Global* global = Global::Instance();
    // The template list may be shorter than the car tables, so the index is checked against its
    // real size as well.
    if (!global || static_cast<int>(global->myCars.size()) <= selectCar) {
        engine::Log::error("Game: no player car template for car " + std::to_string(selectCar));
        return;
    }
    Node* car = engine::Prefabs::instantiate(global->myCars[static_cast<size_t>(selectCar)].templatePath);
    if (!car) return;
    car->setName("mycar");
    mycar = car;
    mycarTrans = car;

    Node* meshes = car->find("Meshes");
    if (meshes) mycarCollider = meshes->getComponent<engine::Collider>();
    if (!mycarCollider) engine::Log::error("Game: the player car has no collider on \"Meshes\"");

    // The template's own pose is what InitGame and Reset return the car to.
    mycarInitialPos = car->position();
    mycarInitRotation = car->rotation();
    cameraMove = glm::vec3(0.0f);

    if (Node* gas = car->find("Gas")) {
        nitroEffect = gas->find("Nos/NosParticle");
        stopNitroEffect = gas->find("ExhaustFire");
        speedObjEffect = gas->find("Nos/LenLight");
    }

    if (Node* fx = engine::Prefabs::instantiate("Effects/CarEffect")) {
        fx->setParent(car, false);
        fx->setLocalPosition(meshes ? meshes->localPosition() : glm::vec3(0.0f));
        fx->setLocalEulerAngles(glm::vec3(0.0f));
        fx->setLocalScale(glm::vec3(1.0f));
        carEffects = fx;
        if (Node* gold = fx->find("Gold")) {
            goldEffect = gold->getComponent<engine::ParticleSystem>();
            // Hidden until restartEffect switches it on for a pickup.
            gold->setActive(false);
        }
        if (Node* item = fx->find("Item")) {
            toolEffect = item->getComponent<engine::ParticleSystem>();
            item->setActive(false);
        }
    }

    checkCarMaterial(meshes);
    // Templates may use either spelling of this node; checkCarMaterial ignores the null that the
    // absent one gives.
    checkCarMaterial(car->find("Whells"));
    checkCarMaterial(car->find("Wheels"));
    SetCarUnHiding();
}

void Game::checkCarMaterial(Node* obj) {
    if (!obj) return;
    if (auto* r = obj->getComponent<engine::MeshRenderer>()) {
        if (!r->materials.empty() && r->materials.front()) {
            engine::MaterialPtr& m = r->materials.front();
            // The renderer's own instance: a material shared with other renderers is copied first.
            if (m.use_count() > 1) m = std::make_shared<engine::Material>(*m);
            // The tint the car is given while invincible is held from now on (reading as it did
            // before, white until then), so the first invincibility of a race adds no property.
            m->setColor("_TintColor", m->getColor("_TintColor"));
            // Material and shader are pushed together, since SetCarUnHiding pairs them by index;
            // adding to one list alone would give later parts the wrong shader.
            mycarAllMaterials.push_back(m);
            mycarOriginShaders.push_back(m->shader());
        }
    }
    for (size_t i = obj->childCount(); i-- > 0;) checkCarMaterial(obj->child(i));
}

void Game::SetCarHiding() {
    for (size_t i = mycarAllMaterials.size(); i-- > 0;) {
        engine::Material* m = mycarAllMaterials[i].get();
        if (!m) continue;
        // The blending shader makes the tint's alpha of 0.2 count, so the car shows as one fifth
        // opaque while it is invincible.
        m->setShader(alphaColor_shader);
        m->setColor("_TintColor", glm::vec4(1.0f, 1.0f, 1.0f, 0.2f));
    }
}

void Game::SetCarUnHiding() {
    for (size_t i = mycarAllMaterials.size(); i-- > 0;) {
        engine::Material* m = mycarAllMaterials[i].get();
        if (!m || i >= mycarOriginShaders.size()) continue;
        m->setShader(mycarOriginShaders[i]);
    }
}

void Game::ShowCarGas(bool state) {
    setNodeActive(nitroEffect, state);
    setNodeActive(stopNitroEffect, !state);
    setNodeActive(speedObjEffect, state);
}

void Game::ShowMyCar() {
    if (baseCarSpeed.z > _moveSpeed.z) _moveSpeed.z += 10.0f;
    if (Node* car = mycarTrans.get())
        car->setPosition(car->position() + _moveSpeed * engine::Time::deltaTime() * SPEED_DOWN_RATE * 1.5f);
    camMoveForwardSelf();
    if (GameScene* s = scene.get()) s->UpdateGround();
}

// ---- Speed -------------------------------------------------------------------------------------

void Game::updateSpeedUpState(bool speedUp) {
    if (speedUp) {
        if (_curState == ST_OVER || _curState == ST_AFTER_COLLIDE || _curState == ST_COUNTDOWN ||
            _curState == ST_DEMO)
            return;
        // A speed pad must get through even when the player is already boosting, because it also
        // switches on the light that the player's own boost leaves off.
        if (_curSpeedState == SPEED_STATE::SPEED_UP && !forceSpeed) return;
        setCurSpeedState(SPEED_STATE::SPEED_UP);
        ShowCarGas(true);
        if (!forceSpeed) setNodeActive(speedObjEffect, false);
    } else {
        // While a pad's boost lasts, letting go of the nitro has no effect; endSpeedPad clears
        // forceSpeed before it calls here.
        if (forceSpeed) return;
        setCurSpeedState(SPEED_STATE::SLOW_DOWN);
        ShowCarGas(false);
    }
}

void Game::speedStep() {
    const float b = baseCarSpeed.z;
    const float a = moveAcc().z;
    const float dt = engine::Time::deltaTime();
    const float v = _moveSpeed.z;
    const glm::vec3 cur = _moveSpeed;
    switch (_curSpeedState) {
        case SPEED_STATE::NORMAL:
            // Closes in at three times the acceleration but never steps past the cruising speed:
            // a step of 3a·dt from just outside the snap band of ±a·dt would land beyond the band
            // on the other side and swing back every frame.
            if (v < b - a * dt)
                setMoveSpeed(glm::vec3(cur.x, cur.y, std::min(v + 3.0f * a * dt, b)));
            else if (v > b + a * dt)
                setMoveSpeed(glm::vec3(cur.x, cur.y, std::max(v - 3.0f * a * dt, b)));
            else
                setMoveSpeed(baseCarSpeed);
            break;
        case SPEED_STATE::SPEED_UP:
            // The last step may aim past the limit; setMoveSpeed cuts it to maxSpeed, and from
            // then on this branch holds it there.
            if (v >= maxSpeed)
                _moveSpeed.z = maxSpeed;
            else
                setMoveSpeed(glm::vec3(cur.x, cur.y, v + a * dt));
            break;
        case SPEED_STATE::SLOW_DOWN:
            // The speed may dip below the base for one step and is then set to it exactly. With a
            // base of 70 and steps of 0.8, it goes from 70.5 to 69.7 and then to 70, where NORMAL
            // takes over.
            if (v < b) {
                setMoveSpeed(baseCarSpeed);
                setCurSpeedState(SPEED_STATE::NORMAL);
            } else {
                setMoveSpeed(glm::vec3(cur.x, cur.y, v - 2.0f * a * dt));
            }
            break;
        case SPEED_STATE::BRAKE:
            break;
    }
}

void Game::UpdateCarSpeed() {
    const GameUI* hud = ui.get();
    const int s = (hud ? hud->time() : 0) / 1000;
    const int step = static_cast<int>(Global::SPEED_UP_DELAY_TIME);
    const int n = s / step;
    // With a step of 20 the raises fall on seconds 20, 40 and so on, SPEED_UP_NUM of them at most;
    // n == 0 keeps second 0 from counting as a multiple.
    if (n == 0 || s % step != 0 || n > Global::SPEED_UP_NUM) {
        isUpdateCarSpeed = false;
        return;
    }
    // The condition above holds for a whole second of frames, so the flag limits the raise to the
    // first of them. Base and maximum rise by the same amount, which keeps the boost's margin.
    if (!isUpdateCarSpeed) {
        baseCarSpeed.z += Global::SPEED_UP_ADD;
        maxSpeed += Global::SPEED_UP_ADD;
        if (GameUI* h = ui.get()) h->ShowSpeedUpSprite(true);
        isUpdateCarSpeed = true;
    }
}

void Game::generateSpeedItem() {
    Node* car = mycarTrans.get();
    if (!car) return;
    Node* pad = getObj(Global::SPEED_ITEM_NAME);
    if (!pad) return;
    const glm::vec3 c = car->position();
    // Placed in the car's present line, 300 to 600 units ahead, at the height the pad already has.
    pad->setPosition(glm::vec3(c.x, pad->position().y, c.z + static_cast<float>(engine::Random::range(300, 600))));
    pad->setActive(true);
    SpeedItem* item = pad->getComponent<SpeedItem>();
    if (!item) {
        engine::Log::error("Game: the speed pad has no SpeedItem component");
        recycleObj(pad);
        return;
    }
    speedItems.push_back(item);
}

void Game::handleSpeedItems() {
    // A new pad is made just when the list is empty, so its place is chosen from where the car is
    // after the last one was hit or passed.
    if (speedItems.empty()) {
        generateSpeedItem();
        return;
    }
    Node* car = mycarTrans.get();
    const engine::Collider* hitBox = mycarCollider.get();
    // Walked from the back, so that erasing an entry does not shift those still to be visited.
    for (size_t i = speedItems.size(); i-- > 0;) {
        SpeedItem* pad = speedItems[i].get();
        Node* padNode = pad ? pad->getTrans() : nullptr;
        if (!padNode) {
            speedItems.erase(speedItems.begin() + static_cast<long>(i));
            continue;
        }
        if (hitBox && pad->hitTest(hitBox->bounds())) {
            speedItems.erase(speedItems.begin() + static_cast<long>(i));
            // Must be set before the call below, which would otherwise return at once for a car
            // that is already boosting.
            forceSpeed = true;
            updateSpeedUpState(true);
            // A push of 20 on top of the boost's acceleration; setMoveSpeed still keeps the result
            // within maxSpeed.
            setMoveSpeed(_moveSpeed + glm::vec3(0.0f, 0.0f, 20.0f));
            // A small capture keeps the deferred call free of a further allocation. A pad whose
            // scene has been left ends nothing.
            engine::Ref<Node> padRef(padNode);
            DelayInvoke::delayDo([padRef] {
                if (!padRef) return;
                if (Game* g = Game::Instance()) g->endSpeedPad(padRef);
            }, 2.0f);
            break;
        }
        // A pad missed by more than 50 units goes back to the pool, which empties the list and
        // lets the next one be made.
        if (car && car->position().z - padNode->position().z > 50.0f) {
            speedItems.erase(speedItems.begin() + static_cast<long>(i));
            recycleObj(padNode);
        }
    }
}

// The order counts: with forceSpeed still set, the call that ends the boost would return without
// doing anything. If the player holds the nitro button, the boost then goes on as an ordinary one.
void Game::endSpeedPad(engine::Ref<Node> pad) {
    recycleObj(pad.get());
    forceSpeed = false;
    updateSpeedUpState(false);
    if (GameUI::speedUpPressBtn) updateSpeedUpState(true);
}

// ---- Steering ----------------------------------------------------------------------------------

void Game::UpdateMyCarByGravitySense() {
    if (Global::m_gamePause) return;
    Node* car = mycarTrans.get();
    if (car) {
        const float dt = engine::Time::deltaTime();
        const float x = engine::Input::tiltX() * dt * 40.0f;
        float a = 0.0f;
        if (std::fabs(x) >= 0.01f) {
            // The dead zone is subtracted, not just skipped, so the turn grows from zero: a shift
            // of 0.11 leaves 0.10 and gives 6 degrees. Below 0.01 the car still moves sideways,
            // but it does not turn.
            a = x > 0.0f ? std::max(x - 0.01f, 0.0f) : std::min(x + 0.01f, 0.0f);
            a = MathUtil::clamp(a * 60.0f, -Global::MAX_CAR_TURN_ANGLE, Global::MAX_CAR_TURN_ANGLE);
        }
        // The angle is split into a slight pitch, the main yaw and some roll: 6 degrees become
        // 0.6, 6.6 and 1.8.
        targetRotation = engine::eulerToQuat(glm::vec3(0.1f * a, 1.1f * a, 0.3f * a));
        car->setRotation(MathUtil::slerp(car->rotation(), targetRotation, dt * 10.0f));
        glm::vec3 p = car->position();
        p.x += x;
        // Past the edge the car is put back on it, on the side it left: with a half width of 5, an
        // x of -5.3 becomes -5.
        if (std::fabs(p.x) > Global::ROAD_HALF_SIZE) p.x = Global::ROAD_HALF_SIZE * MathUtil::sign(p.x);
        car->setPosition(p);
    }
    // Stands outside the car check, so the speed goes on changing even when no car is loaded.
    speedStep();
}

// ---- Camera ------------------------------------------------------------------------------------

void Game::camFollow(float distance, float fov) {
    Node* cam = cameraTrans.get();
    Node* car = mycarTrans.get();
    if (!cam || !car) return;
    const float dt = engine::Time::deltaTime();
    // The distance is kept between frames and eased, so a change between normal and nitro
    // following draws the camera back or in gradually.
    curCamDis = MathUtil::lerp(curCamDis, distance, dt * cameraSet.followSpeed);
    const glm::vec3 camPos = cam->position();
    cameraMove = car->position();
    // Sideways the camera eases from its own last x, towards the car or, without followX, towards
    // the middle of the road at 0. Along z it keeps curCamDis exactly.
    if (cameraSet.followX)
        cameraMove.x = MathUtil::lerp(camPos.x, cameraMove.x, dt * 50.0f);
    else
        cameraMove.x = MathUtil::lerp(camPos.x, 0.0f, dt * cameraSet.followSpeed);
    cameraMove.y += cameraSet.height;
    cameraMove.z -= curCamDis;
    cam->setPosition(cameraMove);
    cam->setEulerAngles(cameraSet.angle);
    if (engine::Camera* c = mainCam.get()) c->fieldOfView = MathUtil::lerp(c->fieldOfView, fov, dt);
}

void Game::camNormalFollow() { camFollow(cameraSet.normalDistance, cameraSet.normalFOV); }

void Game::camNitroFollow() { camFollow(cameraSet.nitroDistance, cameraSet.nitroFOV); }

// Moves the camera at the speed figure itself, not tied to the car's z, which is what lets the car
// draw ahead in ShowMyCar and the camera catch up in stepReset.
void Game::camMoveForwardSelf() {
    Node* cam = cameraTrans.get();
    if (!cam) return;
    const float dt = engine::Time::deltaTime();
    cameraMove = cam->position();
    cameraMove.x = MathUtil::lerp(cameraMove.x, 0.0f, dt * cameraSet.followSpeed);
    if (const Node* car = mycarTrans.get()) cameraMove.y = car->position().y + cameraSet.height;
    // This is the car's rate without the factor of 1.5 from ShowMyCar, so the gap there grows by
    // half the speed.
    cameraMove.z += _moveSpeed.z * dt * SPEED_DOWN_RATE;
    cam->setPosition(cameraMove);
    cam->setEulerAngles(cameraSet.angle);
    if (engine::Camera* c = mainCam.get())
        c->fieldOfView = MathUtil::lerp(c->fieldOfView, cameraSet.normalFOV, dt * cameraSet.followSpeed);
}

void Game::ReviseCameraX(const glm::vec3& pos) {
    // Moves at most 0.06 per call and lands exactly when closer than that: from 0.2 towards 0.05
    // the values are 0.14, 0.08 and 0.05.
    const float d = cameraMove.x - pos.x;
    if (d > 0.06f)
        cameraMove.x -= 0.06f;
    else if (d < -0.06f)
        cameraMove.x += 0.06f;
    else
        cameraMove.x = pos.x;
}

// ---- Collisions, pickups, score ----------------------------------------------------------------

void Game::UpdateDetectCollisionWithCars() {
    // An invincible car is not tested at all, so it passes through traffic without a crash.
    if (Global::isShowGod) return;
    engine::Collider* hitBox = mycarCollider.get();
    if (hitBox && Car::HitTestWithActiveCars(hitBox)) setState(ST_AFTER_COLLIDE);
}

void Game::DetectCollisionWithItems() {
    GameScene* s = scene.get();
    Node* car = mycarTrans.get();
    if (!s || !car || s->list_items.empty()) return;
    if (Global::isShowMagnet) {
        const glm::vec3 p = car->position();
        s->GetItem(Global::ITEM_COIN, coinBuffer);
        for (Item* coin : coinBuffer) {
            // A coin already on its way is left alone; otherwise its move would be started anew on
            // each frame.
            if (!coin || coin->isMoving()) continue;
            const Node* n = coin->transform.get();
            if (n && glm::distance(n->position(), p) < Global::COIN_MOVE_DISTANCE) coin->MoveTo(car);
        }
    }
    const engine::Collider* hitBox = mycarCollider.get();
    const engine::Bounds hitBounds = hitBox ? hitBox->bounds() : engine::Bounds();  // the car does not move in this pass
    const Node* cam = cameraTrans.get();
    const float outZ = cam ? cam->position().z - 30.0f : -FLT_MAX;
    auto& items = s->list_items;
    for (size_t i = items.size(); i-- > 0;) {
        Item* item = items[i];
        if (!item || !item->transform) {
            items.erase(items.begin() + static_cast<long>(i));
            continue;
        }
        if (hitBox && item->HitTest(hitBounds)) {
            actOnItem(item);
            send(Notifications::PLAY_SOUND, Global::AU_GAME::coins);
            // One pickup per frame: actOnItem has removed an entry from this same list, so the
            // walk ends here and other items wait for the next frame.
            return;
        }
        // Items left 30 units behind the camera are disposed of before their entry goes, as the
        // list is how this pass reaches them. Without a camera none qualifies.
        if (item->GetZ() <= outZ) {
            item->Dispose();
            items.erase(items.begin() + static_cast<long>(i));
        }
    }
}

void Game::actOnItem(Item* item) {
    GameScene* s = scene.get();
    // Looks the item up by pointer, so it needs no index from the caller and does no harm if the
    // entry is already gone.
    auto removeItem = [s, item] {
        item->Dispose();
        if (!s) return;
        auto& items = s->list_items;
        for (size_t i = items.size(); i-- > 0;)
            if (items[i] == item) {
                items.erase(items.begin() + static_cast<long>(i));
                break;
            }
    };
    GameUI* hud = ui.get();
    switch (item->Type) {
        case Global::ITEM_COIN:
            // GetCoin disposes of the coin and takes it off the list itself, which is why
            // removeItem is not called in this case.
            GetCoin(item, false);
            restartEffect(goldEffect.get());
            break;
        case Global::ITEM_MAGNET:
            // Restarts the count in stepRun, so a second magnet picked up while one is active
            // extends it from now.
            last_magnetic_time = engine::Time::time();
            if (hud) hud->ShowManget();
            restartEffect(toolEffect.get());
            removeItem();
            break;
        case Global::ITEM_GOD:
            last_god_time = engine::Time::time();
            SetCarHiding();
            if (hud) hud->ShowGod();
            restartEffect(toolEffect.get());
            removeItem();
            break;
        case Global::ITEM_LIFE:
            setCarLife(carLife() + 1);
            removeItem();
            break;
        default:
            removeItem();
            break;
    }
}

void Game::restartEffect(engine::ParticleSystem* effect) {
    if (!effect) return;
    // The timer of an earlier pickup would otherwise hide the node in the middle of the new burst.
    engine::Tweens::cancel(effect);
    effect->setTime(0.0f);
    effect->play();
    if (Node* n = effect->node()) n->setActive(true);
    engine::Ref<engine::ParticleSystem> ref(effect);
    engine::Tweens::timer(effect, 0.5f).setOnComplete([ref] {
        if (engine::ParticleSystem* e = ref.get())
            if (Node* n = e->node()) n->setActive(false);
    });
}

void Game::GetCoin(Item* item, bool /*destroyFlag*/) {
    if (!item) return;
    if (GameUI* hud = GameUI::Instance()) hud->setGold(hud->gold() + Global::COIN);
    // The HUD's figure and the stored balance are raised separately. This changes the settings
    // store alone; SaveGoldOnTheWay or another save writes it to disk.
    LocalDB::setGold(LocalDB::gold() + Global::COIN);
    ++coinCount;
    if (Node* n = item->transform.get()) {
        // The race controller sits on the main camera's node.
        Game* g = _instance.get();
        Node* camNode = g ? g->cameraTrans.get() : nullptr;
        if (!camNode)
            if (engine::Camera* cam = engine::Camera::main()) camNode = cam->node();
        if (camNode) n->setParent(camNode, true);
    }
    item->Dispose();
    if (GameScene* s = GameScene::Instance()) {
        auto& items = s->list_items;
        for (size_t i = items.size(); i-- > 0;)
            if (items[i] == item) {
                items.erase(items.begin() + static_cast<long>(i));
                break;
            }
    }
}

void Game::UpdateScore() {
    const float step = engine::Time::deltaTime() * _moveSpeed.z * SPEED_DOWN_RATE;
    Global::m_distance += step;
    // The limit on traffic grows with the distance driven, from the minimum up to
    // MAX_NPCCAR_ON_SCENE. The cast drops the fraction, so it rises by whole cars.
    Global::maxNpcCarNum =
        std::min(static_cast<int>(Global::m_distance * Global::ADD_NPC_CAR_MAX_NUM_DIS) + Global::MIN_NPCCAR_ON_SCENE,
                 Global::MAX_NPCCAR_ON_SCENE);
    Global::m_score += step * static_cast<float>(Global::m_scoreMultiFactor);
    if (GameUI* hud = ui.get()) hud->setScore(static_cast<int>(Global::m_score));
}

glm::vec3 Game::GetPhyWorldPoint() const {
    const engine::Camera* cam = mainCam.get();
    if (!cam) return glm::vec3(0.0f);
    const glm::vec2 p = engine::Input::pointerPosition();
    glm::vec3 origin, dir;
    // The pointer's y counts from the opposite edge to the one the ray expects: on a screen 720
    // high, 100 becomes 620.
    cam->screenPointToRay(glm::vec2(p.x, static_cast<float>(engine::Screen::height()) - p.y), origin, dir);
    engine::RaycastHit hit;
    if (engine::Physics::raycast(origin, dir, 10000.0f, hit)) return hit.point;
    return glm::vec3(0.0f);
}

bool Game::IsPointInBounds(const engine::Bounds& bounds, const glm::vec3& point) {
    const glm::vec3 mn = bounds.min(), mx = bounds.max();
    // Height is ignored, so this asks whether the point lies above or below the box as seen from
    // above; points on an edge count as inside.
    return point.x >= mn.x && point.x <= mx.x && point.z >= mn.z && point.z <= mx.z;
}

glm::vec3 Game::GetScreenPoint(const glm::vec3& worldPoint) const {
    const engine::Camera* cam = mainCam.get();
    return cam ? cam->worldToScreenPoint(worldPoint) : glm::vec3(0.0f);
}

// ---- Name-keyed node pool ----------------------------------------------------------------------

Node* Game::getObj(const std::string& objName) {
    auto it = objPool.find(objName);
    if (it != objPool.end()) {
        auto& list = it->second;
        // References to nodes destroyed while pooled are dropped on the way. A node from the pool
        // is still inactive, so the caller has to place it and switch it on.
        while (!list.empty()) {
            Node* n = list.back().get();
            list.pop_back();
            if (n) return n;
        }
    }
    // Remembers names already found to exist, so the prefab lookup is made once for each. A
    // missing name is not remembered and is reported on each request.
    if (objTemplatePool.find(objName) == objTemplatePool.end()) {
        if (!engine::Prefabs::has(objName)) {
            engine::Log::error("The gameObject " + objName +
                               " doesn't exist in the Resource fold, please check the resource.");
            return nullptr;
        }
        objTemplatePool[objName] = true;
    }
    Node* n = engine::Prefabs::instantiate(objName);
    // Filed back under its own name, so the instance is named as requested.
    if (n) n->setName(objName);
    return n;
}

void Game::recycleObj(Node* objTrans) {
    if (!objTrans) return;
    // Filed under the node's present name; a node renamed after getObj would land in another list
    // and not be found again.
    auto& list = objPool[objTrans->name()];
    for (const auto& r : list)
        if (r.get() == objTrans) return;
    // Reached just when the node is not in the list yet. A second entry would let getObj hand the
    // same node to two users.
    list.emplace_back(objTrans);
    objTrans->setActive(false);
}

}  // namespace game
