// The ad bridge: the configuration file, the plugin's start and preloads, the rewarded-video
// events turned into ad events, the delayed reloads, and the master switch.
#include "ads/AdsFixture.h"

namespace {

using adstest::AdsFixture;
using adstest::Ev;
using game::admobdemo;

class AdBridge : public AdsFixture {};

// Each row writes a configuration file, builds a new bridge and checks which ids were taken over
// and whether the plugin started.
TEST_F(AdBridge, ConfigurationFileStartsThePluginOrLeavesAdsIdle) {
    const std::string all = R"({"admod_bannerid":"file-banner","admod_Interstitialid":"file-inter",
                                "admod_videoid":"file-video","other":1})";
    struct Case {
        const char* name;
        std::optional<std::string> file;
        bool started;
        const char* banner;  // ids afterwards (empty: the built-in default)
        const char* inter;
        const char* video;
        const char* logged;  // part of the one error line, or none
    };
    // Keys are taken in the order banner, interstitial, video, up to the first missing one. The
    // row without the interstitial key therefore keeps "b2" but leaves the video id at its
    // default, although the file holds "v2". The last row shows that a number and a boolean are
    // accepted and become "12" and "true".
    const Case cases[] = {
        {"all keys", all, true, "file-banner", "file-inter", "file-video", nullptr},
        {"no file", std::nullopt, false, "", "", "", "cannot be read"},
        {"not JSON", std::string("{\"admod_bannerid\": "), false, "", "", "", "not a JSON object"},
        {"a list", std::string("[1,2,3]"), false, "", "", "", "not a JSON object"},
        {"key missing in the middle", std::string(R"({"admod_bannerid":"b2","admod_videoid":"v2"})"), false, "b2", "",
         "", "admod_Interstitialid"},
        {"case matters", std::string(R"({"admod_bannerid":"b","admod_interstitialid":"i","admod_videoid":"v"})"),
         false, "b", "", "", "admod_Interstitialid"},
        {"values as text", std::string(R"({"admod_bannerid":12,"admod_Interstitialid":"i","admod_videoid":true})"),
         true, "12", "i", "true", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The ids are class state, so one row's values would otherwise show up as another row's
        // defaults. The recorded errors are emptied as well, because a failing row expects exactly
        // one match.
        resetAds();
        errors.clear();
        writeConfig(c.file);
        ASSERT_NE(startBridge(), nullptr);
        EXPECT_EQ(plugin()->initialized(), c.started);
        auto orDefault = [](const char* v, const std::string& d) { return *v ? std::string(v) : d; };
        EXPECT_EQ(admobdemo::Banner_ID, orDefault(c.banner, admobdemo::DEFAULT_BANNER_ID));
        EXPECT_EQ(admobdemo::AD_ID, orDefault(c.inter, admobdemo::DEFAULT_AD_ID));
        EXPECT_EQ(admobdemo::Video_ID, orDefault(c.video, admobdemo::DEFAULT_VIDEO_ID));
        if (c.started) {
            EXPECT_EQ(plugin()->bannerId(), admobdemo::Banner_ID);
            EXPECT_EQ(plugin()->interstitialId(), admobdemo::AD_ID);
            EXPECT_EQ(plugin()->rewardedUnitId(), admobdemo::Video_ID) << "a video is preloaded with the file's id";
            EXPECT_TRUE(admobdemo::prLoadVIS);
            EXPECT_TRUE(plugin()->interstitialLoading());
            EXPECT_TRUE(errors.empty()) << errors.front();
        } else {
            EXPECT_EQ(errorsContaining(c.logged), 1) << (errors.empty() ? "no error" : errors.front());
            // Idle: requests reach the plugin, which drops them; nothing is shown or raised.
            game::TolvoSdk::Instance()->ShowBanner();
            game::Global::getFreeCoin([](int) {});
            // 90 frames are 3 s at 30 a second, so a banner or video that turned up late would be
            // caught too.
            frames(90);
            EXPECT_FALSE(plugin()->bannerShown());
            EXPECT_FALSE(plugin()->isRewardedVideoReady());
            EXPECT_TRUE(events.empty());
        }
        // A live bridge is not built twice, so without this the next row would get the old one and
        // its file would go untested.
        engine::Engine::reset();  // the bridge's node goes
    }
}

