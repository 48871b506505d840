/*
 * Carries the ad units from the configuration file to the plugin and the plugin's events back to
 * the game. Waking runs the chain: read the ids, attach the event handlers, initialize the plugin,
 * preload. From then on the handlers and the per-frame update share class-wide flags: an event
 * marks a video reload as pending, and update performs it once the delay has passed. A separate
 * flag, reopened by a timed routine, limits the interstitials shown on pause and resume.
 */
#include "game/services/AdBridge.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/platform/Paths.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"
#include "game/services/TolvoSdk.h"
#include "game/services/TolvoSdkListener.h"
#include <nlohmann/json.hpp>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace game {

using engine::AdKind;
using Event = TolvoSdk::AdEventType;

// ---- Requests from the SDK wrapper ---------------------------------------------------------------

void admobdemo::showbanner() {
    if (!showad) return;
    mainad()->showBanner(engine::AdPlugin::BannerSize::Standard, engine::AdPlugin::BannerPosition::BottomCenter, 0);
}

void admobdemo::hidebanner() {
    if (!showad) return;
    mainad()->removeBanner();
}

void admobdemo::showInterstitial() {
    engine::Log::error("show inter");
    if (!showad) return;
    engine::AdPlugin* p = mainad();
    // A call that finds nothing ready only requests a load, so an interstitial appears on a later
    // call at the earliest.
    if (p->isInterstitialReady()) p->showInterstitial();
    else p->loadInterstitial();
}

void admobdemo::showRewardVideo() {
    // Marks the coming load as asked for by the player, so that onRewardedVideoEvent reports its
    // failure instead of ignoring it.
    prLoadVIS = false;
    engine::AdPlugin* p = mainad();
    if (p->isRewardedVideoReady()) p->showRewardedVideo();
    else p->loadRewardedVideo(Video_ID);  // nothing is shown now; the player asks again
}

bool admobdemo::HasReward() { return mainad()->isRewardedVideoReady(); }

// ---- Start-up ----------------------------------------------------------------------------------

void admobdemo::awake() {
    TolvoSdk::Instance()->Init();
    mainad();
    engine::SceneManager::dontDestroyOnLoad(node());
    if (Instance) return;  // a later bridge stays, but starts nothing
    Instance = this;
    InitALLData();
}

std::string admobdemo::configPath() {
    return engine::Paths::assetsDir() + "/" + STREAMING_ASSETS + "/" + CONFIG_FILE;
}

void admobdemo::InitALLData() {
    const std::string path = configPath();
    std::error_code ec;
    std::ifstream in;
    // The regular-file test keeps a directory of this name from being opened, and the error_code
    // form returns false on a file system error instead of throwing.
    if (std::filesystem::is_regular_file(path, ec)) in.open(path, std::ios::binary);
    if (!in.is_open() || !in) {
        engine::Log::error("ads: the ad configuration " + path + " cannot be read; ads stay idle");
        return;
    }
    std::stringstream text;
    text << in.rdbuf();
    // Seeded with the current ids, so those that parsing does not reach keep their values. With
    // only the banner id in the file, Banner_ID changes, the other two stay, and StartAD is not
    // run.
    AdIds ids{Banner_ID, AD_ID, Video_ID};
    std::string error;
    const bool complete = ParseConfig(text.str(), ids, error);
    Banner_ID = ids.banner;
    AD_ID = ids.interstitial;
    Video_ID = ids.video;
    if (!complete) {
        engine::Log::error("ads: the ad configuration " + path + " " + error + "; ads stay idle");
        return;
    }
    StartAD();
}

bool admobdemo::ParseConfig(std::string_view text, AdIds& out, std::string& error) {
    // The false turns exceptions off: malformed text gives a discarded value, which the next test
    // catches.
    const nlohmann::json config = nlohmann::json::parse(text, nullptr, false);
    if (config.is_discarded() || !config.is_object()) {
        error = "is not a JSON object";
        return false;
    }
    const std::pair<const char*, std::string*> ids[] = {
        {KEY_BANNER, &out.banner}, {KEY_INTERSTITIAL, &out.interstitial}, {KEY_VIDEO, &out.video}};
    // The order decides what a partial file leaves in out, since the loop stops at the first
    // missing key. A value such as the number 42 is stored as the text 42.
    for (const auto& [key, id] : ids) {
        auto it = config.find(key);
        if (it == config.end()) {
            error = std::string("has no \"") + key + "\"";
            return false;
        }
        *id = it->is_string() ? it->get<std::string>() : it->dump();
    }
    return true;
}

