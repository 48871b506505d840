// The engine's ad plugin front: events reach their handlers on the main thread, in the frame
// loop; and the built-in simulated plugin's banner, interstitial and rewarded video.
#include <gtest/gtest.h>
#include "engine/ads/AdPlugin.h"
#include "engine/ads/SimulatedAdPlugin.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using engine::AdKind;
using engine::Ads;
using engine::SimulatedAdPlugin;

// Drives the simulated ad plugin and compares what its handlers receive with an expected list. The
// handlers set here turn an event into a short string, such as "V.onRewarded:1", in seen, and note
// the delivering thread in threads. A test makes requests or reports events, then runs frames of a
// thirtieth of a second, because events wait for a frame before they are handed over. The engine
// and the ads hold static state, so both are reset before and after a test, and the plugin pointer
// is fetched after that reset.
class AdsEngine : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Log::setQuiet(true);
        // The sink captures this fixture, so TearDown has to remove it before the fixture is
        // destroyed. Messages below Error level are dropped.
        engine::Log::setSink([this](engine::Log::Level l, std::string_view m) {
            if (l == engine::Log::Level::Error) errors.emplace_back(m);
        });
        engine::Engine::reset();
        Ads::reset();
        plugin = Ads::simulated();
        ASSERT_NE(plugin, nullptr);
        // kind is captured by value, so one lambda body serves three kinds and the prefix tells
        // them apart. The colon appears only with a message: "onRewarded" with "1" gives
        // "V.onRewarded:1", without one "V.onRewarded".
        for (AdKind kind : {AdKind::Banner, AdKind::Interstitial, AdKind::RewardedVideo})
            plugin->setEventHandler(kind, [this, kind](const std::string& name, const std::string& msg) {
                seen.push_back(prefix(kind) + name + (msg.empty() ? "" : ":" + msg));
                threads.push_back(std::this_thread::get_id());
            });
    }
    void TearDown() override {
        // The resets run while the sink is still set, so an error logged by them still lands in a
        // live errors vector.
        Ads::reset();
        engine::Engine::reset();
        engine::Log::setSink(nullptr);
    }
    static std::string prefix(AdKind k) {
        return k == AdKind::Banner ? "B." : k == AdKind::Interstitial ? "I." : "V.";
    }
    static void frames(int n) {
        for (int i = 0; i < n; ++i) engine::Engine::runFrame(1.0 / 30.0);
    }
    // Runs frames until the plugin has reported `count` events in all (at most max frames).
    void framesUntil(size_t count, int max) {
        // seen grows through a whole test, so count is a total since it was last cleared, not a
        // number of new events. Going one frame at a time stops the run on the frame that brings
        // the event.
        for (int i = 0; i < max && seen.size() < count; ++i) frames(1);
    }

    SimulatedAdPlugin* plugin = nullptr;
    std::vector<std::string> seen;
    std::vector<std::thread::id> threads;
    std::vector<std::string> errors;
};

TEST_F(AdsEngine, EventsReportedOnAnotherThreadArriveInOrderOnTheMainThreadInTheFrameLoop) {
    std::thread worker([this] {
        plugin->report(AdKind::RewardedVideo, "onAdOpened");
        plugin->report(AdKind::RewardedVideo, "onRewarded", "1");
        plugin->report(AdKind::Interstitial, "onAdClosed");
    });
    // Joining first makes the count below exact: the three reports have been made, and no frame
    // has run yet to hand them over.
    worker.join();
    EXPECT_EQ(Ads::pendingCount(), 3u);
    EXPECT_TRUE(seen.empty()) << "nothing is handed over outside the frame loop";

    frames(1);
    EXPECT_EQ(seen, (std::vector<std::string>{"V.onAdOpened", "V.onRewarded:1", "I.onAdClosed"}));
    for (auto id : threads) EXPECT_EQ(id, std::this_thread::get_id());
    EXPECT_EQ(Ads::pendingCount(), 0u);
}

