#pragma once
// The advertising plugin: banner, interstitial and rewarded-video operations, and the plugin's
// events (an event name and a message) for each of the three kinds of ad.
//
// A plugin may report events from any thread; they are queued and handed to the registered
// handlers on the main thread, in the input phase of the frame loop, in the order reported.
// Handlers may call the plugin again; what they cause is delivered in a later frame.
//
//   engine::AdPlugin* ads = engine::Ads::plugin();   // the simulated plugin unless another is set
//   ads->setEventHandler(engine::AdKind::RewardedVideo, [](const std::string& ev, const std::string& msg) {...});
//   ads->initialize(bannerId, interstitialId);
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace engine {

enum class AdKind { Banner = 0, Interstitial = 1, RewardedVideo = 2 };

// The plugin's event names.
namespace AdEvents {
inline constexpr const char* onAdLoaded = "onAdLoaded";
inline constexpr const char* onAdFailedToLoad = "onAdFailedToLoad";
inline constexpr const char* onAdOpened = "onAdOpened";
inline constexpr const char* adViewWillDismissScreen = "adViewWillDismissScreen";
inline constexpr const char* onAdClosed = "onAdClosed";
inline constexpr const char* onAdLeftApplication = "onAdLeftApplication";
inline constexpr const char* onRewardedVideoStarted = "onRewardedVideoStarted";
inline constexpr const char* onRewarded = "onRewarded";
}  // namespace AdEvents

class AdPlugin {
public:
    using EventHandler = std::function<void(const std::string& eventName, const std::string& message)>;
    enum class BannerSize { Standard };  // the network's standard banner (320 x 50 points)
    enum class BannerPosition { TopCenter, BottomCenter };

    AdPlugin();
    virtual ~AdPlugin() = default;
    AdPlugin(const AdPlugin&) = delete;
    AdPlugin& operator=(const AdPlugin&) = delete;

    virtual void initialize(const std::string& bannerId, const std::string& interstitialId) = 0;
    virtual bool initialized() const = 0;

    virtual void showBanner(BannerSize size, BannerPosition position, int marginY) = 0;
    virtual void removeBanner() = 0;

    virtual bool isInterstitialReady() const = 0;
    virtual void loadInterstitial() = 0;
    virtual void showInterstitial() = 0;

    virtual bool isRewardedVideoReady() const = 0;
    virtual void loadRewardedVideo(const std::string& unitId) = 0;
    virtual void showRewardedVideo() = 0;

    // Once per frame on the main thread, before the queued events are delivered (a plugin that
    // runs its own timers on the engine's real clock advances them here).
    virtual void tick(double /*realTime*/) {}
    // The engine's clocks went back (an engine reset): pending work of the old run is dropped.
    virtual void clockReset() {}

    // One handler per kind of ad; a new one replaces the old, none removes it.
    void setEventHandler(AdKind kind, EventHandler handler);
    const EventHandler& eventHandler(AdKind kind) const { return m_handlers[static_cast<size_t>(kind)]; }
    uint64_t id() const { return m_id; }

protected:
    // Any thread: queues the event for delivery on the main thread.
    void emit(AdKind kind, std::string eventName, std::string message = {});

private:
    std::array<EventHandler, 3> m_handlers;
    uint64_t m_id;
};

class SimulatedAdPlugin;

class Ads {
public:
    // The installed plugin: the built-in simulated one unless another was set. The first call
    // puts the event delivery into the frame loop.
    static AdPlugin* plugin();
    // Replaces the plugin (none restores the simulated one). Events still queued from the old
    // plugin are dropped.
    static void setPlugin(std::unique_ptr<AdPlugin> plugin);
    // The installed plugin when it is the simulated one, else none (tests set it up through this).
    static SimulatedAdPlugin* simulated();

    // Any thread: queues an event of the plugin with this id.
    static void post(uint64_t pluginId, AdKind kind, std::string eventName, std::string message);
    // Main thread: hands every queued event to the current plugin's handler of its kind. The
    // frame loop calls it; a handler that throws is logged and the others still run.
    static void deliverPending();
    static size_t pendingCount();

    // A fresh simulated plugin with no handlers and an empty queue (tests).
    static void reset();
};

}  // namespace engine
