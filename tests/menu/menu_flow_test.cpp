// The menu's screen flow: what the first visit and a return from a race show, and the back key
// through the screens and dialogs.
#include "menu/MenuFixture.h"
#include "engine/platform/SettingsStore.h"
#include "game/audio/BrascAudio.h"

using game::LocalDB;

namespace {

class MenuFlow : public menutest::MenuFixture {
protected:
    void back(int settle = 12) {
        act("key back");
        frames(settle);
    }
    // Exactly these screens of the base layer are showing.
    static void expectScreens(std::initializer_list<const char*> on) {
        for (const char* s : {"MainMenu", "HelpDlg", "RankDlg", "SelectCarDlg"}) {
            const bool want = std::find_if(on.begin(), on.end(), [s](const char* o) { return std::string(o) == s; }) !=
                              on.end();
            EXPECT_EQ(shown(s), want) << s;
        }
    }
};

TEST_F(MenuFlow, TheBackKeyLeadsFromEveryScreenToTheMainMenu) {
    loadMenu();
    expectScreens({"MainMenu"});
    for (const char* button : {"help", "rank", "play"}) {
        SCOPED_TRACE(button);
        click(button);
        EXPECT_FALSE(shown("MainMenu"));
        back();
        expectScreens({"MainMenu"});
    }
    // The car models leave with car selection.
    EXPECT_FALSE(selectCar()->carRoot->activeInHierarchy());

    // The back key on the main menu saves and asks the SDK to exit; the menu stays as it was.
    LocalDB::setGold(77);
    back();
    EXPECT_EQ(notifyCount("SHOW_EXIT"), 1);
    EXPECT_EQ(engine::SettingsStore(root + "/data").getInt(LocalDB::GOLD, 0), 77);
    expectScreens({"MainMenu"});
    EXPECT_EQ(errors, std::vector<std::string>{});
}

TEST_F(MenuFlow, ComingBackFromARaceOpensCarSelectionWhoseBackShowsTheMainMenu) {
    game::MainMenu::firstEnter = false;
    loadMenu("Menu");
    expectScreens({"SelectCarDlg"});
    EXPECT_TRUE(selectCar()->carRoot->activeInHierarchy());
    back();
    expectScreens({"MainMenu"});
    // "help" and back by its own button.
    click("help");
    click("backBtn");
    expectScreens({"MainMenu"});
}

TEST_F(MenuFlow, TheRateDialogCoversTheMenuUntilItHasSlidOut) {
    loadMenu();
    click("rate");
    EXPECT_TRUE(shown("RateDlg"));
    expectScreens({"MainMenu"});  // stays under the dialog
    click("play");                // covered
    expectScreens({"MainMenu"});
    click("confirmBtn");  // the store page; the dialog stays
    EXPECT_TRUE(shown("RateDlg"));
    back(3);  // sliding out
    click("play", 0);
    expectScreens({"MainMenu"});
    frames(12);
    EXPECT_FALSE(shown("RateDlg"));
    EXPECT_FALSE(shown("Background"));
    click("play");
    expectScreens({"SelectCarDlg"});
}

TEST_F(MenuFlow, TheBackKeyClosesTheNotEnoughGoldDialogAndKeepsCarSelection) {
    loadMenu();
    click("play");
    click("RightBtn");
    click("playBtn");
    ASSERT_TRUE(shown("NotEnoughGoldDlg"));
    back();
    EXPECT_FALSE(shown("NotEnoughGoldDlg"));
    expectScreens({"SelectCarDlg"});
    back();
    expectScreens({"MainMenu"});
}

TEST_F(MenuFlow, ClicksSoundOnTheMenuPlayerAndTheToggleSilencesIt) {
    loadMenu();
    game::BrascAudio* audio = game::BrascAudio::Find();
    ASSERT_NE(audio, nullptr);
    EXPECT_FALSE(audio->SoundOff());
    const int clickSound = static_cast<int>(game::Global::AU_MAIN::click);
    click("help", 1);
    EXPECT_TRUE(audio->IsPlaying(clickSound));
    click("backBtn");
    click("SoundOn", 1);
    EXPECT_TRUE(audio->SoundOff());
    EXPECT_TRUE(LocalDB::soundOff());
    EXPECT_TRUE(shown("MainMenu/SoundBtn/SoundOff"));
    EXPECT_FALSE(shown("MainMenu/SoundBtn/SoundOn"));
}

TEST_F(MenuFlow, TheExtraLifeOfferStaysClosedWhileTheVideoOffersAreOff) {
    loadMenu();
    click("play");
    click("playBtn", 1);
    EXPECT_EQ(notifyCount("SHOW_AD_TOOL_DLG"), 1);
    EXPECT_FALSE(shown("LifeAD"));
    EXPECT_FALSE(game::Global::adExtraLife);
    EXPECT_EQ(notifyCount("LOAD_GAME"), 1);
    // The menu's mediator has left the hub: its notifications reach nobody now.
    game::NotificationHub::Instance().sendNotification(game::Notifications::SHOW_MAIN);
    EXPECT_FALSE(shown("MainMenu"));
}

}  // namespace
