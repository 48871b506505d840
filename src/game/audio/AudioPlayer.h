#pragma once
// A self-contained clip player: two lists of clips, sounds and musics, each entry with its own
// volume, pitch, loop flag and rolloff. When it wakes it builds one audio source per entry under
// its children "Sound" and "Music"; it then plays them by index or by clip name, with separate
// sound and music switches, one current music, and a memory of the last five sounds played
// (switching sound off stops them).
#include "engine/audio/Audio.h"
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include <string>
#include <vector>

namespace engine {
class Node;
}

namespace game {

class AudioPlayer : public engine::Component {
public:
    struct AudioSet {
        engine::AudioClipPtr clip;  // may be empty
        float volume = 1.0f;
        float pitch = 1.0f;
        bool loop = false;
        engine::AudioRolloffMode mode = engine::AudioRolloffMode::Linear;
    };

    static constexpr int MaxLastSoundCount = 5;

    static inline AudioPlayer* instance = nullptr;  // the last player that woke
    static inline std::vector<std::string> soundNames, musicNames;

    std::vector<AudioSet> sounds, musics;  // scene data
    std::vector<engine::Ref<engine::AudioSource>> soundSrcs, musicSrcs;
    int curMusicId = -1;
    bool soundOn = true, musicOn = true;
    std::vector<int> lastPlayedSounds;  // oldest first
    std::vector<engine::Ref<engine::AudioSource>> createdSounds;

    void playSound(int soundId);
    void playSound(const std::string& soundName);
    void playMusic(int musicId);
    void playMusic(const std::string& musicName);
    void pauseMusic(int musicId);
    void pauseMusic(const std::string& musicName);
    void pauseMusic();
    void resumeMusic();
    void stopMusic(int musicId);
    void stopMusic(const std::string& musicName);
    void stopSound(int soundId);
    void stopSound(const std::string& soundName);
    void destroyMusic(int musicId);
    void destroyMusic(const std::string& musicName);
    void destroySound(int soundId);
    void destroySound(const std::string& soundName);
    void setSoundVolume(float volume);
    void setMusicVolume(float volume);
    void updateAudioState(bool turnOn);
    void updateSoundState(bool turnOn);
    void updateMusicState(bool turnOn);
    void stopLastSounds();
    // Plays a source of the caller's at volume × globalVol (globalVol alone for volume 0 or less),
    // while sound is on.
    void playSound(engine::AudioSource* source, float volume, float globalVol);
    // A new fully spatial source for the clip on a node named after it, at the parent's place
    // and as its child when a parent is given; remembered for setSoundVolume.
    engine::AudioSource* createSoundSource(engine::Node* parent, float minDistance, float volume, float globalVol,
                                           const engine::AudioClipPtr& soundClip, bool loop, bool playNow);

    void awake() override;
    void onDestroy() override;

private:
    engine::Node* buildGroup(const char* name, const std::vector<AudioSet>& sets,
                             std::vector<engine::Ref<engine::AudioSource>>& srcs);
    static int indexOf(const std::vector<AudioSet>& sets, const std::string& clipName);
    static engine::AudioSource* at(const std::vector<engine::Ref<engine::AudioSource>>& srcs, int index);
    void destroyEntry(std::vector<AudioSet>& sets, std::vector<engine::Ref<engine::AudioSource>>& srcs, int index,
                      bool music);
};

}  // namespace game
