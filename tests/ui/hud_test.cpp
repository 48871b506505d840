// The race HUD on its own (no race running): the time format, speed and its bar, the lives bar,
// the near-miss combo and its bonus texts, the power-up icons' timed hides, the notices and
// effects, and its buttons by name.
#include "persistence/PersistFixture.h"
#include "content/ui/HudContent.h"
#include "content/ui/UIBuild.h"
#include "engine/input/Input.h"
#include "engine/platform/Screen.h"
#include "engine/tween/Tween.h"
#include "engine/ui/UI.h"
#include "game/screens/GameUI.h"
#include "game/screens/Notifications.h"
#include "game/world/Global.h"
#include <algorithm>

using namespace game;

namespace {

// Stands in for the rest of the game on the notification hub: what arrives under the two
// subscribed ids is kept in order as an id and an integer, and the tests count the pairs
// afterwards.
struct Recorder : Mediator {
    std::vector<std::pair<int, int>> got;  // id, int body
    std::vector<int> listNotificationInterests() const override {
        // A test that wants to count another notification has to add its id here first.
        return {Notifications::PLAY_SOUND, Notifications::PAUSE_GAME};
    }
    void handleNotification(const Notification& n) override { got.emplace_back(n.id, n.body.asInt(-1)); }
    // The body is part of the match. A near miss is stored as {PLAY_SOUND, 9}, so
    // count(PLAY_SOUND) with the default body of -1 leaves it out, while a pause request, recorded
    // with the fallback -1, is found by that default.
    int count(int id, int body = -1) const {
        return static_cast<int>(std::count(got.begin(), got.end(), std::pair<int, int>(id, body)));
    }
};

// Builds the HUD under a UI root with no race behind it. The tests call its setters and effects
// directly and run frames to start it, deliver input or let time pass. Global's values, the hub,
// the UI camera and the tweens outlive a single test, so state is reset around each one.
class Hud : public PersistFixture {
protected:
    // Shared state is cleared before the HUD exists. The recorder joins last, so nothing sent
    // while the HUD is being built is counted. The HUD itself starts in the first frame a test
    // runs.
    void SetUp() override {
        PersistFixture::SetUp();
        Global::resetShared();
        GameUI::speedUpPressBtn = false;
        engine::Node::create("Global")->addComponent<Global>();
        root = content::ui::buildUIRoot("GameUIRoot", "GameUIRoot");
        hudNode = content::buildHud(root);
        recorder = std::make_shared<Recorder>();
        NotificationHub::Instance().registerMediator(recorder);
    }
    // Undoes the shared state first and leaves the base class for last, the reverse of SetUp. A
    // tween left running would otherwise carry on into the next test.
    void TearDown() override {
        NotificationHub::Instance().clear();
        engine::UICamera::resetState();
        engine::Tweens::reset();
        Global::resetShared();
        PersistFixture::TearDown();
    }
    GameUI* ui() { return hudNode->getComponent<GameUI>(); }
    engine::Node* child(const char* name) { return hudNode->find(name); }
    // Thirty frames make one second, and the counts in the tests follow from that: 45 frames are
    // one and a half seconds, 92 just over three.
    static void frames(int n) {
        for (int i = 0; i < n; ++i) engine::Engine::runFrame(1.0 / 30.0);
    }
    engine::Node* root = nullptr;
    engine::Node* hudNode = nullptr;
    std::shared_ptr<Recorder> recorder;
};

}  // namespace

TEST(HudTime, FormatsMinutesSecondsAndCentiseconds) {
    // Centiseconds are cut, not rounded: 83456 ms is 1 minute, 23 seconds and 456 ms, which gives
    // 45, and 9 ms gives 00. From 3600000 ms, a full hour, the expected text holds only the colon
    // and the centiseconds.
    const std::pair<int, const char*> cases[] = {
        {0, "00:00:00"},          {83456, "01:23:45"},     {605070, "10:05:07"}, {59999, "00:59:99"},
        {3599999, "59:59:99"},    {3600000, ":00"},        {3600990, ":99"},     {9, "00:00:00"},
    };
    for (const auto& [ms, text] : cases) EXPECT_EQ(GameUI::FormatTime(ms), text) << ms;
}

TEST_F(Hud, TimeLabelChangesOnlyWithADifferentValue) {
    frames(1);
    auto* label = ui()->timeTxt.get();
    ASSERT_NE(label, nullptr);
    // A marker the HUD would not write itself: if setTime(0) touched the label, it would read
    // 00:00:00 instead.
    label->setText("laid out");
    ui()->setTime(0);  // what it already holds: the label keeps its text
    EXPECT_EQ(label->text(), "laid out");
    ui()->setTime(83456);
    EXPECT_EQ(ui()->timeStr(), "01:23:45");
    EXPECT_EQ(ui()->time(), 83456);
}

