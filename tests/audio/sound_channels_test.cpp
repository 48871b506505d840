// The channel manager over several sound players, and the self-contained clip player.
#include <gtest/gtest.h>
#include "engine/audio/Audio.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/scene/Node.h"
#include "engine/scene/World.h"
#include "game/audio/AudioPlayer.h"
#include "game/audio/BrascAudio.h"
#include "game/audio/BrascSoundManager.h"
#include <string>

using engine::AudioSource;
using engine::Node;
using game::AudioPlayer;
using game::BrascAudio;
using game::BrascSoundManager;

namespace {

// Every sample is the same non-zero value; only the name and the length matter here. The default
// two seconds outlast the few frames a test runs (seven at most, about 0.23 s), so a source that
// has stopped was stopped by a call and did not run out.
engine::AudioClipPtr clipNamed(const std::string& name, float seconds = 2.0f) {
    auto c = std::make_shared<engine::AudioClip>();
    c->name = name;
    c->samples.assign(static_cast<size_t>(seconds * c->sampleRate), 1000);
    return c;
}

class Channels : public ::testing::Test {
protected:
    void SetUp() override { engine::Log::setQuiet(true); }
    void TearDown() override { engine::Engine::reset(); }
    // Each frame advances 1/30 s, so frames(6) is 0.2 s of play.
    static void frames(int n) {
        for (int i = 0; i < n; ++i) engine::Engine::runFrame(1.0 / 30.0);
    }
    // A manager built as scene data: a stale channel node left over, then the listed channels.
    BrascSoundManager* manager(std::vector<std::string> list, const char* stale = nullptr) {
        // The list and the leftover child are set between beginBuild and endBuild, so both are
        // already there when the build ends and the manager starts on them.
        engine::World::beginBuild();
        Node* n = Node::create("Sound");
        auto* m = n->addComponent<BrascSoundManager>();
        m->channels = std::move(list);
        if (stale) Node::create(stale, n)->addComponent<BrascAudio>();
        engine::World::endBuild();
        return m;
    }
    // Clips are appended in order, so on an empty player index i holds the clip named "c" plus i.
    static void fill(BrascAudio* p, int clips) {
        for (int i = 0; i < clips; ++i) p->audioClips.push_back(clipNamed("c" + std::to_string(i)));
    }
};

class Clips : public Channels {
protected:
    // Sounds give only a clip and leave the rest of the entry at its defaults. Musics also set a
    // volume of 0.5, which the music test relies on. No frame is run: the player is ready as soon
    // as endBuild returns.
    AudioPlayer* player(int soundCount, int musicCount) {
        engine::World::beginBuild();
        auto* p = Node::create("Player")->addComponent<AudioPlayer>();
        for (int i = 0; i < soundCount; ++i) p->sounds.push_back({clipNamed("s" + std::to_string(i))});
        for (int i = 0; i < musicCount; ++i) p->musics.push_back({clipNamed("m" + std::to_string(i)), 0.5f, 1.0f, true});
        engine::World::endBuild();
        return p;
    }
    // The index is not checked against the size, and the result is null for an entry that has no
    // clip.
    static AudioSource* src(const std::vector<engine::Ref<AudioSource>>& v, int i) { return v[static_cast<size_t>(i)].get(); }
};

}  // namespace

TEST_F(Channels, EnablingKeepsTheListedChannelsAndDropsTheOthers) {
    // The list ends with an empty name on purpose: it must yield no player, even when asked for
    // with true as below.
    BrascSoundManager* m = manager({"music", "sfx", ""}, "[AudioPlayer:old]");
    Node* self = m->node();
    frames(1);
    EXPECT_EQ(self->find("[AudioPlayer:old]"), nullptr) << "an unlisted channel is destroyed";
    ASSERT_NE(self->find("[AudioPlayer:music]"), nullptr);
    ASSERT_NE(self->find("[AudioPlayer:sfx]"), nullptr);
    EXPECT_EQ(m->GetAudioPlayer("music", false), self->find("[AudioPlayer:music]")->getComponent<BrascAudio>());
    EXPECT_EQ(m->GetAudioPlayer("", true), nullptr);
    EXPECT_EQ(m->audioPlayers.count("old"), 0u);
    EXPECT_FALSE(m->enabled()) << "no frame callbacks after the first";
}

