// The race scene's sounds as a player hears them: one background track at a time, the countdown
// beeps, and the saved sound switch.
#include "scenario/RaceFixture.h"
#include "engine/audio/Audio.h"
#include "game/audio/BrascAudio.h"
#include "game/race/EngineSound.h"
#include <algorithm>
#include <string>
#include <vector>

using game::BrascAudio;
using game::Global;

namespace {

class RaceSound : public racetest::RaceFixture {
protected:
    static std::vector<std::string> playing() {
        std::vector<engine::AudioSource*> all;
        engine::findObjectsOfType<engine::AudioSource>(all);
        std::vector<std::string> out;
        for (engine::AudioSource* s : all)
            if (s->isPlaying()) out.push_back(s->clip ? s->clip->name : "?");
        std::sort(out.begin(), out.end());
        return out;
    }
    static int count(const std::vector<std::string>& v, const std::string& name) {
        return static_cast<int>(std::count(v.begin(), v.end(), name));
    }
    static int music(const std::vector<std::string>& v) { return count(v, "bg1") + count(v, "bg2"); }
};

}  // namespace

TEST_F(RaceSound, OneBackgroundTrackPlaysThroughTheCountdownAndTheRace) {
    loadRace();
    BrascAudio* audio = BrascAudio::Find();
    ASSERT_NE(audio, nullptr) << "the race scene holds a sound player";
    frames(2);
    EXPECT_FALSE(audio->SoundOff()) << "set from the saved switch (sound on)";
    EXPECT_EQ(music(playing()), 1);
    startRacing();
    frames(3);
    const auto now = playing();
    EXPECT_EQ(music(now), 1) << ::testing::PrintToString(now);
    EXPECT_GE(notifyCount("PLAY_BGMUSIC"), 1);
    for (const std::string& name : now) EXPECT_EQ(count(now, name), 1) << name << " plays twice";
}

TEST_F(RaceSound, SavedSoundOffKeepsTheRaceSilent) {
    game::LocalDB::setSoundOff(true);
    loadRace();
    startRacing();
    frames(30);
    EXPECT_TRUE(playing().empty()) << ::testing::PrintToString(playing());
    // Switched on from the pause dialog's toggle: the music starts afresh.
    game::NotificationHub::Instance().sendNotification(game::Notifications::SOUND_OFF, false);
    EXPECT_EQ(music(playing()), 1);
    game::NotificationHub::Instance().sendNotification(game::Notifications::SOUND_OFF, true);
    EXPECT_TRUE(playing().empty());
}

namespace {

// The engine's pitch: 1 at the start cruising speed, one more for every 160 of speed, held
// within 0.5 .. 2.5.
TEST(EngineSoundPitch, FollowsTheSpeed) {
    const std::pair<float, float> cases[] = {{70.0f, 1.0f},  {150.0f, 1.5f}, {230.0f, 2.0f}, {0.0f, 0.5625f},
                                             {-50.0f, 0.5f}, {330.0f, 2.5f}, {400.0f, 2.5f}};
    for (const auto& [speed, pitch] : cases) EXPECT_FLOAT_EQ(game::EngineSound::PitchFor(speed), pitch) << speed;
}

class EngineHum : public RaceSound, public ::testing::WithParamInterface<int> {
protected:
    engine::AudioSource* engineSource() {
        engine::Node* c = car();
        auto* s = c ? c->getComponent<engine::AudioSource>() : nullptr;
        return s && s->clip && s->clip->name == "engine" ? s : nullptr;
    }
};

// Every car hums from its own source while it races, its pitch following the speed through a
// boost, without a single notification; the pause, the sound switch and the end of the race
// silence it.
TEST_P(EngineHum, PlaysOnTheCarFromItsOwnSource) {
    selectCar(GetParam());
    loadRace();
    startRacing();
    frames(60);
    engine::AudioSource* src = engineSource();
    ASSERT_NE(src, nullptr) << "the car carries the engine's source";
    EXPECT_TRUE(src->loop);
    EXPECT_TRUE(src->isPlaying());
    EXPECT_FLOAT_EQ(src->pitch, game::EngineSound::PitchFor(game::Game::moveSpeed().z));
    EXPECT_NEAR(src->pitch, 1.0f, 0.01f);  // cruising at 70

    // Through a boost: no notification but the boost's own, the pitch rising with the speed.
    const size_t before = traceEvents("notify").size();
    frames(30);
    EXPECT_EQ(traceEvents("notify").size(), before) << "the engine posts nothing";
    frameWithInput([] { engine::Input::setKey(engine::Key::Nitro, true); });
    frames(90);
    const float boosted = game::Game::moveSpeed().z;
    ASSERT_GT(boosted, 95.0f);
    EXPECT_FLOAT_EQ(src->pitch, game::EngineSound::PitchFor(boosted));
    EXPECT_GT(src->pitch, 1.15f);
    EXPECT_TRUE(src->isPlaying());
    std::vector<std::string> posted;
    const auto all = traceEvents("notify");
    for (size_t i = before; i < all.size(); ++i) posted.push_back(all[i].value("name", ""));
    EXPECT_EQ(posted, std::vector<std::string>{"PLAY_MUSIC"}) << "only the boost's roar";
    frameWithInput([] { engine::Input::setKey(engine::Key::Nitro, false); });

    // The sound switch.
    game::NotificationHub::Instance().sendNotification(game::Notifications::SOUND_OFF, true);
    EXPECT_FALSE(src->isPlaying());
    frames(5);
    EXPECT_FALSE(src->isPlaying());
    game::NotificationHub::Instance().sendNotification(game::Notifications::SOUND_OFF, false);
    EXPECT_TRUE(src->isPlaying());

    // A pause, and the end of the race.
    pressBack();
    ASSERT_TRUE(Global::m_gamePause);
    frames(1);
    EXPECT_FALSE(src->isPlaying());
    Global::m_gamePause = false;
    frames(1);
    EXPECT_TRUE(src->isPlaying());
    game()->setState(game::Game::ST_OVER);
    frames(1);
    EXPECT_FALSE(src->isPlaying());
}

INSTANTIATE_TEST_SUITE_P(EveryCar, EngineHum, ::testing::Values(0, 1, 2, 3),
                         [](const ::testing::TestParamInfo<int>& info) { return "Car" + std::to_string(info.param); });

// With the sound switched off in the saved settings the engine stays silent from the start.
TEST_F(RaceSound, TheEngineStaysSilentWithTheSavedSwitchOff) {
    game::LocalDB::setSoundOff(true);
    loadRace();
    startRacing();
    frames(30);
    engine::AudioSource* src = car()->getComponent<engine::AudioSource>();
    ASSERT_NE(src, nullptr);
    EXPECT_FALSE(src->isPlaying());
}

}  // namespace