TEST_F(Hud, SpeedIsClampedToTheCarsTopSpeedAndFillsTheBar) {
    frames(1);
    GameUI* hud = ui();
    hud->selectCar = 0;  // top speed 190
    struct Case {
        float set;
        const char* text;
        float fill;
    };
    // The text drops the fraction but the bar does not: 70.9 shows as 70 and fills 70.9 / 190,
    // about 0.373. 300 is clamped to 190 before both are worked out, so the fill never passes 1.
    const Case cases[] = {{95.0f, "95", 0.5f}, {70.9f, "70", 70.9f / 190.0f}, {300.0f, "190", 1.0f}, {0.0f, "0", 0.0f}};
    for (const Case& c : cases) {
        hud->setSpeed(c.set);
        EXPECT_EQ(hud->speedTxt->text(), c.text) << c.set;
        EXPECT_FLOAT_EQ(hud->accSprite->fillAmount(), c.fill) << c.set;
    }
    hud->selectCar = 3;  // 250
    hud->setSpeed(225.0f);
    EXPECT_FLOAT_EQ(hud->accSprite->fillAmount(), 0.9f);
    hud->selectCar = -1;  // before the saved car is known: nothing changes
    hud->setSpeed(10.0f);
    // With a negative car index setSpeed leaves the stored value alone, so the 225 from the
    // previous call stands.
    EXPECT_FLOAT_EQ(hud->speed(), 225.0f);
}

TEST_F(Hud, LifeBarWidthIsAQuarterOfItsLaidOutWidthPerLife) {
    // Set before the first frame, so that the HUD measures this width when it starts.
    child("Life")->getComponent<engine::UISprite>()->setWidth(201);  // laid out: 50.25 per life
    frames(1);
    GameUI* hud = ui();
    auto* bar = hud->_life.get();
    ASSERT_NE(bar, nullptr);
    // The width per life is cut to a whole number before it is multiplied: 201 / 4 is 50.25, taken
    // as 50, so four lives give 200 and not 201. Going from 0 to 1 shows that an emptied bar comes
    // back.
    for (const auto& [lives, width] : {std::pair{4, 200.0f}, {2, 100.0f}, {0, 0.0f}, {1, 50.0f}}) {
        hud->setLife(lives);
        EXPECT_FLOAT_EQ(bar->width(), width) << lives;
    }
}

TEST_F(Hud, NearMissComboPaysRisingGoldAndFliesAtMostThreeTexts) {
    frames(1);
    GameUI* hud = ui();
    const int savedBefore = LocalDB::gold();
    // Each near miss within the combo pays 10 more than the last. No frame runs between the calls,
    // so all three text nodes are still in use at the fourth, which pays its 40 and plays its
    // sound but gets no text.
    for (int i = 0; i < 4; ++i) hud->brushPastNpcCar();  // a fourth while three still fly
    EXPECT_EQ(hud->gold(), 10 + 20 + 30 + 40);
    EXPECT_EQ(LocalDB::gold(), savedBefore + 100);
    EXPECT_EQ(recorder->count(Notifications::PLAY_SOUND, 9), 4);
    int flying = 0;
    for (const char* n : {"AddScoreTxt1", "AddScoreTxt2", "AddScoreTxt3"}) flying += child(n)->activeSelf() ? 1 : 0;
    EXPECT_EQ(flying, 3);
    // Still the third payment: the fourth did not take over a text in flight.
    EXPECT_EQ(child("AddScoreTxt3")->getComponent<engine::UILabel>()->text(), "+30");
    frames(20);  // the texts land and go
    EXPECT_FALSE(child("AddScoreTxt1")->activeSelf());
    // Together with the 20 frames above this makes 96, or 3.2 seconds since the last near miss.
    frames(76);  // the combo lapses three seconds after the last near miss
    EXPECT_EQ(hud->curComboTimes, 0);
    hud->brushPastNpcCar();
    // The first step pays 10 again, 100 + 10; had the combo lived on, the fifth would have paid
    // 50.
    EXPECT_EQ(hud->gold(), 110);
    EXPECT_EQ(child("AddScoreTxt1")->getComponent<engine::UILabel>()->text(), "+10");
}