TEST_F(Channels, ChannelVolumesAndSwitches) {
    BrascSoundManager* m = manager({"music", "sfx"});
    BrascAudio* sfx = m->GetAudioPlayer("sfx", false);
    fill(sfx, 3);
    frames(1);
    m->SetChannelSoundOff("sfx", false, true);
    // The default passed is the opposite of the expected answer, so a pass proves that the stored
    // switch was read. The volume checks below choose their defaults in the same way.
    EXPECT_FALSE(m->GetChannelSoundOff("sfx", true));

    m->SetChannelVolume("sfx", 1.5f);
    EXPECT_FLOAT_EQ(m->GetChannelVolume("sfx", 0.3f), 1.0f) << "stored clamped";
    m->SetChannelVolume("sfx", 0.4f);
    AudioSource* s = m->Play("sfx", 1, false, -1.0f, 1.0f, engine::AudioRolloffMode::Linear, 0.0f);
    ASSERT_NE(s, nullptr);
    EXPECT_FLOAT_EQ(s->volume, 0.4f) << "a negative volume takes the channel's";
    m->SetVolume("sfx", 1, -2.0f);
    EXPECT_FLOAT_EQ(m->GetVolume(1, "sfx", 9.0f), 0.0f);
    // The source was just set to 0 on its own; the channel's volume overwrites that rather than
    // scaling it, since 0 times 0.8 would stay 0.
    m->SetChannelVolume("sfx", 0.8f);
    EXPECT_FLOAT_EQ(s->volume, 0.8f) << "the channel's sources follow";

    // Without autoPlay the switch is only written; switching off pauses the player's channels.
    sfx->autoPlayList = {2};
    // The list names clip index 2, while the source playing now is index 1, so the two can be
    // checked apart.
    m->SetChannelSoundOff("sfx", true, false);
    EXPECT_TRUE(m->GetChannelSoundOff("sfx", false));
    EXPECT_FALSE(s->isPlaying());
    EXPECT_FALSE(sfx->IsPlaying(2)) << "nothing starts while the switch is set";
    m->SetChannelSoundOff("sfx", false, false);
    EXPECT_FALSE(sfx->IsPlaying(2)) << "switching on this way starts nothing";
    // The switch is already on at this point, so it goes off first to make the next call a real
    // change from off to on.
    m->SetChannelSoundOff("sfx", true, true);
    m->SetChannelSoundOff("sfx", false, true);
    EXPECT_TRUE(sfx->IsPlaying(2)) << "with autoPlay the music restarts";
    ASSERT_NE(m->GetChannelAutoPlayList("sfx"), nullptr);
    EXPECT_EQ(*m->GetChannelAutoPlayList("sfx"), std::vector<int>{2});

    // A channel without a player: nothing happens and defaults come back.
    EXPECT_EQ(m->Play("none", 0, false, 1, 1, engine::AudioRolloffMode::Linear, 0), nullptr);
    m->SetChannelVolume("none", 0.5f);
    EXPECT_FLOAT_EQ(m->GetChannelVolume("none", 0.7f), 0.7f);
    EXPECT_FLOAT_EQ(m->GetVolume(0, "none", 0.6f), 0.6f);
    EXPECT_TRUE(m->GetChannelSoundOff("none", true));
    EXPECT_EQ(m->GetChannelAutoPlayList("none"), nullptr);
    // The count comes first because operator[] would insert the missing key; a missing entry and
    // one holding null both pass.
    EXPECT_EQ(m->audioPlayers.count("none") ? m->audioPlayers["none"].get() : nullptr, nullptr);
}

TEST_F(Clips, LastFiveSoundsAreRememberedAndStoppedWithTheSwitch) {
    AudioPlayer* p = player(6, 0);
    EXPECT_EQ(AudioPlayer::instance, p);
    EXPECT_EQ(AudioPlayer::soundNames, (std::vector<std::string>{"s0", "s1", "s2", "s3", "s4", "s5"}));
    ASSERT_NE(p->node()->find("Sound/s3"), nullptr);
    // Six plays into a list of five push out the oldest: 0 leaves and 1 to 5 remain. Switching
    // sound off stops only what is listed, which is why source 0 keeps playing below.
    for (int i = 0; i < 6; ++i) p->playSound(i);
    EXPECT_EQ(p->lastPlayedSounds, (std::vector<int>{1, 2, 3, 4, 5}));
    p->updateSoundState(false);
    EXPECT_TRUE(src(p->soundSrcs, 0)->isPlaying()) << "the forgotten one plays on";
    for (int i = 1; i < 6; ++i) EXPECT_FALSE(src(p->soundSrcs, i)->isPlaying()) << i;
    EXPECT_TRUE(p->lastPlayedSounds.empty());
    p->playSound(2);
    EXPECT_FALSE(src(p->soundSrcs, 2)->isPlaying()) << "sound is off";
}

