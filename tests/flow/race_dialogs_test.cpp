// The race's dialogs played through input: the countdown, pause, game over, name entry and
// leaving for the menu.
#include "engine/ads/SimulatedAdPlugin.h"
#include "flow/FlowFixture.h"
#include "content/flow/FlowContent.h"
#include "engine/audio/Audio.h"
#include "engine/input/Devices.h"
#include "engine/platform/SettingsStore.h"
#include "game/audio/BrascAudio.h"
#include "game/persistence/LocalDB.h"

using namespace flowtest;
using game::Game;
using game::Notifications;

namespace {
void post(int id, game::NotificationBody body = {}) { game::NotificationHub::Instance().sendNotification(id, std::move(body)); }
constexpr int START_SOUND = static_cast<int>(game::Global::AU_GAME::start);

// The digits on screen now, by name.
std::vector<std::string> digitsShown() {
    std::vector<std::string> out;
    if (auto* c = FlowFixture::countDown())
        for (auto& d : c->nums)
            if (d && d->activeSelf()) out.push_back(d->name());
    return out;
}
}  // namespace

using RaceCountdown = FlowFixture;

TEST_F(RaceCountdown, WaitsForATapThenShowsEachDigitWithItsSoundAndStarts) {
    loadRace();
    waitForHint();
    EXPECT_EQ(countDown()->hint->localPosition(), glm::vec3(0.0f));
    EXPECT_TRUE(game::BaseUI::_showList.size() == 1 && game::BaseUI::_showList[0].get() == countDown());
    // Without a tap nothing starts, however long.
    frames(150);
    EXPECT_EQ(state(), Game::ST_DEMO);
    EXPECT_EQ(notifyCount("START_GAME"), 0);
    EXPECT_EQ(notifyCount("PLAY_SOUND", START_SOUND), 0);
    EXPECT_TRUE(digitsShown().empty());

    tapScreen();
    std::vector<std::string> order;
    int soundsAtStart = -1;
    // The last digit rings higher, from the countdown's own source: heard under which digits.
    engine::AudioSource* ring = countDown()->lastBeep.get();
    ASSERT_NE(ring, nullptr);
    std::vector<std::string> ringing;
    ASSERT_TRUE(runUntil([&] {
        for (auto& d : digitsShown())
            if (order.empty() || order.back() != d) order.push_back(d);
        if (ring->isPlaying())
            for (auto& d : digitsShown())
                if (ringing.empty() || ringing.back() != d) ringing.push_back(d);
        if (notifyCount("START_GAME") == 1 && soundsAtStart < 0) soundsAtStart = notifyCount("PLAY_SOUND", START_SOUND);
        return state() == Game::ST_RUN;
    }, 150));
    EXPECT_EQ(order, (std::vector<std::string>{"Num3", "Num2", "Num1"}));
    EXPECT_EQ(ringing, std::vector<std::string>{"Num1"});
    EXPECT_EQ(soundsAtStart, 3);  // the same beep posted for every digit, the ring posts nothing
    EXPECT_FALSE(shown("CountDown"));
    EXPECT_TRUE(game::BaseUI::_showList.empty());
    // The HUD's UI still takes touches: no background left over, its camera on.
    EXPECT_FALSE(background()->activeSelf());
    EXPECT_TRUE(layer()->parent()->parent()->getComponent<engine::UICamera>()->takesInput());
    frames(60);
    EXPECT_EQ(notifyCount("START_GAME"), 1);
    EXPECT_EQ(flowErrors(), std::vector<std::string>{});
}

TEST_F(RaceCountdown, TheLastDigitsRingIsSilentWithTheSoundSwitchedOff) {
    game::LocalDB::setSoundOff(true);
    loadRace();
    waitForHint();
    tapScreen();
    bool rang = false;
    ASSERT_TRUE(runUntil([&] {
        rang = rang || countDown()->lastBeep->isPlaying();
        return state() == Game::ST_RUN;
    }, 150));
    EXPECT_FALSE(rang);
}