TEST_F(AdsEngine, AHandlerThatThrowsIsLoggedAndTheNextEventsStillArrive) {
    // This replaces the recording handler for banners, so the banner event leaves no entry in seen
    // and shows up only through the logged error.
    plugin->setEventHandler(AdKind::Banner, [](const std::string&, const std::string&) {
        throw std::runtime_error("boom");
    });
    // The banner goes first so that its handler throws before the interstitial's turn in the same
    // frame.
    plugin->report(AdKind::Banner, "onAdLoaded");
    plugin->report(AdKind::Interstitial, "onAdLoaded");
    frames(1);
    EXPECT_EQ(seen, std::vector<std::string>{"I.onAdLoaded"});
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("boom"), std::string::npos) << errors[0];
}

TEST_F(AdsEngine, AnEngineResetDropsWhatTheOldRunLeftPending) {
    plugin->initialize("b", "i");
    plugin->loadRewardedVideo("v");
    // Five frames are about 0.17 s. The load must still be running after them, since a finished
    // one would have put an event in seen.
    frames(5);
    // Adds a second kind of leftover: an event already queued, beside a load still in progress.
    plugin->report(AdKind::Banner, "onAdOpened");
    engine::Engine::reset();  // the clocks start again
    // Two seconds, well beyond the 20 frames in which a rewarded load finishes in
    // RewardedVideoOutcomes, so a surviving load would have time to report.
    frames(60);
    // The streamed seen.front() is evaluated only when the expectation fails, so it is not called
    // on an empty vector.
    EXPECT_TRUE(seen.empty()) << seen.front();
    EXPECT_FALSE(plugin->isRewardedVideoReady());
    EXPECT_FALSE(plugin->rewardedLoading());
}

TEST_F(AdsEngine, RequestsBeforeInitialiseAreDropped) {
    plugin->showBanner(engine::AdPlugin::BannerSize::Standard, engine::AdPlugin::BannerPosition::BottomCenter, 0);
    plugin->loadInterstitial();
    plugin->loadRewardedVideo("v");
    frames(30);
    EXPECT_FALSE(plugin->bannerShown());
    EXPECT_FALSE(plugin->isInterstitialReady());
    EXPECT_FALSE(plugin->isRewardedVideoReady());
    // One for each of the three requests above: the banner, the interstitial and the video.
    EXPECT_EQ(plugin->counts().dropped, 3);
    EXPECT_TRUE(seen.empty());
}

TEST_F(AdsEngine, TheBannerIsAShownFlag) {
    plugin->initialize("banner-unit", "inter-unit");
    plugin->showBanner(engine::AdPlugin::BannerSize::Standard, engine::AdPlugin::BannerPosition::BottomCenter, 0);
    EXPECT_TRUE(plugin->bannerShown());
    EXPECT_EQ(plugin->bannerPosition(), engine::AdPlugin::BannerPosition::BottomCenter);
    plugin->removeBanner();
    EXPECT_FALSE(plugin->bannerShown());
    // The banner is already removed by now, yet its load event was queued when it was shown and
    // still arrives with this frame.
    frames(1);
    EXPECT_EQ(seen, std::vector<std::string>{"B.onAdLoaded"});
}

