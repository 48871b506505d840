#pragma once
// Where ad events reach the game: the ad bridge raises them through ExeOnEvent, and the listener
// hands them to every subscriber of OnAdEvent as (type, reward id of the last rewarded-video
// request, tag). One listener per process, on a persistent node "TolvoSdkListener".
//
//   TolvoSdkListener::OnAdEvent.add(&Global::watchAdFreeCoinSuccess);
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include "game/services/TolvoSdk.h"
#include <string>
#include <vector>

namespace game {

class TolvoSdkListener : public engine::Component {
public:
    using AdEventHandler = void (*)(TolvoSdk::AdEventType type, int rewardId, const std::string& tag);

    // A multicast event: a handler added twice is called twice; remove() takes away one
    // subscription (the latest). A call goes to the subscribers present when it began.
    class AdEvent {
    public:
        void add(AdEventHandler handler);
        void remove(AdEventHandler handler);
        int count(AdEventHandler handler) const;
        bool empty() const { return m_handlers.empty(); }
        void clear() { m_handlers.clear(); }
        void invoke(TolvoSdk::AdEventType type, int rewardId, const std::string& tag) const;

    private:
        std::vector<AdEventHandler> m_handlers;
    };

    static inline AdEvent OnAdEvent;

    // The stored listener if it still exists, else the first one in the loaded scenes, else a
    // new one on a new persistent node "TolvoSdkListener".
    static TolvoSdkListener* Instance();
    // Calls the subscribers with (curType, TolvoSdk::Instance()->RewardCurID, ""); nothing when
    // there are none.
    static void ExeOnEvent(TolvoSdk::AdEventType curType);

    void awake() override;
    // The application's pause, focus and quit: each touches the SDK wrapper (on the change to
    // paused and to focused only).
    void OnApplicationPause(bool paused);
    void OnApplicationFocus(bool focus);
    void OnApplicationQuit();

private:
    static inline engine::Ref<TolvoSdkListener> s_instance;
    bool m_paused = false;
    bool m_focused = true;
};

}  // namespace game
