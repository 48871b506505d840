// Ads in play: the banner in races and not on the menu screens, interstitials on pause and game
// over, rewarded videos paying free gold or a revival, the reward flows of Global, and the
// extra-life gift box before a race.
#include "ads/AdsFixture.h"
#include "engine/platform/SettingsStore.h"
#include "game/screens/AdToolDlg.h"
#include "engine/ui/UICamera.h"
#include "engine/ui/UIRoot.h"
#include "engine/ui/Widgets.h"

namespace {

using adstest::AdsFixture;
using adstest::Ev;
using game::Global;
using game::LocalDB;
using game::TolvoSdkListener;

class AdFlows : public AdsFixture {
protected:
    static int watchSubscriptions() { return TolvoSdkListener::OnAdEvent.count(&Global::watchAdFreeCoinSuccess); }
    static bool raceLoaded() { return engine::SceneManager::activeSceneName() == "Game" && game() && ui(); }
    static bool menuLoaded() { return engine::SceneManager::activeSceneName() == "Menu"; }
};

TEST_F(AdFlows, TheBannerShowsInRacesAndClosesWhenTheMenuScreensOpen) {
    startBridge();
    loadMenu();
    EXPECT_FALSE(plugin()->bannerShown());
    EXPECT_GE(plugin()->counts().bannerRemovals, 1) << "the main menu closes it when shown";
    click("play");
    click("playBtn", 1);
    ASSERT_TRUE(runUntil(raceLoaded, 200));
    frames(2);
    EXPECT_TRUE(plugin()->bannerShown());

    tapThroughCountdown();
    act("click PauseBtn");
    closeInterstitial();
    act("click Menu");
    ASSERT_TRUE(runUntil([] { return menuLoaded() && menuShown("SelectCarDlg"); }, 200));
    EXPECT_FALSE(plugin()->bannerShown()) << "car selection closes it";
    std::vector<game::admobdemo*> bridges;
    engine::findObjectsOfType(bridges, true);
    EXPECT_EQ(bridges.size(), 1u) << "the menu scene builds no second bridge";
}

TEST_F(AdFlows, PauseAndGameOverShowAnInterstitial) {
    startBridge();
    loadRace();
    ASSERT_TRUE(waitForPreloads());
    tapThroughCountdown();
    act("click PauseBtn");
    EXPECT_EQ(plugin()->counts().interstitialShows, 1);
    closeInterstitial();
    act("click Continue");
    // The closed interstitial is followed by the next one's preload.
    ASSERT_TRUE(runUntil([] { return plugin()->isInterstitialReady(); }, 90));
    ASSERT_EQ(state(), game::Game::ST_RUN);
    crashToGameOver(10);
    EXPECT_EQ(plugin()->counts().interstitialShows, 2);
}

struct GoldCase {
    const char* name;
    engine::SimulatedAdPlugin::Outcome load;
    bool watchedToEnd;
    int paid;
    Ev lastEvent;
};

TEST_F(AdFlows, TheNotEnoughGoldVideoPaysOnlyWhenWatchedToTheEnd) {
    const GoldCase cases[] = {
        {"watched", engine::SimulatedAdPlugin::Outcome::Fill, true, Global::FREE_GOLD_COUNT, Ev::RewardAdShowFinished},
        {"closed early", engine::SimulatedAdPlugin::Outcome::Fill, false, 0, Ev::RewardAdClosed},
        {"no video to be had", engine::SimulatedAdPlugin::Outcome::Error, true, 0, Ev::RewardAdLoadFailed},
    };
    for (const GoldCase& c : cases) {
        SCOPED_TRACE(c.name);
        engine::Engine::reset();
        resetAds();
        game::BaseUI::ClearShowList();
        game::MainMenu::firstEnter = true;
        engine::SettingsStore::instance().deleteAll();
        game::LocalDB::reset();
        LocalDB::setGold(10);
        LocalDB::save();
        plugin()->settings.rewardedLoad = c.load;
        plugin()->settings.videoWatchedToEnd = c.watchedToEnd;
        startBridge();
        loadMenu();
        frames(20);  // the preloads are back
        click("play");
        click("RightBtn");
        click("buyBtn");
        ASSERT_TRUE(menuShown("NotEnoughGoldDlg"));
        click("confirmBtn", 1);
        EXPECT_EQ(game::TolvoSdk::Instance()->RewardCurID, 1);
        ASSERT_TRUE(runUntil([] { return !events.empty() && events.back() != Ev::RewardAdShowStart; }, 120));
        frames(10);
        EXPECT_EQ(events.back(), c.lastEvent);
        EXPECT_EQ(LocalDB::gold(), 10 + c.paid);
        engine::SettingsStore disk(root + "/data");
        EXPECT_EQ(disk.getInt(LocalDB::GOLD, -1), 10 + c.paid) << "paid gold is saved at once";
        EXPECT_EQ(watchSubscriptions(), c.paid ? 0 : 1);
        // A later finished video pays only if none has been paid since the request.
        frames(120);
        game::admobdemo::rewardrevie();
        EXPECT_EQ(LocalDB::gold(), 10 + Global::FREE_GOLD_COUNT);
    }
}

TEST_F(AdFlows, ARevivalVideoAtGameOverResumesTheRace) {
    startBridge();
    loadRace();
    ASSERT_TRUE(waitForPreloads());
    tapThroughCountdown();
    crashToGameOver(50);
    closeInterstitial();
    flowtest::FlowFixture::overDlg()->WatchAdDlgOnConfirm();
    EXPECT_EQ(game::TolvoSdk::Instance()->RewardCurID, 0);
    EXPECT_TRUE(plugin()->rewardedShowing());
    ASSERT_TRUE(runUntil([] { return !shown("DlgOver"); }, 120));
    EXPECT_EQ(notifyCount("WATCHAD_RESUME_GAME"), 1);
    EXPECT_EQ(events, (std::vector<Ev>{Ev::RewardAdShowStart, Ev::RewardAdClosed, Ev::RewardAdShowFinished}));
    tapThroughCountdown();
}

TEST_F(AdFlows, OneFinishedVideoRunsTheLatestRequestsActionOnce) {
    int coin = 0, revive = 0, value = 0;
    auto coinAction = [&](int v) { ++coin, value = v; };
    Global::getFreeCoin(coinAction);
    Global::getFreeCoin(coinAction);
    EXPECT_EQ(watchSubscriptions(), 1);
    game::admobdemo::rewardrevie();
    EXPECT_EQ(coin, 1);
    EXPECT_EQ(value, 100);
    EXPECT_EQ(watchSubscriptions(), 0);
    game::admobdemo::rewardrevie();
    EXPECT_EQ(coin, 1) << "no request, no payment";

    // Closed before the reward, or a failed load: nothing; the action waits for a finished video.
    Global::getFreeCoin(coinAction);
    TolvoSdkListener::ExeOnEvent(Ev::RewardAdClosed);
    TolvoSdkListener::ExeOnEvent(Ev::RewardAdLoadFailed);
    EXPECT_EQ(coin, 1);
    EXPECT_EQ(watchSubscriptions(), 1);
    game::admobdemo::rewardrevie();
    EXPECT_EQ(coin, 2);

    // Free gold asked for, then a revival: only the revival is paid.
    Global::getFreeCoin(coinAction);
    Global::getFreeRevive([&](int) { ++revive; });
    EXPECT_EQ(game::TolvoSdk::Instance()->RewardCurID, 0);
    game::admobdemo::rewardrevie();
    EXPECT_EQ(coin, 2);
    EXPECT_EQ(revive, 1);
}

TEST_F(AdFlows, TheListenerLivesOnOnePersistentNode) {
    TolvoSdkListener* l = TolvoSdkListener::Instance();
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->node()->name(), "TolvoSdkListener");
    loadRace();
    EXPECT_EQ(TolvoSdkListener::Instance(), l);
    std::vector<TolvoSdkListener*> all;
    engine::findObjectsOfType(all, true);
    EXPECT_EQ(all.size(), 1u);
}

