// The HUD in a headless race: the nitro button held and let go by name drives the speed exactly
// as the nitro key does, the pause button and the back key pause, and the HUD follows the race.
#include "scenario/RaceFixture.h"
#include "engine/input/Script.h"
#include "engine/ui/UI.h"
#include <vector>

using racetest::RaceFixture;

namespace {

class HudRace : public RaceFixture {
protected:
    void TearDown() override {
        engine::UICamera::resetState();
        RaceFixture::TearDown();
    }
    // A fresh race for a second run in the same test.
    void restart() {
        TearDown();
        SetUp();
    }
    void act(engine::ControlAction::Kind k, const char* name) {
        frameWithInput([k, name] { engine::Input::queueControlAction({k, name}); });
    }
    // Speed figure per frame: cruise, hold nitro for `hold` frames, let go, cruise again.
    std::vector<float> nitroRun(bool byButton, int hold, int after) {
        std::vector<float> speeds;
        selectCar(1);
        loadRace();
        startRacing();
        frames(20);
        if (byButton) act(engine::ControlAction::Kind::Press, "NitroBtn");
        else frameWithInput([] { engine::Input::setKey(engine::Key::Nitro, true); });
        for (int i = 0; i < hold; ++i) {
            speeds.push_back(game::Game::moveSpeed().z);
            frames(1);
        }
        if (byButton) act(engine::ControlAction::Kind::Release, "NitroBtn");
        else frameWithInput([] { engine::Input::setKey(engine::Key::Nitro, false); });
        for (int i = 0; i < after; ++i) {
            speeds.push_back(game::Game::moveSpeed().z);
            frames(1);
        }
        return speeds;
    }
};

}  // namespace

TEST_F(HudRace, NitroButtonByNameBoostsExactlyLikeTheKey) {
    const std::vector<float> byKey = nitroRun(false, 60, 90);
    restart();
    const std::vector<float> byButton = nitroRun(true, 60, 90);
    ASSERT_EQ(byKey.size(), byButton.size());
    EXPECT_EQ(byKey, byButton);
    const float base = game()->baseCarSpeed.z;
    // Held: the figure climbs at the car's acceleration (15 per second for car 1) ...
    EXPECT_NEAR(byButton[0], base, 1.0f);
    EXPECT_NEAR(byButton[31] - byButton[1], 15.0f, 0.5f);
    EXPECT_GT(byButton[59], base + 25.0f);
    // ... and once let go it falls back to the cruising speed and stays there.
    EXPECT_LT(byButton[75], byButton[60]);
    for (size_t i = 110; i < byButton.size(); ++i) EXPECT_FLOAT_EQ(byButton[i], base) << i;
    EXPECT_FALSE(game::GameUI::speedUpPressBtn);
    // The HUD shows it: the figure and a bar filled in proportion to the top speed.
    EXPECT_EQ(ui()->speedTxt->text(), std::to_string(static_cast<int>(ui()->speed())));
    EXPECT_NEAR(ui()->accSprite->fillAmount(), ui()->speed() / game::Global::MAX_CAR_SPEED[1], 1e-5);
    EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(HudRace, PauseButtonAndBackKeyPause) {
    loadRace();
    startRacing();
    frames(10);
    act(engine::ControlAction::Kind::Click, "PauseBtn");
    EXPECT_EQ(notifyCount("PAUSE_GAME"), 1);
    EXPECT_EQ(engine::UICamera::lastHitName(), "PauseBtn");

    // The back key: the race pauses itself and says so.
    game::Global::m_gamePause = false;
    pressBack();
    EXPECT_TRUE(game::Global::m_gamePause);
    EXPECT_EQ(notifyCount("PAUSE_GAME"), 2);
    // While paused the race clock stands and the pause button does nothing.
    const int clock = ui()->time();
    frames(40);
    EXPECT_EQ(ui()->time(), clock);
    act(engine::ControlAction::Kind::Click, "PauseBtn");
    EXPECT_EQ(notifyCount("PAUSE_GAME"), 2);
}

TEST_F(HudRace, HudFollowsTheRace) {
    selectCar(2);  // three lives
    loadRace();
    startRacing();
    frames(90);
    game::GameUI* hud = ui();
    EXPECT_EQ(hud->life(), 3);
    EXPECT_FLOAT_EQ(hud->_life->width(), 3 * 48.0f);
    EXPECT_EQ(hud->timeStr(), game::GameUI::FormatTime(hud->time()));
    EXPECT_GT(hud->time(), 2900);
    EXPECT_EQ(hud->scoreTxt->text(), std::to_string(static_cast<int>(game::Global::m_score)));
    EXPECT_FLOAT_EQ(hud->speed(), game()->baseCarSpeed.z);
    EXPECT_TRUE(errors.empty()) << errors.front();
}
