#pragma once
// The scene's sound player: plays sound effects and looping music by small integer sound ids
// (Global::AU_MAIN in the menu scene, Global::AU_GAME in the race scene), which index its clip
// table. Each id gets one channel: an audio source on a child node "Audio:<id>", so a sound never
// overlaps with itself. A sound-off switch silences it; a list of background tracks is started
// (one picked at random) whenever the music is restarted.
//
// The scene's mediator is its only caller: it turns the sound notifications into Play, Stop,
// ResumeAll and SoundOff. Usage:
//   audio->Play(static_cast<int>(Global::AU_GAME::coins), false, 1.0f, 1.0f,
//               engine::AudioRolloffMode::Linear, 0.0f);
//   audio->setSoundOff(LocalDB::soundOff());
#include "engine/audio/Audio.h"
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include <glm/glm.hpp>
#include <string>
#include <vector>

namespace engine {
class Node;
}

namespace game {

class BrascAudio : public engine::Component {
public:
    static inline const std::string DEFAULT_ROOT = "Audio";
    static inline const std::string PATTERN_NAME = "Audio:{0}";  // {0}: the sound id in decimal
    static inline const std::string PATTERN_PATH = "{0}/{1}";
    // The real time of "never played", so that the first play of an id is always accepted.
    static constexpr float NEVER_PLAYED = -3.4028235e38f;

    // Cache of each id's channel (none until it is made); filled by Init.
    std::vector<engine::Ref<engine::AudioSource>> AUDIO_SOURCE;
    // Real time of each id's last accepted Play.
    std::vector<float> AUDIO_CALL_TIME;
    std::string AUDIO_ROOT = DEFAULT_ROOT;
    // Scene data: the background tracks, how many of them play at once, and the clip table.
    std::vector<int> autoPlayList;
    int autoPlayNum = 1;
    std::vector<engine::AudioClipPtr> audioClips;

    // The first sound player in the loaded scenes, or none.
    static BrascAudio* Find();

    // The sound-off switch. Setting it pauses every channel (true) or restarts the background
    // music at full volume (false); setting the value it already has does nothing.
    bool SoundOff() const { return _SoundOff; }
    void setSoundOff(bool value);

    // Plays the id's clip on its channel. None when the table is empty, the switch is off, the
    // id was played less than delayTime seconds ago, or its clip is missing. A looping play
    // starts afresh on a new channel; a one-shot restarts its channel from the beginning.
    virtual engine::AudioSource* Play(int name, bool loop = false, float volume = 1.0f, float pitch = 1.0f,
                                      engine::AudioRolloffMode mode = engine::AudioRolloffMode::Linear,
                                      float delayTime = 0.0f);
    // These act on an id's existing channel only; none is made for them.
    virtual void Remove(int name);
    virtual void Stop(int name);
    virtual void Pause(int name);
    virtual void Mute(int name, bool value);
    // These act on every audio source under the player's node.
    virtual void StopAll();
    virtual void PauseAll();
    virtual void MuteAll(bool value);
    virtual void SetVolumeAll(float value);
    // Restarts the background music: pauses everything, then plays autoPlayNum tracks picked at
    // random from autoPlayList, looping at the given volume.
    virtual void ResumeAll(float volume);
    // StopAll, then destroys every cached channel.
    virtual void ClearAll();

    void SetVolume(int name, float volume);
    float GetVolume(int name);
    bool IsPlaying(int name);
    engine::AudioClipPtr GetAudioClip(int name);
    // The id's channel; with autoCreate a missing one is made (none if the id's clip is missing).
    engine::AudioSource* GetAudioSource(int name, bool autoCreate);
    std::vector<engine::AudioSource*> GetAllAudioSources() const;
    // The id's clip once at a world position (not while the switch is off).
    void PlaySoundAtPoint(int name, const glm::vec3& position, float volume);

    // Sets loop, pitch, rolloff mode, play-on-awake (off) and volume, then starts the source.
    static void PlaySrc(engine::AudioSource* src, bool loop, float volume, float pitch, engine::AudioRolloffMode mode);

    // Sizes the channel cache and the play times to the clip table (once).
    void Init();

    // First frame: clears channels left in the scene data, applies the switch, then stops
    // running per frame.
    void update() override;

private:
    friend class BrascSoundManager;  // writes the switch without its side effects

    // The id clamped into the clip table; -1 for an empty table.
    int clampId(int name) const;
    static std::string channelName(int id);
    engine::AudioSource* cached(int id) const;

    bool _SoundOff = true;
    bool m_initDone = false;
};

}  // namespace game