// ---- The extra-life gift box (only while the video offers are on) ------------------------------

class GiftBox : public AdFlows {
protected:
    void SetUp() override {
        AdFlows::SetUp();
        game::MainMenu::showFree = 1;
    }
    void TearDown() override {
        game::MainMenu::showFree = 0;
        AdFlows::TearDown();
    }
    // Car selection, then its race button: the gift box opens.
    void openOffer(bool firstEver) {
        if (!firstEver) LocalDB::updateFirstOpen(false);
        startBridge();
        loadMenu();
        ASSERT_TRUE(waitForPreloads());
        click("play");
        click("playBtn", 1);
        ASSERT_TRUE(menuShown("LifeAD"));
    }
};

TEST_F(GiftBox, TheFirstBoxIsFreeAndItsLifeReachesTheRace) {
    openOffer(true);
    EXPECT_TRUE(menuShown("LifeAD/guide"));
    EXPECT_FALSE(menuShown("LifeAD/adsTxt"));
    act("click GiftBox");
    frames(20);  // 0.7 s: the box is still opening
    EXPECT_FALSE(Global::adExtraLife);
    EXPECT_FALSE(menuShown("LifeAD/guide"));
    frames(10);
    EXPECT_TRUE(Global::adExtraLife);
    EXPECT_FALSE(LocalDB::getFirstOpen());
    EXPECT_EQ(plugin()->counts().interstitialShows, 0) << "the first box shows no ad";

    click("startBtn", 1);
    EXPECT_FALSE(menuShown("LifeAD"));
    ASSERT_TRUE(runUntil(raceLoaded, 200));
    frames(2);
    EXPECT_EQ(ui()->life(), Global::CAR_LIFE[0] + 1);
    EXPECT_FALSE(Global::adExtraLife);
}

