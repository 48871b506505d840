#include "game/services/BrascTimer.h"
#include "engine/core/Time.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"
#include <algorithm>
#include <string>

namespace game {

BrascTimer* BrascTimer::instance() {
    if (BrascTimer* t = _instance.get()) return t;
    if (BrascTimer* found = engine::findObjectOfType<BrascTimer>(true)) {
        _instance = found;
        return found;
    }
    engine::Node* node = engine::Node::create("BrascTimer");
    _instance = node->addComponent<BrascTimer>();
    engine::SceneManager::dontDestroyOnLoad(node);
    return _instance.get();
}

std::string BrascTimer::nodeNameFor(size_t count) {
    return "BrascTimer (" + std::to_string(count) + " timers)";
}

void BrascTimer::rename() {
    // Only an existing service is renamed: removing a timer never creates one.
    if (BrascTimer* t = _instance.get())
        if (t->node()) t->node()->setName(nodeNameFor(timers.size()));
}

std::shared_ptr<TimerObj> BrascTimer::Start(float duration, int loops, std::function<void()> onUpdate,
                                            std::function<void()> onComplete, bool autoDispose) {
    BrascTimer* service = instance();
    if (!service->enabled()) service->setEnabled(true);  // a disabled component gets no physics steps
    auto timer = std::make_shared<TimerObj>(duration, loops, std::move(onUpdate), std::move(onComplete), autoDispose);
    timers.push_back(timer);
    rename();
    timer->Start();
    return timer;
}

void BrascTimer::Pause(std::shared_ptr<TimerObj> obj) {
    if (obj) obj->Pause();
}

void BrascTimer::Resume(std::shared_ptr<TimerObj> obj) {
    if (obj) obj->Resume();
}

void BrascTimer::Reset(std::shared_ptr<TimerObj> obj) {
    if (obj) obj->Reset();
}

void BrascTimer::ForceComplete(std::shared_ptr<TimerObj> obj) {
    if (!obj || !obj->onComplete) return;
    obj->callComplete();
    if (obj->autoDispose) obj->Dispose();
}

void BrascTimer::Destroy(std::shared_ptr<TimerObj> obj) {
    if (obj) obj->Dispose();
}

void BrascTimer::Remove(const TimerObj* obj) {
    if (!obj) return;
    auto it = std::find_if(timers.begin(), timers.end(), [obj](const auto& t) { return t.get() == obj; });
    if (it == timers.end()) return;
    // The caller may be the timer itself (Dispose): keep it alive until the erase is done.
    std::shared_ptr<TimerObj> keep = *it;
    timers.erase(it);
    rename();
}

void BrascTimer::DestroyAll() {
    // Moved out first so that a timer whose last owner is the list is destroyed after the list
    // is already empty.
    std::vector<std::shared_ptr<TimerObj>> old;
    old.swap(timers);
    if (BrascTimer* t = _instance.get())
        if (t->node()) t->node()->setName(nodeNameFor(0));
}

void BrascTimer::fixedUpdate() {
    if (timers.empty()) return;
    curTime = engine::Time::realtimeSinceStartup();
    // Backwards with the bound re-checked: callbacks may remove timers (their own or others) or
    // empty the list; timers they start land past the index and wait for the next step.
    for (size_t i = timers.size(); i-- > 0;) {
        if (i >= timers.size()) continue;
        std::shared_ptr<TimerObj> timer = timers[i];  // alive through its own callbacks
        timer->Update(curTime);
    }
}

void BrascTimer::onDestroy() {
    std::vector<std::shared_ptr<TimerObj>> old;
    old.swap(timers);
    if (_instance.get() == this) _instance = nullptr;
}

} // namespace game
