#pragma once
// The built-in advertising plugin: no network. It draws its ads as a phone's plugin would, on its
// own layer above every scene (not part of any scene's UI): the banner as a strip at the bottom
// of the screen, whose height the game's UI leaves free (Screen::reservedBottom); an
// interstitial as a full-screen card whose close button "AdClose" appears after
// interstitialSeconds; a rewarded video as a full-screen panel that plays for videoSeconds with
// a countdown and a close button "AdSkip", then reports the reward and shows a short reward toast
// (the unit's reward item, "+1000" with a coin). While a full-screen ad is up it takes the
// pointer and the back key, so the game under it cannot be touched, as on a phone. Its controls
// are reached by a touch or by name ("click AdClose", "click AdSkip").
//
// A load is ready after a short time on the engine's real clock (virtual in headless runs). The
// outcomes are settings, so tests can have loads come back empty or failing and videos closed
// before their end. Requests made before initialize() are dropped, as a real network refuses
// them (one log line says so the first time).
//
// Events (kind: name, message):
//   banner shown:        Banner: onAdLoaded
//   load filled:         Interstitial / RewardedVideo: onAdLoaded
//   load not filled:     onAdFailedToLoad, message "3" (no fill) or "0" (internal error)
//   interstitial shown:  Interstitial: onAdOpened ... closed by the player: onAdClosed
//   video shown:         RewardedVideo: onAdOpened, onRewardedVideoStarted ... after videoSeconds:
//                        onRewarded, onAdClosed; closed before its end ("AdSkip", or halfway
//                        when videoWatchedToEnd is off): only onAdClosed
#include "engine/ads/AdPlugin.h"
#include "engine/input/Input.h"
#include "engine/render/Canvas2D.h"
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class SimulatedAdPlugin : public AdPlugin, private Input::FrontLayer {
public:
    enum class Outcome { Fill, NoFill, Error };
    struct Settings {
        double loadSeconds = 0.5;          // request to onAdLoaded / onAdFailedToLoad
        double interstitialSeconds = 1.0;  // an interstitial's close button appears after this
        double videoSeconds = 2.0;         // a rewarded video's length
        Outcome interstitialLoad = Outcome::Fill;
        Outcome rewardedLoad = Outcome::Fill;
        bool videoWatchedToEnd = true;     // false: the player closes the video halfway
        double toastSeconds = 1.5;         // the reward toast stays this long
        int rewardAmount = 1000;           // the video unit's reward item, shown in the toast
        // Off: the full-screen ads leave the game's controls reachable under them (tests of what
        // the game does when a control is used while an ad plays).
        bool fullScreenTakesInput = true;
    };
    Settings settings;

    // Names of the overlay's controls.
    static constexpr const char* CLOSE_CONTROL = "AdClose";
    static constexpr const char* SKIP_CONTROL = "AdSkip";
    static constexpr const char* BANNER_TEXT = "AD \u00b7 Nitro Lanes test banner";
    static constexpr const char* CREATIVE_FILE = "ads/test-creative.png";  // in the assets folder

    SimulatedAdPlugin();
    ~SimulatedAdPlugin() override;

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

    // What the player does on the overlay (also reached by a touch on its buttons, or by name).
    // Either on an ad that is not up, or before its close button shows, is ignored with a log line.
    void closeInterstitial();
    void skipRewardedVideo();
    // The overlay's control with this name is on screen now (the autopilot and tests look).
    bool controlShown(std::string_view name) const;
    // A full-screen ad is up.
    bool fullScreenShowing() const { return m_interstitialShowing || m_rewardedShowing; }
    bool toastShowing() const;
    std::string toastText() const;  // "+1000" for the reward item
    // Seconds of the video left, rounded up (0 when none plays).
    int videoSecondsLeft() const;

    // Where the overlay's parts are, in window pixels (empty rectangles for parts not shown).
    struct Layout {
        Rect2D banner, card, badge, title, close, video, skip, countdown, toast, coin;
    };
    Layout layout() const;
    // Queues the overlay's drawing on the 2-D canvas (the renderer does it on every drawn frame).
    void paintOverlay();
    // The overlay draws its text only when a font is there; off: as if none were (tests).
    static void setTextAvailable(bool on) { s_textAllowed = on; }

    // Makes an ad ready at once, without a load (tests).
    void makeInterstitialReady() { m_interstitialReady = true; }
    void makeRewardedReady() { m_rewardedReady = true; }
    // Reports an event as the network would (tests of the handlers).
    void report(AdKind kind, const std::string& eventName, const std::string& message = {}) {
        emit(kind, eventName, message);
    }

private:
    void filterInput() override;
    Claim controlAction(const ControlAction& action) override;
    void ensurePainter();
    void updateReservedSpace() const;
    void finishVideo(uint64_t show, bool toTheEnd);
    bool textAvailable();
    const TexturePtr& creative();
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

    // The overlay.
    uint64_t m_interstitialShow = 0, m_videoShow = 0;  // the ad on screen; timers of older ones do nothing
    bool m_closeShown = false;
    double m_interstitialOpenedAt = 0, m_videoStartedAt = 0, m_toastUntil = -1;
    std::string m_pressed;  // the overlay's button a touch went down on
    int m_painterId = 0;
    bool m_creativeTried = false, m_warnedNoText = false;
    TexturePtr m_creative;
    static inline bool s_textAllowed = true;
};

}  // namespace engine