struct BoxCase {
    const char* name;
    bool firstEver;
    bool openBox;
    int waitFrames;     // after the box was pressed
    const char* close;  // "key back" or "click startBtn"
    bool extraLife;     // afterwards
    int ads;            // interstitials shown
    bool race;          // the race is being loaded
};

TEST_F(GiftBox, OpeningSkippingAndBackingOut) {
    const BoxCase cases[] = {
        {"later box opened, then raced", false, true, 30, "click startBtn", true, 1, true},
        {"first offer raced unopened", true, false, 0, "click startBtn", false, 0, true},
        {"first box opened, then backed out", true, true, 30, "key back", false, 0, false},
        {"later box backed out while opening", false, true, 5, "key back", false, 0, false},
    };
    for (const BoxCase& c : cases) {
        SCOPED_TRACE(c.name);
        engine::Engine::reset();
        resetAds();
        game::BaseUI::ClearShowList();
        game::MainMenu::firstEnter = true;
        engine::SettingsStore::instance().deleteAll();
        engine::SettingsStore::instance().save();
        game::LocalDB::reset();
        const int loadsBefore = notifyCount("LOAD_GAME");
        openOffer(c.firstEver);
        EXPECT_EQ(menuShown("LifeAD/adsTxt"), !c.firstEver);
        if (c.openBox) act("click GiftBox");
        frames(c.waitFrames);
        if (plugin()->interstitialShowing()) closeInterstitial();  // the box's ad covers the dialog
        act(c.close);
        const bool extraLife = Global::adExtraLife;  // before a race loads and takes it
        frames(40);                                  // past the end of any box opening
        EXPECT_FALSE(menuShown("LifeAD"));
        EXPECT_EQ(extraLife, c.extraLife);
        if (!c.race) { EXPECT_FALSE(Global::adExtraLife); }
        EXPECT_EQ(plugin()->counts().interstitialShows, c.ads);
        EXPECT_FALSE(LocalDB::getFirstOpen() && (c.close == std::string("click startBtn") || c.waitFrames >= 27))
            << "the free box is used up by opening it or by racing";
        EXPECT_EQ(notifyCount("LOAD_GAME") - loadsBefore, c.race ? 1 : 0);
        if (!c.race) { EXPECT_TRUE(menuShown("SelectCarDlg")); }
    }
}

}  // namespace