TEST_F(AdsEngine, AnInterstitialLoadsThenShowsUntilThePlayerClosesIt) {
    plugin->initialize("b", "i");
    // At 30 frames a second, 0.5 s is 15 frames and the 1.0 s below is 30. The frame counts in
    // this test follow from these two values.
    plugin->settings.loadSeconds = 0.5;
    plugin->settings.interstitialSeconds = 1.0;
    plugin->showInterstitial();  // nothing ready yet
    EXPECT_EQ(plugin->counts().interstitialShows, 0);
    plugin->loadInterstitial();
    plugin->loadInterstitial();  // one load at a time
    EXPECT_EQ(plugin->counts().interstitialLoads, 1);
    // 14 frames are about 0.47 s, one short of the load time. The wait after it allows frames 15
    // to 17, which leaves room for rounding in the summed frame times.
    frames(14);
    EXPECT_FALSE(plugin->isInterstitialReady());
    framesUntil(1, 3);
    ASSERT_TRUE(plugin->isInterstitialReady());

    plugin->showInterstitial();
    EXPECT_TRUE(plugin->interstitialShowing());
    // Showing uses up the loaded ad, so another show would need a new load.
    EXPECT_FALSE(plugin->isInterstitialReady());
    // The close button comes after its wait, not before; closing early does nothing.
    frames(29);
    // 29 frames are about 0.97 s, just under the 1.0 s wait; the single frame further down
    // completes it.
    EXPECT_FALSE(plugin->controlShown(SimulatedAdPlugin::CLOSE_CONTROL));
    plugin->closeInterstitial();
    EXPECT_TRUE(plugin->interstitialShowing());
    frames(1);
    EXPECT_TRUE(plugin->controlShown(SimulatedAdPlugin::CLOSE_CONTROL));
    // It stays up for as long as the player leaves it.
    frames(300);
    EXPECT_TRUE(plugin->interstitialShowing());
    EXPECT_EQ(seen, (std::vector<std::string>{"I.onAdLoaded", "I.onAdOpened"}));
    plugin->closeInterstitial();
    // The state changes at once, while the onAdClosed event needs the next frame to arrive.
    EXPECT_FALSE(plugin->interstitialShowing());
    EXPECT_FALSE(plugin->controlShown(SimulatedAdPlugin::CLOSE_CONTROL));
    frames(1);
    EXPECT_EQ(seen.back(), "I.onAdClosed");
    // A second close of the same ad raises nothing.
    plugin->closeInterstitial();
    frames(2);
    // The three are loaded, opened and closed; a repeated close event would make four.
    EXPECT_EQ(seen.size(), 3u);
}

TEST_F(AdsEngine, RewardedVideoOutcomes) {
    struct Case {
        const char* name;
        SimulatedAdPlugin::Outcome load;
        // Has no effect on the two failing loads, because no video is shown for them.
        bool toTheEnd;
        std::vector<std::string> events;
    };
    const Case cases[] = {
        {"watched", SimulatedAdPlugin::Outcome::Fill, true,
         {"V.onAdLoaded", "V.onAdOpened", "V.onRewardedVideoStarted", "V.onRewarded", "V.onAdClosed"}},
        {"closed early", SimulatedAdPlugin::Outcome::Fill, false,
         {"V.onAdLoaded", "V.onAdOpened", "V.onRewardedVideoStarted", "V.onAdClosed"}},
        {"no fill", SimulatedAdPlugin::Outcome::NoFill, true, {"V.onAdFailedToLoad:3"}},
        {"error", SimulatedAdPlugin::Outcome::Error, true, {"V.onAdFailedToLoad:0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        seen.clear();
        // The framework calls SetUp once for the whole test, so the loop calls it again to give
        // each case a reset plugin and fresh handlers. It does not empty seen, which is why that
        // is cleared separately.
        SetUp();
        plugin->initialize("b", "i");
        plugin->settings.rewardedLoad = c.load;
        plugin->settings.videoWatchedToEnd = c.toTheEnd;
        plugin->loadRewardedVideo("video-unit");
        EXPECT_EQ(plugin->rewardedUnitId(), "video-unit");
        // About 0.67 s for the load to end, either way; the 90 frames after the show give the
        // video 3 s to play and close.
        frames(20);
        plugin->showRewardedVideo();  // does nothing when the load failed
        frames(90);
        EXPECT_EQ(seen, c.events);
        EXPECT_FALSE(plugin->rewardedShowing());
        EXPECT_FALSE(plugin->isRewardedVideoReady()) << "a shown video is used up";
    }
}

}  // namespace
