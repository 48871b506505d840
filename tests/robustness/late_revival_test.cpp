// A revival video asked for at game over that ends only after the player has restarted: the
// next race is not revived in the middle of its countdown.
#include "ads/AdsFixture.h"
#include "game/screens/GameUI.h"

namespace {

using LateRevival = adstest::AdsFixture;
using adstest::Ev;

TEST_F(LateRevival, AVideoEndingAfterARestartRevivesNothing) {
    game::MainMenu::showFree = 1;
    // The ads leave the dialog reachable under them, so Restart can be pressed while the video plays.
    plugin()->settings.fullScreenTakesInput = false;
    startBridge();
    loadRace();
    ASSERT_TRUE(waitForPreloads());
    tapThroughCountdown();
    crashToGameOver(50);
    act("click Video");
    ASSERT_TRUE(plugin()->rewardedShowing());
    act("click Restart");
    const int lives = ui()->life();
    // The video runs to its end and its reward arrives.
    ASSERT_TRUE(runUntil([] { return !events.empty() && events.back() == Ev::RewardAdShowFinished; }, 150));
    frames(2);
    EXPECT_EQ(notifyCount("WATCHAD_RESUME_GAME"), 0);
    EXPECT_EQ(notifyCount("SHOW_COUNTDOWN"), 2);  // the first race's and the restart's
    EXPECT_EQ(ui()->life(), lives);
    tapThroughCountdown();
}

}  // namespace
