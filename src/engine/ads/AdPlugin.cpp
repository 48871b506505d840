/*
 * Carries ad events from the thread that reports them to the handlers on the main thread. A
 * plugin's emit stamps each event with the plugin's id, and Ads::post appends it to a queue
 * guarded by a mutex. In each frame AdsSystem::input ticks the plugin first and delivers
 * afterwards, so what a timer emits during the tick is handed over in that same frame. The lock
 * covers the queue alone: the plugin pointer, the handlers and the delivery buffer are used
 * without it and belong to the main thread.
 */
#include "engine/ads/AdPlugin.h"
#include "engine/ads/SimulatedAdPlugin.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include <atomic>
#include <exception>
#include <mutex>
#include <vector>

namespace engine {

namespace {

// Ids count up and are not handed out again, so a late event of a replaced plugin cannot match its
// successor.
std::atomic<uint64_t> g_nextPluginId{1};

struct QueuedEvent {
    uint64_t pluginId;
    AdKind kind;
    std::string name;
    std::string message;
};

// Delivers the plugin's events in the input phase of every frame.
class AdsSystem : public EngineSystem {
public:
    void input() override;
    double lastRealTime = -1.0;
};

// Never destroyed: pools and persistent objects torn down at exit may still reach it.
struct AdsState {
    std::unique_ptr<AdPlugin> plugin;
    std::mutex queueMutex;
    std::vector<QueuedEvent> queue;
    std::vector<QueuedEvent> delivering;  // reused between frames
    AdsSystem system;
    bool installed = false;
};

AdsState& state() {
    static AdsState* s = new AdsState();
    return *s;
}

const char* kindName(AdKind kind) {
    switch (kind) {
        case AdKind::Banner: return "banner";
        case AdKind::Interstitial: return "interstitial";
        case AdKind::RewardedVideo: return "rewarded video";
    }
    return "?";
}

void AdsSystem::input() {
    AdsState& s = state();
    const double now = Time::realtimeSinceStartupD();
    if (now < lastRealTime) {
        // The clocks started again (an engine reset): what the old run left pending is dropped.
        {
            std::lock_guard<std::mutex> lock(s.queueMutex);
            s.queue.clear();
        }
        if (s.plugin) s.plugin->clockReset();
    }
    lastRealTime = now;
    if (s.plugin) s.plugin->tick(now);
    Ads::deliverPending();
}

}  // namespace

AdPlugin::AdPlugin() : m_id(g_nextPluginId++) {}

void AdPlugin::setEventHandler(AdKind kind, EventHandler handler) {
    m_handlers[static_cast<size_t>(kind)] = std::move(handler);
}

void AdPlugin::emit(AdKind kind, std::string eventName, std::string message) {
    Ads::post(m_id, kind, std::move(eventName), std::move(message));
}

AdPlugin* Ads::plugin() {
    AdsState& s = state();
    if (!s.installed) {
        s.installed = true;
        // setPlugin and reset also come through here, so the flag keeps the system from being
        // added to the frame loop twice.
        Engine::addSystem(&s.system);
    }
    if (!s.plugin) s.plugin = std::make_unique<SimulatedAdPlugin>();
    return s.plugin.get();
}

void Ads::setPlugin(std::unique_ptr<AdPlugin> plugin) {
    AdsState& s = state();
    // The old plugin is destroyed before the queue is cleared, so events it posts on its way out
    // are dropped too.
    s.plugin = std::move(plugin);
    {
        std::lock_guard<std::mutex> lock(s.queueMutex);
        s.queue.clear();
    }
    Ads::plugin();
}

SimulatedAdPlugin* Ads::simulated() { return dynamic_cast<SimulatedAdPlugin*>(plugin()); }

void Ads::post(uint64_t pluginId, AdKind kind, std::string eventName, std::string message) {
    AdsState& s = state();
    std::lock_guard<std::mutex> lock(s.queueMutex);
    s.queue.push_back({pluginId, kind, std::move(eventName), std::move(message)});
}

void Ads::deliverPending() {
    AdsState& s = state();
    {
        std::lock_guard<std::mutex> lock(s.queueMutex);
        if (s.queue.empty()) return;
        // The lock is held only for the swap: handlers run without it, since one that emits would
        // otherwise lock the same mutex again.
        s.delivering.swap(s.queue);
    }
    // Events reported while these are handled wait for the next frame.
    std::vector<QueuedEvent> batch;
    batch.swap(s.delivering);
    for (QueuedEvent& e : batch) {
        // Looked up anew for each event, because a handler may replace the plugin; the rest of the
        // batch then fails the id check.
        AdPlugin* p = s.plugin.get();
        if (!p || p->id() != e.pluginId) continue;  // from a plugin that was replaced
        const AdPlugin::EventHandler& handler = p->eventHandler(e.kind);
        if (!handler) continue;
        try {
            AdPlugin::EventHandler h = handler;  // the handler may replace itself
            h(e.name, e.message);
        } catch (const std::exception& ex) {
            Log::error(std::string("ads: the ") + kindName(e.kind) + " handler of " + e.name + " threw: " + ex.what());
        } catch (...) {
            Log::error(std::string("ads: the ") + kindName(e.kind) + " handler of " + e.name + " threw");
        }
    }
    batch.clear();
    s.delivering.swap(batch);  // keep the buffer for the next frame
}

size_t Ads::pendingCount() {
    AdsState& s = state();
    std::lock_guard<std::mutex> lock(s.queueMutex);
    return s.queue.size();
}

void Ads::reset() {
    AdsState& s = state();
    {
        std::lock_guard<std::mutex> lock(s.queueMutex);
        s.queue.clear();
    }
    s.plugin = std::make_unique<SimulatedAdPlugin>();
    // Back to the start value, so that a restarted clock is not taken for another reset.
    s.system.lastRealTime = -1.0;
    plugin();
}

}  // namespace engine
