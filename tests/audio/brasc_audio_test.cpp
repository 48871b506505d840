// The scene's sound player: channels per id, the sound-off switch, background music, and the
// scenes' players as the content builds them.
#include <gtest/gtest.h>
#include "content/audio/AudioContent.h"
#include "engine/audio/Audio.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/scene/Node.h"
#include "game/audio/BrascAudio.h"
#include "game/world/Global.h"
#include <string>
#include <vector>

using engine::AudioSource;
using engine::Node;
using game::BrascAudio;
using game::Global;

namespace {

// The sample count follows the clip's own default rate, so the length is right whatever that rate
// is. The content is a constant, as these tests look only at names and clocks.
engine::AudioClipPtr clipNamed(const std::string& name, float seconds) {
    auto c = std::make_shared<engine::AudioClip>();
    c->name = name;
    c->samples.assign(static_cast<size_t>(seconds * c->sampleRate), 1000);
    return c;
}

// A player with ten one-second clips, c0 to c9. Its first frame is already spent in SetUp, because
// on that frame it destroys the channels it finds, applies the switch and disables itself. The
// switch starts off, so a test that wants sound calls setSoundOff(false) first.
class Player : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Log::setQuiet(true);
        // A fixed seed makes the random choice of tracks the same on every run.
        engine::Random::seed(7);
        root = Node::create("Sound");
        audio = root->addComponent<BrascAudio>();
        for (int i = 0; i < 10; ++i) audio->audioClips.push_back(clipNamed("c" + std::to_string(i), 1.0f));
        frames(1);  // the player's first frame, with the switch off
    }
    void TearDown() override { engine::Engine::reset(); }
    static void frames(int n, double dt = 1.0 / 30.0) {
        for (int i = 0; i < n; ++i) engine::Engine::runFrame(dt);
    }
    // Channel nodes under the player, being destroyed ones left out.
    std::vector<Node*> channels(const std::string& name) const {
        std::vector<Node*> out;
        for (size_t i = 0; i < root->childCount(); ++i)
            if (root->child(i)->name() == name && !root->child(i)->pendingDestroy()) out.push_back(root->child(i));
        return out;
    }
    // The last argument is the minimum interval between plays of one id; zero lets an id play
    // twice within a frame.
    AudioSource* play(int id, bool loop = false) { return audio->Play(id, loop, 1.0f, 1.0f, engine::AudioRolloffMode::Linear, 0.0f); }

    Node* root = nullptr;
    BrascAudio* audio = nullptr;
};

}  // namespace

TEST_F(Player, IdsIndexTheClipTableClampedIntoIt) {
    audio->setSoundOff(false);
    struct Case {
        int id;
        const char* node;
        const char* clip;
    };
    // With ten clips, 99 becomes 9 and -5 becomes 0. The channel is named after the clamped id,
    // not the one asked for.
    for (const Case c : {Case{3, "Audio:3", "c3"}, Case{99, "Audio:9", "c9"}, Case{-5, "Audio:0", "c0"}}) {
        AudioSource* s = play(c.id);
        ASSERT_NE(s, nullptr) << c.id;
        EXPECT_EQ(s->node()->name(), c.node);
        EXPECT_EQ(s->node()->parent(), root);
        EXPECT_EQ(s->clip->name, c.clip);
        EXPECT_TRUE(s->isPlaying());
        EXPECT_FALSE(s->loop);
    }
    EXPECT_EQ(audio->GetAudioClip(12)->name, "c9");
    // True because 99 is clamped here too and finds channel 9, started in the loop above.
    EXPECT_TRUE(audio->IsPlaying(99));
}

TEST_F(Player, EmptyTableDoesNothing) {
    audio->audioClips.clear();
    audio->setSoundOff(false);
    EXPECT_EQ(play(0), nullptr);
    // Asked to create the channel if need be, it still makes none; the child count at the end
    // confirms it.
    EXPECT_EQ(audio->GetAudioSource(0, true), nullptr);
    EXPECT_EQ(audio->GetAudioClip(0), nullptr);
    EXPECT_FALSE(audio->IsPlaying(0));
    EXPECT_EQ(audio->GetVolume(0), 0.0f);
    audio->Stop(0);
    audio->Remove(0);
    EXPECT_EQ(root->childCount(), 0u);
}