TEST_F(AdBridge, TheShippedConfigurationStartsThePluginOnceAcrossScenes) {
    admobdemo* first = startBridge();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(plugin()->initialized());
    EXPECT_TRUE(errors.empty()) << errors.front();
    loadRace();
    EXPECT_EQ(admobdemo::Instance.get(), first) << "the bridge's node survives the scene load";
    EXPECT_EQ(content::buildAdBridge(), first->node()) << "a live bridge is not built twice";
    // A second bridge from other scene data stays, but starts nothing.
    engine::Node* other = engine::Node::create("admobdemo2");
    other->addComponent<admobdemo>();
    EXPECT_EQ(admobdemo::Instance.get(), first);
    // One load of each kind in total: neither the scene change nor the second bridge repeated the
    // preloads.
    EXPECT_EQ(plugin()->counts().rewardedLoads, 1);
    EXPECT_EQ(plugin()->counts().interstitialLoads, 1);
}

TEST_F(AdBridge, TheRewardFollowsTheCloseByATenthOfASecondOfRealTime) {
    startBridge();
    ASSERT_TRUE(waitForPreloads());
    engine::Time::setTimeScale(0.0f);  // a paused race: the delay runs on real time
    // All three reports are made before a frame runs. The reward comes before the close here, yet
    // RewardAdShowFinished has to be raised last.
    plugin()->report(engine::AdKind::RewardedVideo, engine::AdEvents::onRewardedVideoStarted);
    plugin()->report(engine::AdKind::RewardedVideo, engine::AdEvents::onRewarded);
    plugin()->report(engine::AdKind::RewardedVideo, engine::AdEvents::onAdClosed);
    frames(1);
    EXPECT_EQ(events, (std::vector<Ev>{Ev::RewardAdShowStart, Ev::RewardAdClosed}));
    frames(2);  // 0.067 s
    EXPECT_EQ(events.size(), 2u);
    // Four frames after the close was raised, 0.133 s have passed, which is beyond the tenth of a
    // second; after two frames it was only 0.067 s.
    frames(2);
    EXPECT_EQ(events, (std::vector<Ev>{Ev::RewardAdShowStart, Ev::RewardAdClosed, Ev::RewardAdShowFinished}));
    // The ASSERT comes before the scale is changed and a failed EXPECT does not leave the test, so
    // later tests do not inherit a stopped clock.
    engine::Time::setTimeScale(1.0f);
}

TEST_F(AdBridge, AFailedLoadIsReportedAndRetriedOnlyWhenThePlayerAskedForIt) {
    // Set before the bridge starts, because starting it already requests the first video.
    plugin()->settings.rewardedLoad = engine::SimulatedAdPlugin::Outcome::NoFill;
    startBridge();
    frames(60);  // the background preload comes back empty
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(plugin()->counts().rewardedLoads, 1) << "a failed preload is not tried again";

    // No video is ready after the failed preload, so the request makes a second load. This time
    // the failure is raised as an event, because the player is waiting for the result.
    game::TolvoSdk::Instance()->ShowRewardAd(1);
    ASSERT_TRUE(runUntil([] { return !events.empty(); }, 30));
    EXPECT_EQ(events, std::vector<Ev>{Ev::RewardAdLoadFailed});
    EXPECT_EQ(plugin()->counts().rewardedLoads, 2);
    frames(40);  // 1.33 s: not yet
    EXPECT_EQ(plugin()->counts().rewardedLoads, 2);
    // Together with the 40 frames above this makes 50, or 1.67 s, so the retry has to fall between
    // 1.33 s and 1.67 s after the failure.
    frames(10);
    EXPECT_EQ(plugin()->counts().rewardedLoads, 3);
    EXPECT_TRUE(admobdemo::prLoadVIS) << "the retry is a background load";
}