TEST_F(Hud, BonusTextFliesTowardsTheMiddle) {
    frames(1);
    struct Case {
        float x;
        glm::vec3 end;
    };
    // A text starts at 50 times x and moves 100 units towards the centre: 6.5 starts at 325 and
    // ends at 225, -6.5 mirrors it, and 0 stays in the middle. Each text is hidden before the next
    // turn, so the same node is used again.
    for (const Case& c : {Case{6.5f, {225, 0, 0}}, Case{-6.5f, {-225, 0, 0}}, Case{0.0f, {0, 0, 0}}}) {
        ui()->ShowAddScoreTxt(c.x, 10);
        engine::Node* t = child("AddScoreTxt1");
        EXPECT_EQ(t->position(), glm::vec3(50 * c.x, -30, 0));
        frames(16);
        EXPECT_FALSE(t->activeSelf());
        EXPECT_NEAR(t->localPosition().x, c.end.x, 1e-3) << c.x;
        EXPECT_NEAR(t->localPosition().y, 0.0f, 1e-3) << c.x;
    }
}

TEST_F(Hud, SecondMagnetCancelsThePendingHide) {
    frames(1);
    GameUI* hud = ui();
    engine::Node* icon = child("IconMagnet");
    auto* anim = icon->getComponent<engine::UIAnimation>();
    hud->ShowManget();
    EXPECT_TRUE(icon->activeSelf());
    EXPECT_TRUE(Global::isShowMagnet);
    hud->HideMagnet(3.0f);
    EXPECT_TRUE(anim->isPlaying());  // the warning flash
    frames(60);
    hud->ShowManget();  // a new magnet during the warning
    EXPECT_FALSE(anim->isPlaying());
    // The flash can stop at any point of its fade, so showing the icon again has to restore full
    // opacity.
    EXPECT_FLOAT_EQ(icon->getComponent<engine::UISprite>()->alpha(), 1.0f);
    // 60 + 45 frames are 3.5 seconds after the first HideMagnet(3.0f), half a second past the
    // moment it would have hidden the icon.
    frames(45);  // past the first hide's end
    EXPECT_TRUE(icon->activeSelf());
    EXPECT_TRUE(Global::isShowMagnet);
    hud->HideMagnet(3.0f);
    frames(92);
    EXPECT_FALSE(icon->activeSelf());
    EXPECT_FALSE(Global::isShowMagnet);
}

TEST_F(Hud, GodIconEndsWithItsCallbackAndStopsTheBlinking) {
    frames(1);
    GameUI* hud = ui();
    // A count rather than a flag, so that a callback run twice would also be noticed.
    int ended = 0;
    hud->ShowGod();
    EXPECT_TRUE(Global::isShowGod);
    EXPECT_TRUE(child("IconSuper")->activeSelf());
    hud->HideGod(1.0f, [&] { ++ended; });
    EXPECT_TRUE(hud->flashingCar);
    frames(32);
    EXPECT_EQ(ended, 1);
    EXPECT_FALSE(hud->flashingCar);
    EXPECT_FALSE(Global::isShowGod);
    EXPECT_FALSE(child("IconSuper")->activeSelf());
    // A second invincibility during the warning: the first end never comes.
    hud->ShowGod();
    hud->HideGod(1.0f, [&] { ++ended; });
    frames(15);
    // Comes half a second into a one-second warning. The 30 frames after it pass the old end, yet
    // the count stays at 1, because showing the icon again drops both the hide and its callback.
    hud->ShowGod();
    frames(30);
    EXPECT_EQ(ended, 1);
    EXPECT_TRUE(Global::isShowGod);
}

TEST_F(Hud, NoticesAndEffectsShowAndHide) {
    frames(1);
    GameUI* hud = ui();
    EXPECT_FALSE(child("SpeedUp")->activeSelf());
    hud->ShowSpeedUpSprite(true);
    EXPECT_TRUE(child("SpeedUp")->activeSelf());
    // The notice lasts three seconds, 90 frames: it is checked one frame before that and one frame
    // after.
    frames(89);
    EXPECT_TRUE(child("SpeedUp")->activeSelf());
    frames(2);
    EXPECT_FALSE(child("SpeedUp")->activeSelf());

    hud->showDieEffect();
    EXPECT_TRUE(child("DieEffect")->activeSelf());
    hud->ShowBlood(0.4f);
    engine::Node* tint = child("HitRoadSide");
    EXPECT_TRUE(tint->activeSelf());
    EXPECT_FLOAT_EQ(tint->getComponent<engine::UISprite>()->alpha(), 0.4f);

    // Gives Reset something to undo. No frame runs between showing the effects and the checks on
    // them, so those see what the calls do at once.
    hud->ShowManget();
    hud->setScore(55);
    hud->Reset(true);
    EXPECT_FALSE(child("DieEffect")->activeSelf());
    EXPECT_FALSE(tint->activeSelf());
    EXPECT_FALSE(child("IconMagnet")->activeSelf());
    EXPECT_FALSE(Global::isShowMagnet);
    EXPECT_EQ(hud->score(), 0);
    EXPECT_EQ(hud->timeStr(), "00:00:00");
    frames(4);  // the speed figure runs up to the base speed in a tenth of a second
    EXPECT_FLOAT_EQ(hud->speed(), Global::START_CAR_SPEED.z);
}

