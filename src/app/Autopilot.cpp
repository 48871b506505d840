#include "app/Autopilot.h"
#include "engine/ads/AdPlugin.h"
#include "engine/ads/SimulatedAdPlugin.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/platform/Screen.h"
#include "engine/scene/Node.h"
#include "game/race/Game.h"
#include "game/world/Car.h"
#include "game/world/GameScene.h"
#include "game/world/Global.h"
#include "game/world/Item.h"
#include <algorithm>
#include <cmath>

namespace app {

namespace {
constexpr float kLanes[3] = {-6.5f, 0.0f, 6.5f};
constexpr float kLookAhead = 160.0f;

// A screen of the menu's base layer that is showing.
bool menuScreenShown(const char* name) {
    return engine::Node::findPath(std::string("/UIRoot/Camera/Anchor/MainUI/") + name) != nullptr;
}
}  // namespace

// How good a lane is: the free road ahead in it, with a bonus for coins and power-ups, and a
// cost for the cars that would be crossed on the way there.
float Autopilot::laneScore(float laneX, float carX, float carZ) const {
    float freeAhead = kLookAhead;
    for (game::Car* car : game::Car::activeCars) {
        if (!car || !car->transform) continue;
        const glm::vec3 p = car->transform->position();
        const float dz = p.z - carZ;
        if (dz < -6.0f || dz > kLookAhead) continue;
        // A car blocks this lane if it is in it, or stands between here and there close by.
        const bool inLane = std::fabs(p.x - laneX) < 3.2f;
        const float lo = std::min(carX, laneX) - 2.5f, hi = std::max(carX, laneX) + 2.5f;
        const bool onTheWay = p.x > lo && p.x < hi && dz < 25.0f;
        if (inLane || onTheWay) freeAhead = std::min(freeAhead, std::max(0.0f, dz));
    }
    float bonus = 0;
    if (game::GameScene* scene = game::GameScene::Instance()) {
        for (game::Item* item : scene->list_items) {
            if (!item || !item->transform || !item->transform->activeInHierarchy()) continue;
            const glm::vec3 p = item->transform->position();
            const float dz = p.z - carZ;
            if (dz < 0 || dz > 90.0f || std::fabs(p.x - laneX) > 2.5f) continue;
            if (item->Type == game::Global::ITEM_OBSTACLE) freeAhead = std::min(freeAhead, dz);
            else bonus += item->Type == game::Global::ITEM_COIN ? 4.0f : 25.0f;
        }
    }
    return freeAhead + bonus - std::fabs(laneX - carX) * 0.5f;
}

void Autopilot::drive() {
    game::Game* g = game::Game::Instance();
    engine::Node* car = g ? g->mycarTrans.get() : nullptr;
    if (!car) return;
    const glm::vec3 pos = car->position();
    if (m_laneHoldFrames > 0) --m_laneHoldFrames;
    float best = -1e9f;
    int bestLane = m_targetLane;
    for (int i = 0; i < 3; ++i) {
        float s = laneScore(kLanes[i], pos.x, pos.z);
        if (i == m_targetLane) s += 12.0f;  // keep to a lane unless another is clearly better
        if (s > best) {
            best = s;
            bestLane = i;
        }
    }
    if (bestLane != m_targetLane && m_laneHoldFrames == 0) {
        m_targetLane = bestLane;
        m_laneHoldFrames = 10;
    }
    const float dx = kLanes[m_targetLane] - pos.x;
    engine::Input::setTilt(std::clamp(dx * 0.12f, -0.6f, 0.6f));
    const float ahead = laneScore(kLanes[m_targetLane], pos.x, pos.z);
    m_nitro = ahead >= kLookAhead - 1.0f && std::fabs(dx) < 1.0f;
    engine::Input::setKey(engine::Key::Nitro, m_nitro);
}

void Autopilot::input() {
    // An interstitial is closed as soon as it can be; a rewarded video plays to its end.
    if (engine::SimulatedAdPlugin* ads = engine::Ads::simulated(); ads && ads->fullScreenShowing()) {
        if (ads->controlShown(engine::SimulatedAdPlugin::CLOSE_CONTROL))
            engine::Input::queueControlAction({engine::ControlAction::Kind::Click, engine::SimulatedAdPlugin::CLOSE_CONTROL});
        return;
    }
    game::Game* g = game::Game::Instance();
    if (!g) {
        // In the menu: "play" on the main menu, then "playBtn" on car selection (the chosen car).
        if (m_tapCooldown > 0) {
            --m_tapCooldown;
            return;
        }
        const char* control = menuScreenShown("MainMenu")       ? "play"
                              : menuScreenShown("SelectCarDlg") ? "playBtn"
                                                                : nullptr;
        if (control) {
            engine::Input::queueControlAction({engine::ControlAction::Kind::Click, control});
            m_tapCooldown = 30;
        }
        return;
    }
    const int state = g->state();
    if (state != m_lastState) {
        m_lastState = state;
        m_stateFrames = 0;
    }
    ++m_stateFrames;
    if (m_tapCooldown > 0) --m_tapCooldown;

    const glm::vec2 centre(engine::Screen::width() * 0.5f, engine::Screen::height() * 0.5f);
    switch (state) {
        case game::Game::ST_COUNTDOWN:
        case game::Game::ST_DEMO:
            engine::Input::setTilt(0);
            engine::Input::setKey(engine::Key::Nitro, false);
            if (m_tapCooldown == 0 && m_stateFrames > 10) {  // tap anywhere starts the countdown
                engine::Input::tap(centre);
                m_tapCooldown = 45;
            }
            break;
        case game::Game::ST_OVER:
            engine::Input::setTilt(0);
            engine::Input::setKey(engine::Key::Nitro, false);
            if (m_stateFrames == 45) {
                if (m_after == AfterGameOver::Quit) {
                    engine::Engine::requestQuit();
                } else {
                    ++m_restarts;
                    engine::Input::queueControlAction({engine::ControlAction::Kind::Click, "Restart"});
                }
            }
            if (m_stateFrames > 45 && m_stateFrames % 90 == 0 && m_after == AfterGameOver::Restart)
                engine::Input::queueControlAction({engine::ControlAction::Kind::Click, "Restart"});
            break;
        default:
            if (game::Global::m_gamePause) {
                if (m_stateFrames % 60 == 30) engine::Input::queueControlAction({engine::ControlAction::Kind::Click, "Continue"});
                break;
            }
            drive();
            break;
    }
}

}  // namespace app