TEST_F(RaceCountdown, TheBackKeyEndsItAtOnceAndTheRaceControllerPauses) {
    loadRace();
    waitForHint();
    tapScreen();
    ASSERT_TRUE(runUntil([] { return digitsShown() == std::vector<std::string>{"Num2"}; }, 60));
    act("key back");
    EXPECT_FALSE(shown("CountDown"));
    EXPECT_EQ(notifyCount("START_GAME"), 1);
    EXPECT_EQ(state(), Game::ST_RUN);
    EXPECT_TRUE(shown("DlgPause"));
    EXPECT_TRUE(digitsShown().empty());
    // The digit that was falling does not come back to end the countdown a second time.
    act("click Continue");
    frames(90);
    EXPECT_EQ(notifyCount("START_GAME"), 1);
    EXPECT_EQ(notifyCount("PLAY_SOUND", START_SOUND), 2);
    EXPECT_FALSE(game::Global::m_gamePause);
}

TEST_F(RaceCountdown, APauseHoldsTheDigitsAndStopsTheStartSoundEveryFrame) {
    loadRace();
    waitForHint();
    tapScreen();
    ASSERT_TRUE(runUntil([] { return digitsShown() == std::vector<std::string>{"Num3"}; }, 60));
    ui()->OnClickPause();  // the HUD's pause button
    ASSERT_TRUE(shown("DlgPause"));
    const int sounds = notifyCount("PLAY_SOUND", START_SOUND);
    const int stops = notifyCount("STOP_SOUND", START_SOUND);
    frames(60);
    EXPECT_EQ(notifyCount("STOP_SOUND", START_SOUND), stops + 60);
    EXPECT_EQ(notifyCount("PLAY_SOUND", START_SOUND), sounds);
    EXPECT_EQ(countDown()->idxNum, 1);  // the falling digit finished; the next one waits
    EXPECT_TRUE(digitsShown().empty());
    EXPECT_EQ(notifyCount("START_GAME"), 0);

    act("click Continue");
    EXPECT_FALSE(shown("DlgPause"));
    EXPECT_FALSE(background()->activeSelf());
    ASSERT_TRUE(runUntil([] { return state() == Game::ST_RUN; }, 90));
    EXPECT_EQ(notifyCount("PLAY_SOUND", START_SOUND), 3);
    EXPECT_EQ(notifyCount("STOP_SOUND", START_SOUND), stops + 60);
}

using RacePause = FlowFixture;

TEST_F(RacePause, ButtonsSlideInOneAfterAnotherAndTheSoundToggleIsRefreshed) {
    loadRace();
    tapThroughCountdown();
    game::LocalDB::setSoundOff(true);
    const int soundOffPosts = notifyCount("SOUND_OFF");
    act("key back");  // the race controller pauses
    game::PauseDlg* p = pauseDlg();
    ASSERT_TRUE(p->IsShow());
    EXPECT_TRUE(game::Global::m_gamePause);
    EXPECT_GT(notifyCount("SOUND_OFF"), soundOffPosts);
    EXPECT_FALSE(p->node()->find("SoundBtn/SoundOn")->activeSelf());
    EXPECT_TRUE(p->node()->find("SoundBtn/SoundOff")->activeSelf());
    ASSERT_EQ(p->btns.size(), p->originPositions->size());
    // Every button is still out to the left; the later ones further out.
    float lastGap = 0.0f;
    for (size_t i = 0; i < p->btns.size(); ++i) {
        const float gap = (*p->originPositions)[i].x - p->btns[i]->position().x;
        EXPECT_GT(gap, lastGap) << i;
        lastGap = gap;
    }
    frames(18);  // 0.6 s: every button has arrived
    for (size_t i = 0; i < p->btns.size(); ++i)
        EXPECT_LT(glm::length(p->btns[i]->position() - (*p->originPositions)[i]), 1e-3f) << i;

    // The race waits while the dialog is open.
    const float z = car()->position().z;
    frames(30);
    EXPECT_EQ(car()->position().z, z);
    act("click SoundOff");
    EXPECT_FALSE(game::LocalDB::soundOff());
    act("click Continue");
    EXPECT_FALSE(p->IsShow());
    EXPECT_FALSE(game::Global::m_gamePause);
    EXPECT_TRUE(layer()->activeSelf());  // the layer stays on, with nothing of it showing
    EXPECT_FALSE(background()->activeSelf());
    frames(5);
    EXPECT_GT(car()->position().z, z);
}

