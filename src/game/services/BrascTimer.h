#pragma once
// The process-wide timer service: a list of timers on real time, advanced on every physics step
// by one persistent component on a node named after the count of its timers.
//
//   BrascTimer::Start(1.0f, 1, nullptr, [] { checkAgain(); }, true);  // a one-shot, then gone
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include "game/services/TimerObj.h"
#include <functional>
#include <memory>
#include <vector>

namespace game {

class BrascTimer : public engine::Component {
public:
    // Every timer started and not removed, in order of starting.
    static inline std::vector<std::shared_ptr<TimerObj>> timers;
    // The real time read at the beginning of the last step that had timers.
    static inline float curTime = 0;

    // The service component: the stored one if it still exists, else one found in the loaded
    // scenes, else a new persistent node "BrascTimer".
    static BrascTimer* instance();

    static std::shared_ptr<TimerObj> Start(float duration, int loops, std::function<void()> onUpdate,
                                           std::function<void()> onComplete, bool autoDispose);
    // Each of these does nothing when given none.
    static void Pause(std::shared_ptr<TimerObj> obj);
    static void Resume(std::shared_ptr<TimerObj> obj);
    static void Reset(std::shared_ptr<TimerObj> obj);
    // Calls onComplete at once (and disposes when autoDispose); a timer without onComplete is
    // left untouched and keeps running.
    static void ForceComplete(std::shared_ptr<TimerObj> obj);
    static void Destroy(std::shared_ptr<TimerObj> obj);
    // Takes the timer out of the list (nothing when it is not there) and renames the node.
    static void Remove(const TimerObj* obj);
    static void Remove(const std::shared_ptr<TimerObj>& obj) { Remove(obj.get()); }
    // Empties the list; the timers' actions are left as they are.
    static void DestroyAll();

    // "BrascTimer (3 timers)".
    static std::string nodeNameFor(size_t count);

    void fixedUpdate() override;
    void onDestroy() override;

private:
    static void rename();
    static inline engine::Ref<BrascTimer> _instance;
};

} // namespace game