namespace {

using adstest::AdsFixture;

// The interstitial of the pause button covers the paused race: nothing under it can be pressed,
// the back key does not resume it, and the race stands still until the ad is closed.
TEST_F(AdFlows, ThePauseInterstitialKeepsTheRaceStillUntilItIsClosed) {
    startBridge();
    loadRace();
    ASSERT_TRUE(waitForPreloads());
    tapThroughCountdown();
    frames(30);
    act("click PauseBtn");
    ASSERT_TRUE(plugin()->interstitialShowing());
    const float distance = Global::m_distance;
    const int clock = ui()->time();
    act("click Continue");  // covered by the ad
    act("key back");        // before its close button: taken by the ad, not the race
    frames(20);
    EXPECT_TRUE(plugin()->interstitialShowing());
    EXPECT_TRUE(Global::m_gamePause);
    EXPECT_TRUE(shown("DlgPause"));
    EXPECT_EQ(Global::m_distance, distance);
    EXPECT_EQ(ui()->time(), clock);
    closeInterstitial();
    EXPECT_TRUE(Global::m_gamePause) << "closing the ad leaves the pause dialog to the player";
    act("click Continue");
    frames(10);
    EXPECT_FALSE(Global::m_gamePause);
    EXPECT_GT(Global::m_distance, distance);
}

// GIFT BOX on the game-over dialog shows an interstitial, and only once the game over's own ad
// was closed and the next one has loaded.
TEST_F(AdFlows, TheGameOverGiftBoxShowsAnInterstitial) {
    startBridge();
    loadRace();
    ASSERT_TRUE(waitForPreloads());
    tapThroughCountdown();
    crashToGameOver(30);
    ASSERT_TRUE(plugin()->interstitialShowing()) << "the game over's own ad";
    act("click Box");  // covered by that ad
    EXPECT_EQ(plugin()->counts().interstitialShows, 1);
    closeInterstitial();
    ASSERT_TRUE(runUntil([] { return plugin()->isInterstitialReady(); }, 30));
    act("click Box");
    EXPECT_EQ(plugin()->counts().interstitialShows, 2);
    EXPECT_TRUE(plugin()->interstitialShowing());
    EXPECT_FALSE(plugin()->controlShown(engine::SimulatedAdPlugin::CLOSE_CONTROL));
    closeInterstitial();
    EXPECT_TRUE(shown("DlgOver"));
}

}  // namespace

namespace {

// With the banner up in a race, every control of the HUD lies above its strip and a touch at
// its centre reaches it.
TEST_F(AdFlows, TheRaceBannerLeavesEveryHudControlUncovered) {
    startBridge();
    loadRace();
    ASSERT_TRUE(waitForPreloads());
    tapThroughCountdown();
    ASSERT_TRUE(plugin()->bannerShown());
    const engine::Rect2D banner = plugin()->layout().banner;
    ASSERT_GT(banner.h, 0.0f);
    std::vector<engine::UICamera*> cams;
    engine::UICamera::cameras(cams);
    std::vector<engine::UICollider*> controls;
    int checked = 0;
    for (engine::UICamera* cam : cams) {
        engine::UICamera::collidersOf(cam->root(), controls);
        for (engine::UICollider* c : controls) {
            SCOPED_TRACE(c->node()->name());
            const engine::UIRect r = c->uiRect();
            const float bottomPx = engine::UIRoot::uiToScreen({r.center().x, r.min.y}).y;
            EXPECT_LE(bottomPx, banner.y + 0.5f);
            EXPECT_EQ(engine::UICamera::raycast(engine::UIRoot::uiToScreen(r.center())), c);
            ++checked;
        }
    }
    EXPECT_GE(checked, 2) << "the pause and nitro buttons at least";
}

}  // namespace
