#pragma once
// The built-in advertising plugin: no network and nothing drawn. A banner is a shown flag; a
// load is ready after a short time on the engine's real clock (virtual in headless runs); an
// interstitial stays open for a while, then closes; a rewarded video plays for a while, then
// reports the reward and closes. The outcomes are settings, so tests can have loads come back
// empty or failing and videos closed before their end.
//
// Requests made before initialize() are dropped, as a real network refuses them (one log line
// says so the first time).
//
// Events (kind: name, message):
//   banner shown:        Banner: onAdLoaded
//   load filled:         Interstitial / RewardedVideo: onAdLoaded
//   load not filled:     onAdFailedToLoad, message "3" (no fill) or "0" (internal error)
//   interstitial shown:  Interstitial: onAdOpened ... after interstitialSeconds: onAdClosed
//   video shown:         RewardedVideo: onAdOpened, onRewardedVideoStarted ... after videoSeconds:
//                        onRewarded, onAdClosed (or only onAdClosed, halfway, when skipped)
#include "engine/ads/AdPlugin.h"
#include <functional>
#include <string>
#include <vector>

namespace engine {

class SimulatedAdPlugin : public AdPlugin {
public:
    enum class Outcome { Fill, NoFill, Error };
    struct Settings {
        double loadSeconds = 0.5;          // request to onAdLoaded / onAdFailedToLoad
        double interstitialSeconds = 1.0;  // an interstitial stays open this long
        double videoSeconds = 2.0;         // a rewarded video's length
        Outcome interstitialLoad = Outcome::Fill;
        Outcome rewardedLoad = Outcome::Fill;
        bool videoWatchedToEnd = true;     // false: the player closes the video halfway
    };
    Settings settings;

    void initialize(const std::string& bannerId, const std::string& interstitialId) override;
    bool initialized() const override { return m_initialized; }
    void showBanner(BannerSize size, BannerPosition position, int marginY) override;
    void removeBanner() override;
    bool isInterstitialReady() const override { return m_interstitialReady; }
    void loadInterstitial() override;
    void showInterstitial() override;
    bool isRewardedVideoReady() const override { return m_rewardedReady; }
    void loadRewardedVideo(const std::string& unitId) override;
    void showRewardedVideo() override;
    void tick(double realTime) override;
    void clockReset() override;

    // What happened, for tests and the log.
    struct Counts {
        int bannerShows = 0, bannerRemovals = 0;
        int interstitialLoads = 0, interstitialShows = 0;
        int rewardedLoads = 0, rewardedShows = 0;
        int dropped = 0;  // requests before initialize(), or shows with nothing ready
    };
    const Counts& counts() const { return m_counts; }
    bool bannerShown() const { return m_bannerShown; }
    BannerSize bannerSize() const { return m_bannerSize; }
    BannerPosition bannerPosition() const { return m_bannerPosition; }
    int bannerMarginY() const { return m_bannerMargin; }
    bool interstitialShowing() const { return m_interstitialShowing; }
    bool rewardedShowing() const { return m_rewardedShowing; }
    bool interstitialLoading() const { return m_interstitialLoading; }
    bool rewardedLoading() const { return m_rewardedLoading; }
    const std::string& bannerId() const { return m_bannerId; }
    const std::string& interstitialId() const { return m_interstitialId; }
    const std::string& rewardedUnitId() const { return m_rewardedUnitId; }  // of the last load

    // Makes an ad ready at once, without a load (tests).
    void makeInterstitialReady() { m_interstitialReady = true; }
    void makeRewardedReady() { m_rewardedReady = true; }
    // Reports an event as the network would (tests of the handlers).
    void report(AdKind kind, const std::string& eventName, const std::string& message = {}) {
        emit(kind, eventName, message);
    }

private:
    bool accept(const char* what);
    void after(double seconds, std::function<void()> fn);
    static double now();

    struct Timer {
        double at;
        uint64_t order;
        std::function<void()> fn;
    };
    std::vector<Timer> m_timers;
    uint64_t m_timerOrder = 0;

    bool m_initialized = false;
    bool m_warnedUninitialized = false;
    std::string m_bannerId, m_interstitialId, m_rewardedUnitId;
    bool m_bannerShown = false;
    BannerSize m_bannerSize = BannerSize::Standard;
    BannerPosition m_bannerPosition = BannerPosition::BottomCenter;
    int m_bannerMargin = 0;
    bool m_interstitialReady = false, m_interstitialLoading = false, m_interstitialShowing = false;
    bool m_rewardedReady = false, m_rewardedLoading = false, m_rewardedShowing = false;
    Counts m_counts;
};

}  // namespace engine