TEST_F(Player, OneShotRestartsItsOwnChannel) {
    audio->setSoundOff(false);
    AudioSource* first = play(3);
    // Six frames are 0.2 s, enough to tell a restarted clock from one that ran on.
    frames(6);
    EXPECT_GT(first->time(), 0.1f);
    AudioSource* again = play(3);
    AudioSource* third = play(3);  // twice in one frame
    EXPECT_EQ(again, first);
    EXPECT_EQ(third, first);
    EXPECT_NEAR(first->time(), 0.0f, 1e-6f) << "restarted from the beginning";
    EXPECT_EQ(channels("Audio:3").size(), 1u);
    frames(40);  // past the clip's second
    EXPECT_FALSE(audio->IsPlaying(3)) << "a one-shot ends with its clip";
}

TEST_F(Player, LoopingPlayStartsAfreshOnANewChannel) {
    audio->setSoundOff(false);
    AudioSource* loop = play(4, true);
    frames(45);  // 1.5 s: past the end of the one-second clip
    EXPECT_TRUE(loop->isPlaying()) << "music loops";
    EXPECT_TRUE(loop->loop);
    // A Ref becomes empty when its node is destroyed, so it can be asked after the frame, when the
    // raw loop pointer may no longer be used.
    engine::Ref<Node> oldNode(loop->node());
    // Unlike a one-shot, which rewinds its own source, a looping play replaces the channel. The
    // old node lives until the next frame, so for a moment both exist under the same name.
    AudioSource* fresh = play(4, true);
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(fresh->node(), oldNode.get());
    EXPECT_TRUE(fresh->isPlaying());
    EXPECT_NEAR(fresh->time(), 0.0f, 1e-6f);
    frames(1);
    EXPECT_FALSE(oldNode) << "the old channel is gone";
    EXPECT_EQ(channels("Audio:4").size(), 1u);
    EXPECT_EQ(audio->GetAudioSource(4, false), fresh);
}

TEST_F(Player, SoundOffBlocksPlaysButChannelsStillAnswer) {
    audio->setSoundOff(false);
    AudioSource* s = play(2, true);
    audio->setSoundOff(true);
    EXPECT_FALSE(s->isPlaying()) << "switching off pauses every channel";
    EXPECT_EQ(play(5), nullptr);
    EXPECT_EQ(audio->AUDIO_CALL_TIME[5], BrascAudio::NEVER_PLAYED) << "a refused play records no time";
    EXPECT_TRUE(channels("Audio:5").empty()) << "and makes no channel";
    // Resuming the source directly goes past the player's switch. It gives Pause and Stop a
    // sounding channel to act on while sound is off.
    s->unPause();
    EXPECT_TRUE(audio->IsPlaying(2));
    audio->Pause(2);
    EXPECT_FALSE(audio->IsPlaying(2));
    s->unPause();
    audio->Stop(2);
    EXPECT_FALSE(s->isPlaying());
    audio->Stop(7);  // no channel: none is made
    EXPECT_TRUE(channels("Audio:7").empty());
}

TEST_F(Player, SwitchingSoundOnRestartsTheMusicOnceAndNotThePausedEffects) {
    audio->autoPlayList = {4, 5};
    audio->setSoundOff(false);
    std::vector<AudioSource*> music;
    // Which of the two tracks starts is a random pick, so the test looks for the one that is
    // playing.
    for (int id : {4, 5})
        if (audio->IsPlaying(id)) music.push_back(audio->GetAudioSource(id, false));
    ASSERT_EQ(music.size(), 1u) << "one of the two tracks plays";
    EXPECT_TRUE(music[0]->loop);
    AudioSource* effect = play(3);
    frames(6);
    audio->setSoundOff(false);  // already on: nothing happens
    EXPECT_GT(music[0]->time(), 0.1f) << "the music was not restarted";
    EXPECT_TRUE(effect->isPlaying());

    audio->setSoundOff(true);
    EXPECT_FALSE(effect->isPlaying());
    audio->setSoundOff(false);
    EXPECT_FALSE(effect->isPlaying()) << "a paused effect stays paused";
    int playing = 0;
    // Only the number is checked: the new pick need not be the track that played before.
    for (int id : {4, 5}) playing += audio->IsPlaying(id) ? 1 : 0;
    EXPECT_EQ(playing, 1);
}