TEST_F(Clips, OneCurrentMusicFollowingTheMusicSwitch) {
    AudioPlayer* p = player(0, 3);
    // Music goes off before the first play, to show that playMusic still records the id as current
    // and that updateMusicState(true) later starts it from that id.
    p->updateMusicState(false);
    p->playMusic(2);
    EXPECT_EQ(p->curMusicId, 2);
    EXPECT_FALSE(src(p->musicSrcs, 2)->isPlaying());
    p->updateMusicState(true);
    EXPECT_TRUE(src(p->musicSrcs, 2)->isPlaying()) << "it starts when music is switched on";
    EXPECT_FLOAT_EQ(src(p->musicSrcs, 2)->volume, 0.5f);

    // After 0.2 s of play the position must be above 0.1 s; a restart by the second playMusic(2)
    // would put it back near 0.
    frames(6);
    p->playMusic(2);
    EXPECT_GT(src(p->musicSrcs, 2)->time(), 0.1f) << "the same music goes on";
    p->playMusic("m0");
    EXPECT_FALSE(src(p->musicSrcs, 2)->isPlaying()) << "another one stops the current first";
    EXPECT_TRUE(src(p->musicSrcs, 0)->isPlaying());
    EXPECT_EQ(p->curMusicId, 0);

    // The entry's own volume of 0.5 is scaled by the music volume: 0.5 x 0.5 = 0.25.
    p->setMusicVolume(0.5f);
    EXPECT_FLOAT_EQ(src(p->musicSrcs, 0)->volume, 0.25f);
    p->pauseMusic();
    EXPECT_FALSE(src(p->musicSrcs, 0)->isPlaying());
    p->resumeMusic();
    EXPECT_TRUE(src(p->musicSrcs, 0)->isPlaying());

    // Destroying the current music also clears the current id, so the resumeMusic below has
    // nothing to start. The node is looked up only after a further frame.
    p->destroyMusic(0);
    EXPECT_EQ(p->curMusicId, -1);
    EXPECT_EQ(p->musics[0].clip, nullptr);
    p->resumeMusic();
    EXPECT_FALSE(src(p->musicSrcs, 1)->isPlaying());
    frames(1);
    EXPECT_EQ(p->node()->find("Music/m0"), nullptr);
    p->playMusic(7);  // out of range
    EXPECT_EQ(p->curMusicId, -1);
}

// An entry without a clip does not shift the names of the entries after it.
TEST_F(Clips, PlayByNameFindsTheNamedClip) {
    // Built by hand because player() gives every entry a clip. The names list has two entries for
    // three sounds, so "c" is at 1 among the names but at 2 among the sounds and sources; playing
    // by name must end at 2.
    engine::World::beginBuild();
    auto* p = Node::create("Player")->addComponent<AudioPlayer>();
    p->sounds = {{clipNamed("a")}, {nullptr}, {clipNamed("c")}};
    engine::World::endBuild();
    EXPECT_EQ(AudioPlayer::soundNames, (std::vector<std::string>{"a", "c"}));
    p->playSound("c");
    EXPECT_TRUE(src(p->soundSrcs, 2)->isPlaying());
    EXPECT_EQ(src(p->soundSrcs, 1), nullptr);
    // An unknown name plays nothing and adds nothing to the remembered list, which still holds
    // only the 2 from "c".
    p->playSound("missing");
    EXPECT_EQ(p->lastPlayedSounds, std::vector<int>{2});
}

TEST_F(Clips, CreatedSourcesSitAtTheirParentAndFollowTheSoundVolume) {
    AudioPlayer* p = player(1, 0);
    Node* car = Node::create("Car");
    car->setPosition(glm::vec3(3, 0, 40));
    // The expected volume of 0.4 is the product 0.5 x 0.8.
    AudioSource* s = p->createSoundSource(car, 4.0f, 0.5f, 0.8f, clipNamed("horn"), true, true);
    EXPECT_EQ(s->node()->parent(), car);
    EXPECT_EQ(s->node()->name(), "horn");
    EXPECT_EQ(s->node()->position(), glm::vec3(3, 0, 40));
    EXPECT_TRUE(s->spatial);
    EXPECT_FLOAT_EQ(s->minDistance, 4.0f);
    EXPECT_FLOAT_EQ(s->volume, 0.4f);
    EXPECT_TRUE(s->isPlaying());
    // Unlike the music volume, this one replaces the source's level: 0.3 results, not 0.3 x 0.4 =
    // 0.12. It reaches created sources as well as those of the sounds list.
    p->setSoundVolume(0.3f);
    EXPECT_FLOAT_EQ(s->volume, 0.3f);
    EXPECT_FLOAT_EQ(src(p->soundSrcs, 0)->volume, 0.3f);
}