TEST_F(RacePause, GameOverClosesThePauseDialogAndThenPausingIsIgnored) {
    loadRace();
    tapThroughCountdown();
    post(Notifications::PAUSE_GAME);
    ASSERT_TRUE(shown("DlgPause"));
    post(Notifications::GAME_OVER);  // as the race would
    EXPECT_FALSE(shown("DlgPause"));
    EXPECT_TRUE(shown("DlgOver"));
    EXPECT_TRUE(game::Global::m_gamePause);
    post(Notifications::PAUSE_GAME);
    act("key back");
    EXPECT_FALSE(shown("DlgPause"));
    EXPECT_TRUE(shown("DlgOver"));
}

using RaceRestart = FlowFixture;

TEST_F(RaceRestart, FromThePauseDialogAndFromGameOverInTheSameScene) {
    loadRace();
    tapThroughCountdown();
    frames(30);
    act("key back");
    act("click Restart");
    EXPECT_FALSE(shown("DlgPause"));
    EXPECT_TRUE(shown("CountDown"));
    EXPECT_EQ(state(), Game::ST_COUNTDOWN);
    EXPECT_EQ(notifyCount("SHOW_COUNTDOWN"), 2);
    tapThroughCountdown();
    EXPECT_EQ(notifyCount("START_GAME"), 2);

    crashToGameOver(500);
    act("click Restart");
    EXPECT_FALSE(shown("DlgOver"));
    EXPECT_TRUE(shown("CountDown"));
    EXPECT_FALSE(background()->activeSelf());
    EXPECT_EQ(ui()->score(), 0);
    tapThroughCountdown();
    EXPECT_EQ(notifyCount("START_GAME"), 3);
    EXPECT_EQ(notifyCount("GAME_OVER"), 1);
    EXPECT_EQ(traceEvents("scene").size(), 1u);
    EXPECT_EQ(flowErrors(), std::vector<std::string>{});
}

