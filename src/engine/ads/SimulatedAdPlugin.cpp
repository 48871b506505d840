/*
 * Imitates an ad network with flags and timers. After initialize, an interstitial or rewarded
 * video goes from loading to ready to showing, and a show uses up the ready ad, so the next one
 * needs a new load. Each step queues its events through emit, and whatever has to wait becomes a
 * timer that tick runs when it falls due. The overlay's drawing and input read the same flags and
 * come back here to close or skip.
 */
#include "engine/ads/SimulatedAdPlugin.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include <algorithm>

namespace engine {

namespace {
const char* failMessage(SimulatedAdPlugin::Outcome o) { return o == SimulatedAdPlugin::Outcome::NoFill ? "3" : "0"; }
}  // namespace

double SimulatedAdPlugin::now() { return Time::realtimeSinceStartupD(); }

void SimulatedAdPlugin::after(double seconds, std::function<void()> fn) {
    // A negative delay counts as zero, and even then the function waits for a tick instead of
    // running inside the caller. The running number keeps timers due at the same moment in the
    // order they were added.
    m_timers.push_back({now() + std::max(0.0, seconds), m_timerOrder++, std::move(fn)});
}

bool SimulatedAdPlugin::accept(const char* what) {
    if (m_initialized) return true;
    ++m_counts.dropped;
    if (!m_warnedUninitialized) {
        m_warnedUninitialized = true;
        Log::info(std::string("ads: the ad plugin is not initialised; dropped a request to ") + what +
                  " (and every further one until it is)");
    }
    return false;
}

void SimulatedAdPlugin::initialize(const std::string& bannerId, const std::string& interstitialId) {
    m_initialized = true;
    m_bannerId = bannerId;
    m_interstitialId = interstitialId;
    Log::info("ads: simulated ad plugin initialised (banner " + bannerId + ", interstitial " + interstitialId + ")");
}

void SimulatedAdPlugin::showBanner(BannerSize size, BannerPosition position, int marginY) {
    if (!accept("show the banner")) return;
    ++m_counts.bannerShows;
    m_bannerSize = size;
    m_bannerPosition = position;
    m_bannerMargin = marginY;
    // A repeated show is counted and its placement stored, but it reports no second onAdLoaded.
    if (m_bannerShown) return;
    m_bannerShown = true;
    updateReservedSpace();
    ensurePainter();
    emit(AdKind::Banner, AdEvents::onAdLoaded);
}

void SimulatedAdPlugin::removeBanner() {
    if (!accept("remove the banner")) return;
    ++m_counts.bannerRemovals;
    m_bannerShown = false;
    updateReservedSpace();
}

void SimulatedAdPlugin::loadInterstitial() {
    if (!accept("load an interstitial")) return;
    // At most one interstitial is loading or ready; a further request is neither counted nor
    // answered with an event.
    if (m_interstitialLoading || m_interstitialReady) return;
    ++m_counts.interstitialLoads;
    m_interstitialLoading = true;
    // The outcome setting is read when the timer fires, so a change during loading still takes
    // effect. The bare pointer holds because the timers belong to this plugin and go with it.
    after(settings.loadSeconds, [this] {
        m_interstitialLoading = false;
        if (settings.interstitialLoad == Outcome::Fill) {
            m_interstitialReady = true;
            emit(AdKind::Interstitial, AdEvents::onAdLoaded);
        } else {
            emit(AdKind::Interstitial, AdEvents::onAdFailedToLoad, failMessage(settings.interstitialLoad));
        }
    });
}

void SimulatedAdPlugin::showInterstitial() {
    if (!accept("show an interstitial")) return;
    if (!m_interstitialReady || m_interstitialShowing) {
        ++m_counts.dropped;
        return;
    }
    ++m_counts.interstitialShows;
    m_interstitialReady = false;
    m_interstitialShowing = true;
    m_closeShown = false;
    m_interstitialOpenedAt = now();
    // The timer carries the number of its show, so it cannot reveal the close button of a later
    // one.
    const uint64_t show = ++m_interstitialShow;
    ensurePainter();
    emit(AdKind::Interstitial, AdEvents::onAdOpened);
    after(settings.interstitialSeconds, [this, show] {
        if (show == m_interstitialShow && m_interstitialShowing) m_closeShown = true;
    });
}

void SimulatedAdPlugin::closeInterstitial() {
    if (!m_interstitialShowing) {
        Log::info("ads: a close of an interstitial that is not showing; ignored");
        return;
    }
    if (!m_closeShown) {
        Log::info("ads: the interstitial's close button is not shown yet; the close is ignored");
        return;
    }
    m_interstitialShowing = false;
    m_closeShown = false;
    m_pressed.clear();
    emit(AdKind::Interstitial, AdEvents::onAdClosed);
}

void SimulatedAdPlugin::loadRewardedVideo(const std::string& unitId) {
    if (!accept("load a rewarded video")) return;
    m_rewardedUnitId = unitId;
    if (m_rewardedLoading || m_rewardedReady) return;
    ++m_counts.rewardedLoads;
    m_rewardedLoading = true;
    after(settings.loadSeconds, [this] {
        m_rewardedLoading = false;
        if (settings.rewardedLoad == Outcome::Fill) {
            m_rewardedReady = true;
            emit(AdKind::RewardedVideo, AdEvents::onAdLoaded);
        } else {
            emit(AdKind::RewardedVideo, AdEvents::onAdFailedToLoad, failMessage(settings.rewardedLoad));
        }
    });
}

void SimulatedAdPlugin::showRewardedVideo() {
    if (!accept("show a rewarded video")) return;
    if (!m_rewardedReady || m_rewardedShowing) {
        ++m_counts.dropped;
        return;
    }
    ++m_counts.rewardedShows;
    m_rewardedReady = false;
    m_rewardedShowing = true;
    m_videoStartedAt = now();
    const uint64_t show = ++m_videoShow;
    ensurePainter();
    emit(AdKind::RewardedVideo, AdEvents::onAdOpened);
    emit(AdKind::RewardedVideo, AdEvents::onRewardedVideoStarted);
    // Fixed at the start, so changing the setting during playback does not alter this video. A 30
    // second video not watched to the end closes after 15, without a reward.
    const bool toTheEnd = settings.videoWatchedToEnd;
    after(toTheEnd ? settings.videoSeconds : settings.videoSeconds / 2,
          [this, show, toTheEnd] { finishVideo(show, toTheEnd); });
}

// The common end for the timer and for a skip. A skip leaves the timer pending; when it fires
// later, the number or the flag no longer fits and it does nothing, so no video is closed or
// rewarded twice.
void SimulatedAdPlugin::finishVideo(uint64_t show, bool toTheEnd) {
    if (show != m_videoShow || !m_rewardedShowing) {
        Log::info("ads: the end of a rewarded video that was closed already; ignored");
        return;
    }
    m_rewardedShowing = false;
    m_pressed.clear();
    if (toTheEnd) {
        // Queued before onAdClosed, so handlers learn of the reward before the close.
        emit(AdKind::RewardedVideo, AdEvents::onRewarded);
        m_toastUntil = now() + settings.toastSeconds;
    }
    emit(AdKind::RewardedVideo, AdEvents::onAdClosed);
}

void SimulatedAdPlugin::skipRewardedVideo() {
    if (!m_rewardedShowing) {
        Log::info("ads: a close of a rewarded video that is not playing; ignored");
        return;
    }
    finishVideo(m_videoShow, false);
}

void SimulatedAdPlugin::tick(double realTime) {
    // Repeated every frame because a canvas reset drops the painter and a resize changes the
    // banner's height in pixels.
    ensurePainter();
    updateReservedSpace();
    // Due timers in the order they fall due; a timer may add new ones.
    for (;;) {
        // Searched from the beginning after every call, since a callback may add timers and so
        // invalidate iterators. At time 3, a timer due at 1.5 runs before one due at 2.
        auto due = m_timers.end();
        for (auto it = m_timers.begin(); it != m_timers.end(); ++it)
            if (it->at <= realTime + 1e-9 &&
                (due == m_timers.end() || it->at < due->at || (it->at == due->at && it->order < due->order)))
                due = it;
        if (due == m_timers.end()) return;
        // Moved out and erased before the call, so the list may grow while the function runs.
        std::function<void()> fn = std::move(due->fn);
        m_timers.erase(due);
        fn();
    }
}

void SimulatedAdPlugin::clockReset() {
    // Due times belong to the old clock: a timer set for second 100 would otherwise wait until the
    // restarted clock got there. Ready ads and the banner are kept, and no close events are sent.
    m_timers.clear();
    m_interstitialLoading = m_interstitialShowing = false;
    m_rewardedLoading = m_rewardedShowing = false;
    m_closeShown = false;
    m_toastUntil = -1;
    m_pressed.clear();
}

}  // namespace engine
