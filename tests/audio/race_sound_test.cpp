// The race scene's sounds as a player hears them: one background track at a time, the countdown
// beeps, and the saved sound switch.
#include "scenario/RaceFixture.h"
#include "engine/audio/Audio.h"
#include "game/audio/BrascAudio.h"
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