void admobdemo::StartAD() {
    engine::AdPlugin* p = mainad();
    // The plugin may keep the handler longer than this component lives, so the handler holds a Ref
    // and checks it on each event rather than capturing this.
    engine::Ref<admobdemo> self(this);
    p->setEventHandler(AdKind::RewardedVideo, [self](const std::string& name, const std::string& message) {
        if (admobdemo* bridge = self.get()) bridge->onRewardedVideoEvent(name, message);
        else engine::Log::error("ads: the ad bridge is gone; the rewarded-video event " + name + " is dropped");
    });
    p->setEventHandler(AdKind::Interstitial, &admobdemo::onInterstitialEvent);
    p->setEventHandler(AdKind::Banner, [](const std::string&, const std::string&) {});
    // Comes after the handlers are set, so that events raised during initialization already have a
    // receiver.
    p->initialize(Banner_ID, AD_ID);
    LoadAD();
}

// ---- Preloading ----------------------------------------------------------------------------------

void admobdemo::LoadAD() {
    loadads();
    loasvis();
}

void admobdemo::loadads() {
    if (!showad) return;
    engine::AdPlugin* p = mainad();
    if (!p->isInterstitialReady()) p->loadInterstitial();
}

void admobdemo::loasvis() {
    if (!showad) return;
    // Set even when a video is ready and no load follows; from here on a load failure stays silent
    // until showRewardVideo clears the flag.
    prLoadVIS = true;
    engine::AdPlugin* p = mainad();
    if (!p->isRewardedVideoReady()) p->loadRewardedVideo(Video_ID);
}

void admobdemo::showbannerABS() {
    if (showad) showbanner();
}

void admobdemo::Jisuan() { loasvis(); }

void admobdemo::rewardrevie() { TolvoSdkListener::ExeOnEvent(Event::RewardAdShowFinished); }

// ---- The plugin's events ---------------------------------------------------------------------------

void admobdemo::onInterstitialEvent(const std::string& eventName, const std::string&) {
    if (eventName == engine::AdEvents::onAdClosed) loadads();
}

void admobdemo::onRewardedVideoEvent(const std::string& eventName, const std::string& message) {
    if (message == "1") closeViedo = false;
    if (eventName == engine::AdEvents::onRewardedVideoStarted) {
        closeViedo = true;
        TolvoSdkListener::ExeOnEvent(Event::RewardAdShowStart);
    }
    if (eventName == engine::AdEvents::onAdClosed) {
        // Only the first close after a start schedules a reload; the SDK event below is raised for
        // every close.
        if (closeViedo) {
            startc = true;
            startTime = engine::Time::time();
            closeViedo = false;
        }
        TolvoSdkListener::ExeOnEvent(Event::RewardAdClosed);
    }
    if (eventName == engine::AdEvents::onAdFailedToLoad && !prLoadVIS) {
        // Only a load the player asked for is reported and tried again.
        startc = true;
        // The retry goes through loasvis, which sets prLoadVIS again while showad is on, so a
        // second failure in a row is neither reported nor retried.
        startTime = engine::Time::time();
        TolvoSdkListener::ExeOnEvent(Event::RewardAdLoadFailed);
    }
    if (eventName == engine::AdEvents::onRewarded) startRoutine(rewardAfterDelay());
}

engine::Routine admobdemo::rewardAfterDelay() {
    // Counted in real time, so the reward arrives even while game time is stopped.
    co_await engine::WaitRealSeconds{REWARD_DELAY};
    TolvoSdkListener::ExeOnEvent(Event::RewardAdShowFinished);
}

void admobdemo::update() {
    // A failure at game time 10.0 is retried on the first frame later than 11.5. Another event
    // before then moves startTime and so postpones the reload.
    if (startc && engine::Time::time() - startTime > RELOAD_DELAY) {
        Jisuan();
        startc = false;
        loasvis();
    }
}

// ---- Interstitial on pause and resume ---------------------------------------------------------------

void admobdemo::OnApplicationPause(bool) {
    // Pause and resume both arrive here and are treated alike: whichever comes first uses up the
    // permission, and the other is ignored until the cooldown ends.
    if (!canshowad) return;
    showInterstitial();
    sSTAR();
    canshowad = false;
}

void admobdemo::sSTAR() {
    // Each run gets its own number. If run 1 starts at 0 s and run 2 at 5 s, run 1 wakes at 8 s,
    // sees 2 and changes nothing; run 2 allows interstitials at 13 s.
    startRoutine(cooldown(++s_cooldownGeneration));
}

engine::Routine admobdemo::cooldown(int generation) {
    canshowad = false;
    co_await engine::WaitSeconds{INTERSTITIAL_COOLDOWN};
    if (generation == s_cooldownGeneration) canshowad = true;  // a restart supersedes this one
}

void admobdemo::ResetClassState() {
    Banner_ID = DEFAULT_BANNER_ID;
    AD_ID = DEFAULT_AD_ID;
    Video_ID = DEFAULT_VIDEO_ID;
    showad = true;
    Instance = nullptr;
    prLoadVIS = canshowad = closeViedo = startc = false;
    startTime = 0.0f;
    // Advanced rather than zeroed, so a cooldown still waiting from before the reset no longer
    // matches and cannot set canshowad.
    ++s_cooldownGeneration;
}

}  // namespace game