// The crash and road-side tints lie on the screen's four edges (the bottom one on the top of
// the ad banner's strip) on a phone, with the banner, and in a wide or a tall window; the red of
// the crash never stops short of the side edges in a hard line.
TEST_F(Hud, TheCrashTintsReachEveryEdgeOfTheScreen) {
    struct Case {
        int w, h, banner;  // pixels
    };
    const Case cases[] = {{540, 960, 0}, {540, 960, 75}, {1280, 720, 0}, {540, 1200, 75}, {720, 1280, 110}};
    frames(1);
    GameUI* hud = ui();
    hud->showDieEffect();
    hud->ShowBlood(0.5f);
    for (const Case& c : cases) {
        engine::Screen::setSize(c.w, c.h);
        engine::Screen::setReservedBottom(c.banner);
        // The tints follow a new screen size or banner strip only once a frame has run the layout.
        frames(1);
        std::vector<engine::UIDrawCommand> cmds;
        engine::UIDraw::collect(cmds);
        for (const char* name : {"DieEffect", "HitRoadSide"}) {
            const engine::Node* n = child(name);
            const auto it = std::find_if(cmds.begin(), cmds.end(), [&](const engine::UIDrawCommand& d) { return d.node == n; });
            // Has to stop the test here, since the iterator is dereferenced below.
            ASSERT_NE(it, cmds.end()) << name << " of " << cmds.size() << " commands; active " << n->activeInHierarchy();
            const std::string where = std::string(name) + " at " + std::to_string(c.w) + "x" + std::to_string(c.h) +
                                      " banner " + std::to_string(c.banner);
            EXPECT_NEAR(it->pos.x, 0.0f, 0.5f) << where;
            EXPECT_NEAR(it->pos.y, 0.0f, 0.5f) << where;
            EXPECT_NEAR(it->pos.x + it->size.x, static_cast<float>(c.w), 0.5f) << where;
            // Positions count from the top left, so the lower edge is the height less the banner:
            // 960 - 75 = 885 in the second case.
            EXPECT_NEAR(it->pos.y + it->size.y, static_cast<float>(c.h - c.banner), 0.5f) << where;
        }
    }
    // The screen size and the strip are global, and this fixture's TearDown does not touch them.
    engine::Screen::setReservedBottom(0);
    engine::Screen::setSize(540, 960);
}

TEST_F(Hud, ButtonsByName) {
    frames(1);
    // Queued actions take effect in the next frame, so a frame must run before each check.
    engine::Input::queueControlAction({engine::ControlAction::Kind::Press, "NitroBtn"});
    frames(1);
    EXPECT_TRUE(GameUI::speedUpPressBtn);
    engine::Input::queueControlAction({engine::ControlAction::Kind::Release, "NitroBtn"});
    frames(1);
    EXPECT_FALSE(GameUI::speedUpPressBtn);

    engine::Input::queueControlAction({engine::ControlAction::Kind::Click, "PauseBtn"});
    frames(1);
    EXPECT_EQ(recorder->count(Notifications::PAUSE_GAME), 1);
    EXPECT_EQ(recorder->count(Notifications::PLAY_SOUND, 1), 0);  // no click sound
    Global::m_gamePause = true;  // already paused: nothing
    engine::Input::queueControlAction({engine::ControlAction::Kind::Click, "PauseBtn"});
    frames(1);
    EXPECT_EQ(recorder->count(Notifications::PAUSE_GAME), 1);
}

TEST_F(Hud, MissingWidgetIsAnErrorButAHudWithoutWidgetsIsQuiet) {
    // Removed before the first frame, so the HUD finds it missing when it looks up its children at
    // the start.
    engine::Node::destroy(child("IconSuper"));
    frames(2);
    EXPECT_NE(std::find(errors.begin(), errors.end(), "GameUI: the HUD has no child \"IconSuper\""), errors.end());
    ui()->ShowGod();  // goes on without the icon
    EXPECT_TRUE(Global::isShowGod);

    errors.clear();
    engine::Node* bare = engine::Node::create("BareHud");
    auto* values = bare->addComponent<GameUI>();
    frames(1);
    values->setScore(12);
    values->setTime(1000);
    EXPECT_EQ(values->score(), 12);
    EXPECT_EQ(values->timeStr(), "00:01:00");
    // rfind with position 0 tests for a prefix, so only the HUD's own messages count here.
    EXPECT_EQ(std::count_if(errors.begin(), errors.end(),
                            [](const std::string& e) { return e.rfind("GameUI", 0) == 0; }),
              0);
}