// closeViedo is set while a video is open and cleared by its close. startc then tells whether a
// reload is pending: an empty close message asks for one, the message "1" does not.
TEST_F(AdBridge, AVideoClosedWithoutTheMessageOneIsLoadedAgain) {
    struct Case {
        const char* message;
        bool reload;
    };
    for (const Case c : {Case{"", true}, Case{"1", false}}) {
        SCOPED_TRACE(c.message);
        resetAds();
        startBridge();
        ASSERT_TRUE(waitForPreloads());
        plugin()->report(engine::AdKind::RewardedVideo, engine::AdEvents::onRewardedVideoStarted);
        // One frame lets the bridge act on the report before its flags are read.
        frames(1);
        EXPECT_TRUE(admobdemo::closeViedo);
        plugin()->report(engine::AdKind::RewardedVideo, engine::AdEvents::onAdClosed, c.message);
        frames(1);
        EXPECT_FALSE(admobdemo::closeViedo);
        EXPECT_EQ(admobdemo::startc, c.reload);
        // Removes the bridge so that the second row starts with a new one and its own preloads.
        engine::Engine::reset();
    }
}

TEST_F(AdBridge, TheMasterSwitchStopsBannerAndInterstitialButNotTheVideo) {
    startBridge();
    ASSERT_TRUE(waitForPreloads());
    // Switched off only once both ads are ready, so a show that does not happen is due to the
    // switch and not to a missing ad.
    admobdemo::showad = false;
    game::TolvoSdk* sdk = game::TolvoSdk::Instance();
    sdk->ShowBanner();
    sdk->ShowAd("");
    EXPECT_FALSE(plugin()->bannerShown());
    EXPECT_EQ(plugin()->counts().interstitialShows, 0);
    EXPECT_EQ(errorsContaining("show inter"), 1) << "the request is still logged";
    // The rewarded video is requested with the switch still off, and its show count must rise all
    // the same.
    sdk->ShowRewardAd(1);
    EXPECT_EQ(plugin()->counts().rewardedShows, 1);

    admobdemo::showad = true;
    sdk->ShowAd("any tag");  // the tag is not read
    EXPECT_EQ(plugin()->counts().interstitialShows, 1);
    sdk->ShowBanner();
    EXPECT_TRUE(plugin()->bannerShown());
    EXPECT_EQ(plugin()->bannerPosition(), engine::AdPlugin::BannerPosition::BottomCenter);
    EXPECT_EQ(plugin()->bannerMarginY(), 0);
    sdk->CloseBanner();
    EXPECT_FALSE(plugin()->bannerShown());
}

TEST_F(AdBridge, AnInterstitialOnPauseOnlyAfterTheCooldownWasStarted) {
    admobdemo* bridge = startBridge();
    ASSERT_TRUE(waitForPreloads());
    bridge->OnApplicationPause(true);
    EXPECT_EQ(plugin()->counts().interstitialShows, 0) << "canshowad starts false";
    // Starts the cooldown that ends by setting canshowad; until then a pause shows nothing, even
    // with an interstitial ready.
    bridge->sSTAR();
    // 245 frames are 8.17 s, five frames past the eighth second, by which time the flag must be
    // set.
    frames(30 * 8 + 5);
    ASSERT_TRUE(admobdemo::canshowad);
    // The same call that did nothing before now shows the ad and takes the flag down again, so the
    // resume that follows adds no second show.
    bridge->OnApplicationPause(true);
    EXPECT_EQ(plugin()->counts().interstitialShows, 1);
    EXPECT_FALSE(admobdemo::canshowad);
    bridge->OnApplicationPause(false);
    EXPECT_EQ(plugin()->counts().interstitialShows, 1) << "the cooldown is running";
}

// The first call runs without a package id set and uses the default one. The second shows why
// encoding matters: a bare "&" would end the id and begin another query parameter, so it becomes
// %26 and the space %20, while the dots stay. The fixture's opener only records the addresses, so
// the test can compare both in order.
TEST_F(AdBridge, RateOpensTheStorePageWithThePercentEncodedPackageId) {
    game::TolvoSdk::Instance()->Rate();
    engine::PackageInfo::setPackageId("com.example.a&b c");
    game::TolvoSdk::Instance()->Rate();
    const std::string page = game::TolvoSdk::STORE_DETAILS_PAGE;
    EXPECT_EQ(opened, (std::vector<std::string>{page + "?id=" + engine::PackageInfo::DEFAULT_PACKAGE_ID,
                                                page + "?id=com.example.a%26b%20c"}));
}

}  // namespace
