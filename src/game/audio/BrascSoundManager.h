#pragma once
// Named sound channels ("music", "sfx", ...), each a sound player (BrascAudio) on a child node
// "[AudioPlayer:<channel>]" of the manager, with its own volume and sound-off switch. Every
// channel operation looks the channel's player up without making one, and does nothing (or
// gives the stated default) when there is none.
#include "engine/audio/Audio.h"
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include <glm/glm.hpp>
#include <map>
#include <string>
#include <vector>

namespace game {

class BrascAudio;

class BrascSoundManager : public engine::Component {
public:
    static inline const std::string PATTERN_START = "[AudioPlayer:";
    static inline const std::string PATTERN_NAME = "[AudioPlayer:{0}]";

    std::vector<std::string> channels;       // scene data: the channels to keep
    std::map<std::string, float> volumes;    // set through SetChannelVolume
    std::map<std::string, engine::Ref<BrascAudio>> audioPlayers;

    // The channel's player: recorded, else the child node of the channel's name, else (with
    // autoCreate) a new child with a new player. None for an empty channel name.
    BrascAudio* GetAudioPlayer(const std::string& channel, bool autoCreate);

    // A negative volume means the channel's volume (1 when none was set).
    engine::AudioSource* Play(const std::string& channel, int name, bool loop, float volume, float pitch,
                              engine::AudioRolloffMode mode, float delayTime);
    void Remove(const std::string& channel, int name);
    void Stop(const std::string& channel, int name);
    void Pause(const std::string& channel, int name);
    void Mute(const std::string& channel, int name, bool value);
    void StopAll(const std::string& channel);
    void PauseAll(const std::string& channel);
    void ClearAll(const std::string& channel);
    void MuteAll(const std::string& channel, bool value);
    void ResumeAll(const std::string& channel, float volume);
    void PlaySoundAtPoint(const std::string& channel, int name, const glm::vec3& position, float volume);
    void SetVolume(const std::string& channel, int name, float volume);  // negative: 0
    float GetVolume(int name, const std::string& channel, float defaultVolume);

    // Stores the volume clamped to 0..1, then gives every source of the channel the volume.
    void SetChannelVolume(const std::string& channel, float volume);
    float GetChannelVolume(const std::string& channel, float defaultVolume);
    // With autoPlay: the player's SoundOff property (pauses, or restarts its music). Without:
    // only the switch is written, and switching off also pauses every channel of the player.
    void SetChannelSoundOff(const std::string& channel, bool value, bool autoPlay);
    bool GetChannelSoundOff(const std::string& channel, bool defaultValue);
    const std::vector<int>* GetChannelAutoPlayList(const std::string& channel);
    // The audio source on the channel player's own node (the id is not used); none for an
    // empty channel.
    engine::AudioSource* GetAudioSource(int name, const std::string& channel);

    // Drops channel nodes that are no longer listed and makes the listed ones.
    void onEnable() override;
    // First frame: applies each channel's switch, then stops running per frame.
    void update() override;

private:
    float channelVolume(const std::string& channel) const;
};

}  // namespace game
