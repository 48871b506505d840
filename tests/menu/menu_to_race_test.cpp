// From the menu to a race and back, as a player goes: buy a car, race it, return to car
// selection.
#include "menu/MenuFixture.h"
#include "app/Autopilot.h"
#include "engine/platform/SettingsStore.h"

using game::LocalDB;

namespace {

class MenuToRace : public menutest::MenuFixture {};

TEST_F(MenuToRace, ABoughtCarIsRacedWithItsOwnLivesAndTheRaceReturnsToCarSelection) {
    saved(7000);
    loadMenu();
    click("play");
    click("RightBtn");
    click("buyBtn");
    EXPECT_EQ(LocalDB::gold(), 7000 - game::Global::CAR_PRICE[1]);
    click("playBtn", 1);
    EXPECT_TRUE(shown("Loading"));
    EXPECT_EQ(label("SelectCarDlg/TopBar/GoldPanel/gold"), std::to_string(7000 - game::Global::CAR_PRICE[1]));
    ASSERT_TRUE(runUntil([] { return engine::SceneManager::activeSceneName() == "Game"; }, 30));
    frames(2);
    ASSERT_NE(game(), nullptr);
    EXPECT_EQ(game::Game::selectCar, 1);
    EXPECT_EQ(game()->carLife(), game::Global::CAR_LIFE[1]);
    EXPECT_EQ(ui()->life(), game::Global::CAR_LIFE[1]);
    startRacing();

    // The race's "Menu": back to car selection with the raced car on show, not the main menu.
    game::NotificationHub::Instance().sendNotification(game::Notifications::SHOW_SELECT_CAR);
    ASSERT_TRUE(runUntil([] { return engine::SceneManager::activeSceneName() == "Menu"; }, 30));
    frames(2);
    EXPECT_TRUE(shown("SelectCarDlg"));
    EXPECT_FALSE(shown("MainMenu"));
    EXPECT_EQ(selectCar()->curCarIdx, 1);
    EXPECT_EQ(engine::SettingsStore(root + "/data").getInt(LocalDB::SELECT_CAR, 0), 1);
    EXPECT_EQ(errors, std::vector<std::string>{});
}

TEST_F(MenuToRace, TheAutopilotClicksFromTheMainMenuIntoARace) {
    app::Autopilot pilot;
    engine::Engine::addSystem(&pilot);
    loadMenu();
    const bool racing = runUntil([] { return state() == game::Game::ST_RUN; }, 600);
    engine::Engine::removeSystem(&pilot);
    ASSERT_TRUE(racing);
    EXPECT_EQ(engine::SceneManager::activeSceneName(), "Game");
    EXPECT_EQ(notifyCount("LOAD_GAME"), 1);
}

TEST_F(MenuToRace, WithTheVideoOffersOnTheFirstGiftBoxIsAFreeExtraLife) {
    game::MainMenu::showFree = 1;
    loadMenu();
    click("play");
    click("playBtn", 1);
    ASSERT_TRUE(shown("LifeAD"));
    EXPECT_TRUE(shown("LifeAD/guide"));
    EXPECT_FALSE(shown("LifeAD/adsTxt"));
    EXPECT_EQ(notifyCount("LOAD_GAME"), 0);

    // The back key withdraws the offer and keeps car selection.
    act("key back");
    EXPECT_FALSE(shown("LifeAD"));
    EXPECT_TRUE(shown("SelectCarDlg"));

    click("playBtn", 1);
    click("GiftBox", 40);  // the box opens over 0.9 s
    EXPECT_TRUE(game::Global::adExtraLife);
    EXPECT_FALSE(LocalDB::getFirstOpen());  // the free box is used up
    click("startBtn", 1);
    EXPECT_EQ(notifyCount("START_RACING"), 1);
    ASSERT_TRUE(runUntil([] { return engine::SceneManager::activeSceneName() == "Game"; }, 30));
    frames(2);
    EXPECT_EQ(ui()->life(), game::Global::CAR_LIFE[0] + 1);
    EXPECT_FALSE(game::Global::adExtraLife);
}

}  // namespace