// The line under "TAP TO START" names the controls at hand: a connected controller first, then
// a keyboard, else the phone's tilt and the NITRO button.
TEST(RaceCountdownHint, NamesTheControlsAtHand) {
    struct Case {
        bool keyboard, controller;
        const char* line;
    };
    const Case cases[] = {
        {false, false, "Tilt to steer  -  hold NITRO to boost"},
        {true, false, "\u2190 \u2192 to steer  -  hold Space for NITRO"},
        {false, true, "Stick to steer  -  hold A for NITRO"},
        {true, true, "Stick to steer  -  hold A for NITRO"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(content::controlsHint(c.keyboard, c.controller), c.line) << c.keyboard << " " << c.controller;
}

// On screen: with the desktop's keyboard the hint says the keys; a controller connected during
// the race changes it the next time the countdown opens (a restart), and unplugged changes it back.
TEST_F(RaceCountdown, TheHintNamesTheControlsEachTimeItOpens) {
    ASSERT_TRUE(engine::Devices::keyboardPresent());
    engine::Devices::padRemoved();
    loadRace();
    waitForHint();
    auto hintLine = [] {
        engine::Node* n = layer()->find("CountDown/Hint/Help");
        auto* l = n ? n->getComponent<engine::UILabel>() : nullptr;
        return l && n->activeInHierarchy() ? l->text() : std::string("<not shown>");
    };
    EXPECT_EQ(hintLine(), content::controlsHint(true, false));
    tapThroughCountdown();
    engine::Devices::padAdded();
    frames(10);
    act("key back");
    act("click Restart");
    waitForHint();
    EXPECT_EQ(hintLine(), content::controlsHint(true, true));
    tapThroughCountdown();
    engine::Devices::padRemoved();
    act("key back");
    act("click Restart");
    waitForHint();
    EXPECT_EQ(hintLine(), content::controlsHint(true, false));
    EXPECT_EQ(flowErrors(), std::vector<std::string>{});
}

using RaceGameOver = FlowFixture;

TEST_F(RaceGameOver, ResultPanelAndGoldBonusSinceThePreviousGameOver) {
    selectCar(1);
    loadRace();
    tapThroughCountdown();
    frames(40);
    crashToGameOver(1234);
    EXPECT_EQ(ui()->gold(), hudGoldBefore + 12);
    EXPECT_EQ(game::LocalDB::gold(), savedGoldBefore + 12);
    EXPECT_TRUE(game::Global::m_gamePause);
    engine::Node* result = overDlg()->high->trans.get();
    EXPECT_EQ(labelText(result, "Score"), "1234");
    EXPECT_EQ(labelText(result, "Gold"), std::to_string(hudGoldBefore + 12));
    EXPECT_EQ(labelText(result, "Distance"), std::to_string(static_cast<int>(game::Global::m_distance)));
    EXPECT_EQ(labelText(result, "Time"), ui()->timeStr());
    EXPECT_FALSE(overDlg()->overMenuPanel->find("Free")->activeSelf());
    EXPECT_FALSE(overDlg()->overMenuPanel->find("Video")->activeSelf());
    // The bonus is saved with the dialog's opening.
    EXPECT_FALSE(engine::SettingsStore::instance().hasUnsavedChanges());

    // A revival video watched to the end: the race goes on and ends again at 1,534.
    overDlg()->WatchAdDlgOnConfirm();
    ASSERT_TRUE(game::Global::freeCoinSuccess);
    game::Global::freeCoinSuccess(100);
    EXPECT_FALSE(shown("DlgOver"));
    tapThroughCountdown();
    crashToGameOver(1534);
    EXPECT_EQ(ui()->gold(), hudGoldBefore + 3);
    EXPECT_EQ(game::LocalDB::gold(), savedGoldBefore + 3);

    // After a restart only what the score gained on the previous game over pays; less pays nothing.
    const std::pair<int, int> laterRaces[] = {{1600, 0}, {900, 0}, {1100, 2}};  // score, bonus
    for (auto [score, bonus] : laterRaces) {
        act("click Restart");
        tapThroughCountdown();
        crashToGameOver(score);
        EXPECT_EQ(ui()->gold(), hudGoldBefore + bonus) << score;
        EXPECT_EQ(game::LocalDB::gold(), savedGoldBefore + bonus) << score;
    }
}

TEST_F(RaceGameOver, VideoOffersShowOnlyWhileTheSwitchIsOn) {
    game::MainMenu::showFree = 1;
    loadRace();
    tapThroughCountdown();
    crashToGameOver(50);
    EXPECT_TRUE(overDlg()->overMenuPanel->find("Free")->activeSelf());
    EXPECT_TRUE(overDlg()->overMenuPanel->find("Video")->activeSelf());
    const int saved = game::LocalDB::gold();
    act("click Free");
    ASSERT_TRUE(game::Global::freeCoinSuccess);
    game::Global::freeCoinSuccess(100);
    EXPECT_EQ(game::LocalDB::gold(), saved + game::Global::FREE_GOLD_COUNT);
    EXPECT_EQ(labelText(overDlg()->high->trans.get(), "Gold"), std::to_string(ui()->gold()));
}

struct SubmitCase {
    const char* what;
    std::vector<std::string> lines;       // between "click Submit" and "click Yes"
    std::string rankName;                 // the entry the rank list gets
    std::optional<std::string> playName;  // none: the key is not stored
};

class RaceSubmit : public FlowFixture, public ::testing::WithParamInterface<SubmitCase> {};

TEST_P(RaceSubmit, PutsTheScoreIntoTheRankListUnderTheNameGiven) {
    const SubmitCase& c = GetParam();
    loadRace();
    tapThroughCountdown();
    crashToGameOver(777);
    act("click Submit");
    game::SubmitScore* submit = overDlg()->submit.get();
    EXPECT_TRUE(submit->active());
    EXPECT_EQ(labelText(submit->trans.get(), "YOUscore/Score"), "777");
    EXPECT_EQ(submit->name(), "ENTER NAME");
    frames(20);  // the panels have swapped
    EXPECT_FALSE(overDlg()->high->active());
    EXPECT_EQ(submit->trans->localPosition(), glm::vec3(0.0f));
    for (const std::string& line : c.lines) act(line);
    act("click Yes");
    frames(20);
    EXPECT_TRUE(overDlg()->high->active());
    EXPECT_FALSE(submit->active());

    const auto& ranks = game::LocalDB::rankList();
    ASSERT_EQ(ranks.size(), 1u);
    EXPECT_EQ(ranks[0], game::RankObj(c.rankName, 777));
    engine::SettingsStore& store = engine::SettingsStore::instance();
    ASSERT_EQ(store.hasKey("playName"), c.playName.has_value());
    if (!c.playName) return;
    EXPECT_EQ(store.getString("playName"), *c.playName);
    // The next name panel opens with the name stored; "No" adds nothing.
    act("click Submit");
    EXPECT_EQ(submit->name(), *c.playName);
    act("click No");
    frames(20);
    EXPECT_FALSE(submit->active());
    EXPECT_EQ(game::LocalDB::rankList().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Names, RaceSubmit,
    ::testing::Values(SubmitCase{"Placeholder", {}, "Player1", std::nullopt},
                      SubmitCase{"Emptied", {"click EnterName"}, "Player1", std::string()},
                      SubmitCase{"Typed", {"type Ann"}, "Ann", std::string("Ann")}),
    [](const ::testing::TestParamInfo<SubmitCase>& info) { return std::string(info.param.what); });

// A race goes into the rank list once, however often its score is entered: Yes pressed again
// while the panel slides away, the panel opened again for another name, the same race entered
// again after a revival. Only a new race adds a new entry.
struct EnterAgainCase {
    const char* what;
    std::vector<std::string> after;        // after the first "click Yes"; "revive 900" and
                                           // "restart 900" end the race again at that score
    std::vector<game::RankObj> expected;   // the whole list, best first
};

class RaceEnterAgain : public FlowFixture, public ::testing::WithParamInterface<EnterAgainCase> {};

TEST_P(RaceEnterAgain, ARaceHoldsOneEntry) {
    const EnterAgainCase& c = GetParam();
    // An earlier race that scored the same under the same name stays.
    game::LocalDB::addScore("Ann", 777);
    loadRace();
    tapThroughCountdown();
    crashToGameOver(777);
    act("click Submit");
    frames(20);
    act("type Ann");
    act("click Yes");
    for (const std::string& line : c.after) {
        if (line.rfind("revive ", 0) == 0 || line.rfind("restart ", 0) == 0) {
            frames(20);
            if (line[1] == 'e' && line[2] == 'v') {
                overDlg()->WatchAdDlgOnConfirm();
                ASSERT_TRUE(game::Global::freeCoinSuccess);
                game::Global::freeCoinSuccess(100);
            } else {
                act("click Restart");
            }
            tapThroughCountdown();
            crashToGameOver(std::stoi(line.substr(line.find(' ') + 1)));
        } else {
            act(line);
        }
    }
    frames(20);
    EXPECT_EQ(game::LocalDB::rankList(), c.expected);
    // What is stored is what the list shows.
    std::vector<game::RankObj> stored;
    std::string error;
    ASSERT_TRUE(game::RankObj::listFromJson(engine::SettingsStore::instance().getString(game::LocalDB::RANK_LIST),
                                            stored, error)) << error;
    EXPECT_EQ(stored, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Submissions, RaceEnterAgain,
    ::testing::Values(
        EnterAgainCase{"Once", {}, {{"Ann", 777}, {"Ann", 777}}},
        EnterAgainCase{"YesPressedAgainAndAgain", {"click Yes", "click Yes", "click Yes", "click Yes"},
                       {{"Ann", 777}, {"Ann", 777}}},
        EnterAgainCase{"EnteredAgainUnderAnotherName",
                       {"click Submit", "type Bo", "click Yes", "click Yes"},
                       {{"Ann", 777}, {"Bo", 777}}},
        EnterAgainCase{"EnteredAgainAfterARevival", {"revive 900", "click Submit", "click Yes"},
                       {{"Ann", 900}, {"Ann", 777}}},
        EnterAgainCase{"ANewRaceIsANewEntry", {"restart 900", "click Submit", "click Yes"},
                       {{"Ann", 900}, {"Ann", 777}, {"Ann", 777}}}),
    [](const ::testing::TestParamInfo<EnterAgainCase>& info) { return std::string(info.param.what); });

using RaceLeave = FlowFixture;

TEST_F(RaceLeave, MenuGoesThroughTheLoadingScreenToTheMenuScene) {
    loadRace();
    tapThroughCountdown();
    crashToGameOver(300);
    act("click Menu");
    EXPECT_EQ(notifyCount("SHOW_SELECT_CAR"), 1);
    EXPECT_FALSE(shown("DlgOver"));
    EXPECT_TRUE(shown("Loading"));
    engine::Node* loadingNode = layer()->find("Loading");
    auto* loading = loadingNode->getComponent<game::Loading>();
    EXPECT_EQ(labelText(loadingNode, "Num"), "0%");
    EXPECT_FALSE(engine::SettingsStore::instance().hasUnsavedChanges());
    // The race's mediator is gone: its requests find no listener.
    post(Notifications::PAUSE_GAME);
    EXPECT_FALSE(shown("DlgPause"));
    frames(4);
    ASSERT_TRUE(loading->async());
    EXPECT_GT(loading->async()->progress(), 0.0f);
    EXPECT_EQ(labelText(loadingNode, "Num"), game::Loading::ProgressText(loading->async()->progress()));
    ASSERT_TRUE(runUntil([] { return engine::SceneManager::activeSceneName() == "Menu"; }, 20));
    frames(1);
    EXPECT_EQ(game(), nullptr);

    // A new race in a newly loaded scene has its own mediator and countdown.
    ASSERT_TRUE(engine::SceneManager::loadSceneNow("Game"));
    frames(2);
    EXPECT_EQ(state(), Game::ST_COUNTDOWN);
    EXPECT_TRUE(shown("CountDown"));
    EXPECT_EQ(flowErrors(), std::vector<std::string>{});
}

// After "Menu" the old race has no screen on show: the back key on the loading screen reaches
// neither its pause (no interstitial, no PAUSE_GAME) nor its countdown (no START_GAME), and a
// tap does not go on with the countdown.
TEST_F(RaceLeave, TheBackKeyOnTheLoadingScreenDoesNothing) {
    enum class From { GameOver, PausedRace, PausedCountdown };
    const std::pair<From, const char*> cases[] = {
        {From::GameOver, "game over"},
        {From::PausedRace, "race paused by the back key"},
        {From::PausedCountdown, "countdown paused by the HUD's button"},
    };
    for (const auto& [from, what] : cases) {
        SCOPED_TRACE(what);
        loadRace();
        if (from == From::PausedCountdown) {
            waitForHint();
            act("click PauseBtn");
        } else {
            tapThroughCountdown();
            if (from == From::GameOver) crashToGameOver(300);
            else act("key back");
        }
        frames(10);  // the pause dialog's buttons slide in
        ASSERT_TRUE(shown("DlgPause") || shown("DlgOver"));
        // The menu scene of an earlier case started the ads: the interstitial over the dialog
        // is closed first.
        if (engine::Ads::simulated()->interstitialShowing()) {
            ASSERT_TRUE(runUntil([] { return engine::Ads::simulated()->controlShown(engine::SimulatedAdPlugin::CLOSE_CONTROL); }, 45));
            act("click AdClose");
        }
        act("click Menu");
        ASSERT_TRUE(shown("Loading"));
        const int leftAt = static_cast<int>(engine::Time::frameCount());
        for (int i = 0; i < 3; ++i) {
            act("key back");
            act("tap 0.5 0.5");  // nor does a tap go on with the countdown
        }
        EXPECT_FALSE(countDown()->enabled() || countDown()->isTouchToGo);
        ASSERT_TRUE(runUntil([] { return engine::SceneManager::activeSceneName() == "Menu"; }, 20));
        for (auto& j : traceEvents("notify"))
            if (j["f"].get<int>() > leftAt) {
                EXPECT_NE(j.value("name", ""), "PAUSE_GAME");
                EXPECT_NE(j.value("name", ""), "START_GAME");
                EXPECT_FALSE(j.value("name", "") == "PLAY_SOUND" && j["body"] == START_SOUND);
            }
        for (auto& j : traceEvents("log"))
            if (j["f"].get<int>() > leftAt) { EXPECT_NE(j.value("msg", ""), "show inter"); }
        EXPECT_EQ(flowErrors(), std::vector<std::string>{});
    }
}

TEST_F(RaceLeave, TheMenuPlaceholderPlaysTheRaceAgain) {
    engine::SceneManager::registerScene("FlowMenu", content::buildMenuScene);
    ASSERT_TRUE(engine::SceneManager::loadSceneNow("FlowMenu"));
    frames(2);
    act("click Play");
    ASSERT_TRUE(runUntil([] { return engine::SceneManager::activeSceneName() == "Game"; }, 20));
    frames(2);
    EXPECT_TRUE(shown("CountDown"));
    EXPECT_EQ(flowErrors(), std::vector<std::string>{});
}

TEST(LoadingText, ShowsTheProgressAsAWholePercentage) {
    const std::pair<float, const char*> cases[] = {{0.0f, "0%"}, {0.5f, "50%"}, {0.999f, "99%"}, {1.0f, "100%"}};
    for (auto& [progress, text] : cases) EXPECT_EQ(game::Loading::ProgressText(progress), text) << progress;
}

using RaceSounds = FlowFixture;

TEST_F(RaceSounds, TheStartSoundPlaysOnTheScenePlayerAndAPauseStopsIt) {
    game::LocalDB::setSoundOff(false);
    loadRace();
    game::BrascAudio* audio = game::BrascAudio::Find();
    ASSERT_NE(audio, nullptr);
    waitForHint();
    EXPECT_FALSE(audio->SoundOff());  // set from the saved switch when the race starts
    tapScreen();
    ASSERT_TRUE(runUntil([&] { return audio->IsPlaying(START_SOUND); }, 30));
    ui()->OnClickPause();
    frames(1);
    EXPECT_FALSE(audio->IsPlaying(START_SOUND));
    act("click SoundOn");  // the pause dialog's toggle: sound off
    EXPECT_TRUE(audio->SoundOff());
    EXPECT_TRUE(game::LocalDB::soundOff());
}