TEST_F(Player, ResumeAllPicksTracksAtRandom) {
    // An empty list does not even pause the other channels.
    audio->setSoundOff(false);
    AudioSource* effect = play(1);
    audio->ResumeAll(1.0f);
    EXPECT_TRUE(effect->isPlaying());

    // More wanted than listed: every track plays and the count comes down to the list.
    audio->autoPlayList = {4, 5};
    // Three wanted from a list of two: the stored count itself is lowered to 2, so it has to be
    // set again for the next part.
    audio->autoPlayNum = 3;
    audio->ResumeAll(0.5f);
    EXPECT_FALSE(effect->isPlaying());
    EXPECT_TRUE(audio->IsPlaying(4));
    EXPECT_TRUE(audio->IsPlaying(5));
    EXPECT_EQ(audio->autoPlayNum, 2);
    EXPECT_FLOAT_EQ(audio->GetVolume(4), 0.5f);

    // One of two: each about half the time.
    audio->autoPlayNum = 1;
    int first = 0;
    // With an even chance the expected count is 100 and the standard deviation about 7, so the
    // limits of 70 and 130 lie more than four deviations away.
    const int runs = 200;
    for (int i = 0; i < runs; ++i) {
        audio->ResumeAll(1.0f);
        // Not equal means exactly one plays, so each call must also silence the track picked by
        // the call before.
        ASSERT_NE(audio->IsPlaying(4), audio->IsPlaying(5));
        first += audio->IsPlaying(4) ? 1 : 0;
    }
    EXPECT_GT(first, 70);
    EXPECT_LT(first, 130);

    // None wanted: everything is paused and nothing starts.
    audio->autoPlayNum = 0;
    audio->ResumeAll(1.0f);
    EXPECT_FALSE(audio->IsPlaying(4));
    EXPECT_FALSE(audio->IsPlaying(5));
}

TEST_F(Player, PlaysWithinTheMinimumIntervalAreRefused) {
    audio->setSoundOff(false);
    ASSERT_NE(audio->Play(6, false, 1, 1, engine::AudioRolloffMode::Linear, 0.5f), nullptr);
    frames(6);  // 0.2 s
    EXPECT_EQ(audio->Play(6, false, 1, 1, engine::AudioRolloffMode::Linear, 0.5f), nullptr);
    // This makes 18 frames, 0.6 s since the accepted play. The refused one came only 0.4 s ago, so
    // had it recorded its time, the next play would be refused as well.
    frames(12);
    EXPECT_NE(audio->Play(6, false, 1, 1, engine::AudioRolloffMode::Linear, 0.5f), nullptr);
}

TEST_F(Player, MissingClipPlaysNothingAndLeavesItsNode) {
    // The slot stays in the table with no clip in it, so id 8 is still in range and is not clamped
    // to a neighbour.
    audio->audioClips[8].reset();
    audio->setSoundOff(false);
    EXPECT_EQ(play(8), nullptr);
    // The channel's node is made before the clip is found to be missing, so it remains although no
    // source is returned.
    EXPECT_EQ(channels("Audio:8").size(), 1u);
    EXPECT_FALSE(audio->IsPlaying(8));
    EXPECT_EQ(audio->GetAudioClip(8), nullptr);
}

TEST_F(Player, FirstFrameClearsLeftoverChannelsAppliesTheSwitchAndStops) {
    EXPECT_FALSE(audio->enabled()) << "the fixture's player had its first frame";
    // Replaces the fixture's root and player, so that channels() looks under the new node.
    root = Node::create("Fresh");
    audio = root->addComponent<BrascAudio>();
    audio->audioClips.push_back(clipNamed("a", 1.0f));
    Node* leftover = Node::create("Audio:0", root);
    leftover->addComponent<AudioSource>()->clip = clipNamed("old", 1.0f);
    audio->autoPlayList = {0};
    // The list holds only id 0, so this starts track 0 while the player's first frame is still to
    // come.
    audio->setSoundOff(false);  // plays track 4 before the first frame
    engine::Ref<Node> early(leftover);
    EXPECT_TRUE(audio->IsPlaying(0));
    frames(1);
    EXPECT_FALSE(early) << "channels from the scene data are destroyed";
    EXPECT_TRUE(audio->IsPlaying(0)) << "the switch was applied: the music plays afresh";
    EXPECT_EQ(channels("Audio:0").size(), 1u);
    // Close to zero although a frame has passed: the track was started anew during that frame.
    EXPECT_NEAR(audio->GetAudioSource(0, false)->time(), 0.0f, 1e-6f);
    EXPECT_FALSE(audio->enabled()) << "no more frame callbacks";
}

