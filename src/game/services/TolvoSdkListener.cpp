#include "game/services/TolvoSdkListener.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"
#include "game/world/Global.h"
#include <algorithm>

namespace game {

// ---- The multicast event ------------------------------------------------------------------------

void TolvoSdkListener::AdEvent::add(AdEventHandler handler) {
    if (handler) m_handlers.push_back(handler);
}

void TolvoSdkListener::AdEvent::remove(AdEventHandler handler) {
    auto it = std::find(m_handlers.rbegin(), m_handlers.rend(), handler);
    if (it != m_handlers.rend()) m_handlers.erase(std::next(it).base());
}

int TolvoSdkListener::AdEvent::count(AdEventHandler handler) const {
    return static_cast<int>(std::count(m_handlers.begin(), m_handlers.end(), handler));
}

void TolvoSdkListener::AdEvent::invoke(TolvoSdk::AdEventType type, int rewardId, const std::string& tag) const {
    // A subscriber may unsubscribe itself (the reward flow does): call the ones present now.
    const std::vector<AdEventHandler> now = m_handlers;
    for (AdEventHandler h : now) h(type, rewardId, tag);
}

// ---- The listener ---------------------------------------------------------------------------------

TolvoSdkListener* TolvoSdkListener::Instance() {
    if (TolvoSdkListener* l = s_instance.get()) return l;
    if (TolvoSdkListener* found = engine::findObjectOfType<TolvoSdkListener>(true)) {
        s_instance = found;
        return found;
    }
    engine::Node* node = engine::Node::create("TolvoSdkListener");
    engine::SceneManager::dontDestroyOnLoad(node);
    TolvoSdkListener* l = node->addComponent<TolvoSdkListener>();
    s_instance = l;
    return l;
}

void TolvoSdkListener::ExeOnEvent(TolvoSdk::AdEventType curType) {
    if (OnAdEvent.empty()) return;
    OnAdEvent.invoke(curType, TolvoSdk::Instance()->RewardCurID, "");
}

void TolvoSdkListener::awake() { TolvoSdk::Instance(); }

void TolvoSdkListener::OnApplicationPause(bool paused) {
    if (paused && !m_paused) TolvoSdk::Instance();
    m_paused = paused;
}

void TolvoSdkListener::OnApplicationFocus(bool focus) {
    if (focus && !m_focused) TolvoSdk::Instance();
    m_focused = focus;
}

void TolvoSdkListener::OnApplicationQuit() { TolvoSdk::Instance(); }

// ---- Global's reward flows ------------------------------------------------------------------------
// The one subscriber of the ad events: a rewarded video watched to the end runs the success
// action of the latest request, once.

namespace {
// What the success action is given; the screens' actions do not read it.
constexpr int FINISHED_VIDEO_VALUE = 100;

void askReward(std::function<void(int)> successEvent, int rewardId) {
    Global::freeCoinSuccess = std::move(successEvent);
    TolvoSdkListener::OnAdEvent.remove(&Global::watchAdFreeCoinSuccess);
    TolvoSdkListener::OnAdEvent.add(&Global::watchAdFreeCoinSuccess);
    TolvoSdk::Instance()->ShowRewardAd(rewardId);
}
}  // namespace

void Global::getFreeCoin(std::function<void(int)> successEvent) { askReward(std::move(successEvent), 1); }

void Global::getFreeRevive(std::function<void(int)> successEvent) { askReward(std::move(successEvent), 0); }

void Global::watchAdFreeCoinSuccess(TolvoSdk::AdEventType adtype, int /*rewardId*/, const std::string& /*tag*/) {
    if (adtype != TolvoSdk::AdEventType::RewardAdShowFinished || !freeCoinSuccess) return;
    TolvoSdkListener::OnAdEvent.remove(&Global::watchAdFreeCoinSuccess);
    // A copy: the action may ask for the next reward, which replaces the stored one.
    std::function<void(int)> action = freeCoinSuccess;
    action(FINISHED_VIDEO_VALUE);
}

}  // namespace game
