#pragma once
// The one component that talks to the advertising plugin. It reads the three ad unit ids from
// the shipped "StreamingAssets/appconfig.json", starts the plugin with them, keeps an
// interstitial and a rewarded video preloaded, shows and removes the banner, and turns the
// plugin's rewarded-video events into ad events of the SDK wrapper (TolvoSdkListener).
// TolvoSdk is its only caller. Its state is class-wide, and so are most of its operations; the
// component (on a node of the scene data, kept across scene loads) loads the configuration,
// handles the events and runs the timed steps.
//
// A missing or broken configuration file is logged and leaves ads idle: the plugin is never
// started, and what still reaches it is dropped by it.
#include "engine/ads/AdPlugin.h"
#include "engine/core/Routine.h"
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include <string>
#include <string_view>

namespace game {

class admobdemo : public engine::Component {
public:
    static constexpr const char* CONFIG_FILE = "appconfig.json";  // in the streaming-assets folder
    static constexpr const char* STREAMING_ASSETS = "StreamingAssets";
    static constexpr const char* KEY_BANNER = "admod_bannerid";
    static constexpr const char* KEY_INTERSTITIAL = "admod_Interstitialid";
    static constexpr const char* KEY_VIDEO = "admod_videoid";
    // The advertising network's published test units.
    static inline const std::string DEFAULT_BANNER_ID = "ca-app-pub-3940256099942544/6300978111";
    static inline const std::string DEFAULT_AD_ID = "ca-app-pub-3940256099942544/1033173712";
    static inline const std::string DEFAULT_VIDEO_ID = "ca-app-pub-3940256099942544/5224354917";
    static constexpr float RELOAD_DELAY = 1.5f;       // game seconds before a video is loaded again
    static constexpr float REWARD_DELAY = 0.1f;       // real seconds from the reward to its event
    static constexpr float INTERSTITIAL_COOLDOWN = 8.0f;  // game seconds between pause interstitials

    static inline std::string Banner_ID = DEFAULT_BANNER_ID;
    static inline std::string AD_ID = DEFAULT_AD_ID;
    static inline std::string Video_ID = DEFAULT_VIDEO_ID;
    static inline bool showad = true;        // banner, interstitial and video preloading allowed
    static inline engine::Ref<admobdemo> Instance;  // the first bridge that woke
    static inline bool prLoadVIS = false;    // the last video load was a background preload
    static inline bool canshowad = false;    // an interstitial may be shown on pause and resume
    static inline bool closeViedo = false;   // a video started and its close is not handled yet
    static inline bool startc = false;       // a delayed video reload is pending
    static inline float startTime = 0.0f;    // game time the pending reload was scheduled at

    // The plugin handle (the engine's installed plugin).
    static engine::AdPlugin* mainad() { return engine::Ads::plugin(); }

    // Used by TolvoSdk.
    static void showbanner();
    static void hidebanner();
    static void showInterstitial();
    static void showRewardVideo();
    static bool HasReward();

    // Loads the configuration file and, when it holds the three ids, starts the plugin.
    void InitALLData();
    struct AdIds {
        std::string banner, interstitial, video;
    };
    // Reads the three ids from the configuration's text, in the order banner, interstitial,
    // video, each into `out` as it is found (a value that is not a text as its JSON text):
    // false, with what is wrong in `error` ("is not a JSON object", "has no ..."), when it is
    // not an object or stops at a missing id.
    static bool ParseConfig(std::string_view text, AdIds& out, std::string& error);
    void StartAD();
    static void LoadAD();
    static void loadads();
    static void loasvis();
    static void showbannerABS();
    static void Jisuan();
    static void rewardrevie();
    // Restarts the interstitial cooldown: canshowad false now, true after the cooldown.
    void sSTAR();

    // The plugin's rewarded-video events, and its interstitial events (the next interstitial is
    // preloaded when one closes). Banner events are not looked at.
    void onRewardedVideoEvent(const std::string& eventName, const std::string& message);
    static void onInterstitialEvent(const std::string& eventName, const std::string& message);
    // The application was paused or resumed: an interstitial, if one may be shown now.
    void OnApplicationPause(bool paused);

    // Where the configuration file is looked for.
    static std::string configPath();
    // Every class-wide value back to its start (tests).
    static void ResetClassState();

    void awake() override;
    void update() override;

private:
    static engine::Routine rewardAfterDelay();
    engine::Routine cooldown(int generation);
    static inline int s_cooldownGeneration = 0;
};

}  // namespace game
