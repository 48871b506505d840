/*
 * Forwards calls made by channel name to the sound player on that channel's child node.
 * GetAudioPlayer is the common way in: it caches players in audioPlayers, and the operations call
 * it without creating anything. Only onEnable creates players, after it has removed the nodes of
 * unlisted channels. Volumes are kept here by channel name, apart from the players, and are filled
 * in when Play or ResumeAll gets a negative volume. The first update drops dead records and starts
 * or pauses the rest.
 */
#include "game/audio/BrascSoundManager.h"
#include "engine/scene/Node.h"
#include "game/audio/BrascAudio.h"
#include <algorithm>

namespace game {

using engine::Node;

BrascAudio* BrascSoundManager::GetAudioPlayer(const std::string& channel, bool autoCreate) {
    Node* self = node();
    if (channel.empty() || !self) return nullptr;
    auto it = audioPlayers.find(channel);
    // A record can outlive its player; an empty reference falls through to the lookup by name.
    if (it != audioPlayers.end())
        if (BrascAudio* p = it->second.get()) return p;
    const std::string name = PATTERN_START + channel + "]";
    BrascAudio* player = nullptr;
    // Channel "music" is looked for as "[AudioPlayer:music]". If that child exists but has no
    // player, the result is null even with autoCreate.
    if (Node* child = self->find(name)) {
        player = child->getComponent<BrascAudio>();
    } else if (autoCreate) {
        player = Node::create(name, self)->addComponent<BrascAudio>();
    }
    // A miss is recorded too, as an empty reference; onEnable tries such an entry again and update
    // erases it.
    audioPlayers[channel].reset(player);
    return player;
}

float BrascSoundManager::channelVolume(const std::string& channel) const {
    auto it = volumes.find(channel);
    return it != volumes.end() ? it->second : 1.0f;
}

engine::AudioSource* BrascSoundManager::Play(const std::string& channel, int name, bool loop, float volume, float pitch,
                                             engine::AudioRolloffMode mode, float delayTime) {
    BrascAudio* p = GetAudioPlayer(channel, false);
    if (!p) return nullptr;
    // Only a negative volume is replaced, so 0 still plays silently. With 0.4 stored for the
    // channel, -1 plays at 0.4.
    return p->Play(name, loop, volume < 0 ? channelVolume(channel) : volume, pitch, mode, delayTime);
}

void BrascSoundManager::Remove(const std::string& channel, int name) {
    if (BrascAudio* p = GetAudioPlayer(channel, false)) p->Remove(name);
}
void BrascSoundManager::Stop(const std::string& channel, int name) {
    if (BrascAudio* p = GetAudioPlayer(channel, false)) p->Stop(name);
}
void BrascSoundManager::Pause(const std::string& channel, int name) {
    if (BrascAudio* p = GetAudioPlayer(channel, false)) p->Pause(name);
}
void BrascSoundManager::Mute(const std::string& channel, int name, bool value) {
    if (BrascAudio* p = GetAudioPlayer(channel, false)) p->Mute(name, value);
}
void BrascSoundManager::StopAll(const std::string& channel) {
    if (BrascAudio* p = GetAudioPlayer(channel, false)) p->StopAll();
}
void BrascSoundManager::PauseAll(const std::string& channel) {
    if (BrascAudio* p = GetAudioPlayer(channel, false)) p->PauseAll();
}
void BrascSoundManager::ClearAll(const std::string& channel) {
    if (BrascAudio* p = GetAudioPlayer(channel, false)) p->ClearAll();
}
void BrascSoundManager::MuteAll(const std::string& channel, bool value) {
    if (BrascAudio* p = GetAudioPlayer(channel, false)) p->MuteAll(value);
}
void BrascSoundManager::ResumeAll(const std::string& channel, float volume) {
    if (BrascAudio* p = GetAudioPlayer(channel, false)) p->ResumeAll(volume < 0 ? channelVolume(channel) : volume);
}
// The volume goes through unchanged; a negative one is not replaced by the channel's volume as it
// is in Play.
void BrascSoundManager::PlaySoundAtPoint(const std::string& channel, int name, const glm::vec3& position, float volume) {
    if (BrascAudio* p = GetAudioPlayer(channel, false)) p->PlaySoundAtPoint(name, position, volume);
}
void BrascSoundManager::SetVolume(const std::string& channel, int name, float volume) {
    if (BrascAudio* p = GetAudioPlayer(channel, false)) p->SetVolume(name, std::max(0.0f, volume));
}
// The default is used only when the channel has no player. A player that has no source for the id
// gives 0.
float BrascSoundManager::GetVolume(int name, const std::string& channel, float defaultVolume) {
    BrascAudio* p = GetAudioPlayer(channel, false);
    return p ? p->GetVolume(name) : defaultVolume;
}

void BrascSoundManager::SetChannelVolume(const std::string& channel, float volume) {
    BrascAudio* p = GetAudioPlayer(channel, false);
    // Without a player nothing is stored, so a volume set before the channel exists is lost.
    if (!p) return;
    volumes[channel] = std::clamp(volume, 0.0f, 1.0f);
    p->SetVolumeAll(volume);
}

// A channel whose volume was never set gives the caller's default, whereas Play and ResumeAll
// assume 1 in that case.
float BrascSoundManager::GetChannelVolume(const std::string& channel, float defaultVolume) {
    if (!GetAudioPlayer(channel, false)) return defaultVolume;
    auto it = volumes.find(channel);
    return it != volumes.end() ? it->second : defaultVolume;
}

void BrascSoundManager::SetChannelSoundOff(const std::string& channel, bool value, bool autoPlay) {
    BrascAudio* p = GetAudioPlayer(channel, false);
    if (!p) return;
    if (autoPlay) {
        p->setSoundOff(value);
        return;
    }
    // Writing the field directly avoids the music restart in setSoundOff: clearing the switch here
    // lets later Play calls through but starts nothing itself.
    p->_SoundOff = value;
    if (value) p->ResumeAll(1.0f);  // pauses every channel; nothing starts while the switch is set
}

bool BrascSoundManager::GetChannelSoundOff(const std::string& channel, bool defaultValue) {
    BrascAudio* p = GetAudioPlayer(channel, false);
    return p ? p->SoundOff() : defaultValue;
}

// The pointer leads to the player's own list, not a copy, so it must not be kept beyond the
// player's life.
const std::vector<int>* BrascSoundManager::GetChannelAutoPlayList(const std::string& channel) {
    BrascAudio* p = GetAudioPlayer(channel, false);
    return p ? &p->autoPlayList : nullptr;
}

engine::AudioSource* BrascSoundManager::GetAudioSource(int name, const std::string& channel) {
    (void)name;
    BrascAudio* p = GetAudioPlayer(channel, false);
    return p ? p->getComponent<engine::AudioSource>() : nullptr;
}

void BrascSoundManager::onEnable() {
    Node* self = node();
    if (!self) return;
    std::vector<BrascAudio*> found;
    self->getComponentsInChildren<BrascAudio>(found);
    for (BrascAudio* p : found) {
        Node* n = p->node();
        const std::string& nodeName = n->name();
        // Other nodes are left alone: the manager's own, those without the prefix and those with
        // nothing after it. The last test also keeps the length computed below from going under
        // zero.
        if (n == self || nodeName.rfind(PATTERN_START, 0) != 0 || nodeName.size() <= PATTERN_START.size()) continue;
        // Cuts off the prefix and the closing bracket: "[AudioPlayer:sfx]" has 17 characters, and
        // 17 - 13 - 1 leaves the 3 of "sfx".
        const std::string channel = nodeName.substr(PATTERN_START.size(), nodeName.size() - PATTERN_START.size() - 1);
        if (std::find(channels.begin(), channels.end(), channel) != channels.end()) continue;
        // The record goes before the node, so a later lookup cannot return the player from the
        // cache. The channel's entry in volumes stays and applies again if the channel comes back.
        audioPlayers.erase(channel);
        Node::destroy(n);
    }
    for (const std::string& channel : channels) {
        if (channel.empty()) continue;
        auto it = audioPlayers.find(channel);
        // Live players are kept, so enabling again or listing a channel twice does not make a
        // second one.
        if (it == audioPlayers.end() || !it->second) GetAudioPlayer(channel, true);
    }
}

void BrascSoundManager::update() {
    for (auto it = audioPlayers.begin(); it != audioPlayers.end();) {
        BrascAudio* p = it->second.get();
        if (!p || !p->node() || p->node()->pendingDestroy()) {
            // erase returns the next entry, so the iterator is advanced by hand only for entries
            // that stay.
            it = audioPlayers.erase(it);
            continue;
        }
        if (p->SoundOff()) p->PauseAll();
        else p->ResumeAll(channelVolume(it->first));
        ++it;
    }
    setEnabled(false);
}

}  // namespace game