TEST_F(Player, VolumeMuteAndClearAll) {
    audio->setSoundOff(false);
    AudioSource* a = play(1);
    AudioSource* b = play(2, true);
    audio->SetVolume(1, 0.25f);
    EXPECT_FLOAT_EQ(audio->GetVolume(1), 0.25f);
    audio->Mute(2, true);
    EXPECT_TRUE(b->mute);
    // Lifts the mute that was set on channel 2 alone; no separate flag keeps it.
    audio->MuteAll(false);
    EXPECT_FALSE(b->mute);
    audio->SetVolumeAll(0.5f);
    EXPECT_FLOAT_EQ(a->volume, 0.5f);
    EXPECT_FLOAT_EQ(b->volume, 0.5f);
    EXPECT_EQ(audio->GetAllAudioSources().size(), 2u);
    audio->ClearAll();
    // ClearAll silences the channels at once, but their nodes stay until the next frame, so a may
    // be read here and not after it.
    EXPECT_FALSE(a->isPlaying());
    frames(1);
    EXPECT_EQ(root->childCount(), 0u);
    EXPECT_FALSE(audio->IsPlaying(1));
    EXPECT_NE(play(1), nullptr) << "a cleared id gets a new channel";
}

TEST_F(Player, SoundAtAPointFollowsTheSwitch) {
    audio->PlaySoundAtPoint(3, glm::vec3(0, 0, 10), 1.0f);
    EXPECT_EQ(engine::Audio::oneShotCount(), 0u) << "sound is off";
    audio->setSoundOff(false);
    audio->PlaySoundAtPoint(3, glm::vec3(0, 0, 10), 1.0f);
    EXPECT_EQ(engine::Audio::oneShotCount(), 1u);
}

// ---- The scenes' players ------------------------------------------------------------------------

TEST_F(Player, ScenePlayersMapTheirIdsToTheirClips) {
    struct Entry {
        int id;
        const char* clip;
    };
    using G = Global::AU_GAME;
    using M = Global::AU_MAIN;
    // Pairs each id with the name of the clip expected in its slot, so a change to the order of
    // either the enum or the clip list shows up.
    const Entry race[] = {{int(G::collision), "collision"}, {int(G::click), "click"},   {int(G::turn), "turn"},
                          {int(G::coins), "coins"},         {int(G::bg1), "bg1"},       {int(G::bg2), "bg2"},
                          {int(G::hurt), "hurt"},           {int(G::run), "run"},       {int(G::start), "start"},
                          {int(G::passcar), "passcar"}};
    const Entry menu[] = {{int(M::menuSound), "menuSound"}, {int(M::click), "click"}};

    Node* raceNode = content::buildRaceSoundPlayer(nullptr);
    auto* racePlayer = raceNode->getComponent<BrascAudio>();
    ASSERT_NE(racePlayer, nullptr);
    EXPECT_EQ(raceNode->name(), "Audio");
    // Must hold before the lookups: ids are clamped, so with a table that is too short the last
    // clip would answer for the ids beyond it.
    ASSERT_EQ(racePlayer->audioClips.size(), std::size(race));
    for (const Entry& e : race) EXPECT_EQ(racePlayer->GetAudioClip(e.id)->name, e.clip);
    EXPECT_EQ(racePlayer->autoPlayList, (std::vector<int>{int(G::bg1), int(G::bg2)}));
    EXPECT_EQ(racePlayer->autoPlayNum, 1);
    EXPECT_TRUE(racePlayer->SoundOff()) << "silent until a mediator sets the switch";

    Node* menuNode = content::buildMenuSoundPlayer(nullptr);
    auto* menuPlayer = menuNode->getComponent<BrascAudio>();
    ASSERT_NE(menuPlayer, nullptr);
    ASSERT_EQ(menuPlayer->audioClips.size(), std::size(menu));
    for (const Entry& e : menu) EXPECT_EQ(menuPlayer->GetAudioClip(e.id)->name, e.clip);
    EXPECT_EQ(menuPlayer->autoPlayList, (std::vector<int>{int(M::menuSound)}));
    // No frame has run for this player, so the switch itself must start the music.
    menuPlayer->setSoundOff(false);
    EXPECT_TRUE(menuPlayer->IsPlaying(int(M::menuSound))) << "the menu music starts with the sound";
}
