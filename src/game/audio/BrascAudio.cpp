/*
 * Plays clips through audio sources that sit on child nodes and are looked up by clip index.
 * GetAudioSource clamps the id, then tries the cache, a child with the channel's name and, if
 * asked, a new child. Play puts the sound-off switch and the repeat delay in front of that lookup
 * and hands the source to PlaySrc. Init must size the cache and the play times before either is
 * indexed. StopAll, PauseAll, MuteAll and SetVolumeAll walk the node tree instead of the cache.
 */
#include "game/audio/BrascAudio.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"
#include <algorithm>

namespace game {

using engine::AudioSource;
using engine::Node;

BrascAudio* BrascAudio::Find() { return engine::findObjectOfType<BrascAudio>(); }

void BrascAudio::Init() {
    const size_t n = audioClips.size();
    if (m_initDone && AUDIO_SOURCE.size() == n) return;
    // A table that grew or shrank after the first use keeps the slots it still has.
    AUDIO_SOURCE.resize(n);
    // New entries start at NEVER_PLAYED, while ids that were already there keep their last play
    // time and so their running delay.
    AUDIO_CALL_TIME.resize(n, NEVER_PLAYED);
    m_initDone = true;
}

// With 5 clips, id 7 becomes 4 and id -2 becomes 0. The result -1 must be ruled out before it is
// used as an index.
int BrascAudio::clampId(int name) const {
    const int n = static_cast<int>(audioClips.size());
    if (n == 0) return -1;
    if (name >= 0 && name < n) return name;
    const int id = name < 0 ? 0 : n - 1;
    engine::Log::info("BrascAudio: sound id " + std::to_string(name) + " is outside the clip table of " +
                      std::to_string(n) + "; id " + std::to_string(id) + " is used");
    return id;
}

std::string BrascAudio::channelName(int id) { return "Audio:" + std::to_string(id); }

AudioSource* BrascAudio::cached(int id) const {
    if (id < 0 || static_cast<size_t>(id) >= AUDIO_SOURCE.size()) return nullptr;
    AudioSource* s = AUDIO_SOURCE[static_cast<size_t>(id)].get();
    // A channel whose node is being destroyed counts as gone already.
    if (s && (!s->node() || s->node()->pendingDestroy())) return nullptr;
    return s;
}

AudioSource* BrascAudio::GetAudioSource(int name, bool autoCreate) {
    Init();
    const int id = clampId(name);
    Node* self = node();
    if (id < 0 || !self) return nullptr;
    if (AudioSource* s = cached(id)) return s;
    const std::string channel = channelName(id);
    AudioSource* src = nullptr;
    // A channel can exist without a cache slot, for example after Remove has dropped the slot of a
    // silent one, so the child is looked up by name before a new one is made.
    if (Node* child = self->find(channel)) {
        src = child->getComponent<AudioSource>();
        AUDIO_SOURCE[static_cast<size_t>(id)].reset(src);
    }
    if (src || !autoCreate) return src;
    Node* child = Node::create(channel, self);
    child->setLocalPosition(glm::vec3(0.0f));
    src = child->addComponent<AudioSource>();
    src->clip = GetAudioClip(id);
    if (!src->clip) return nullptr;  // the node stays, without a channel in the cache
    AUDIO_SOURCE[static_cast<size_t>(id)].reset(src);
    return src;
}

AudioSource* BrascAudio::Play(int name, bool loop, float volume, float pitch, engine::AudioRolloffMode mode,
                              float delayTime) {
    // This test has to come first: for an empty table clampId gives -1, which would index outside
    // AUDIO_CALL_TIME below.
    if (audioClips.empty()) return nullptr;
    Init();
    const int id = clampId(name);
    const float now = engine::Time::realtimeSinceStartup();
    if (_SoundOff) return nullptr;  // lost, not queued
    float& last = AUDIO_CALL_TIME[static_cast<size_t>(id)];
    // The delay runs from the last accepted call, since refused calls leave the time alone. With a
    // delay of 0.5 and a play at 10.0, a call at 10.3 is refused and one at 10.6 passes.
    if (now - last < delayTime) return nullptr;
    last = now;
    if (loop) Remove(id);  // a looping sound starts again from the beginning on a fresh channel
    AudioSource* src = GetAudioSource(id, true);
    if (!src) return nullptr;
    if (src->isPlaying()) {
        if (loop) return src;
        src->stop();  // a one-shot restarts
    }
    PlaySrc(src, loop, volume, pitch, mode);
    return src;
}

void BrascAudio::PlaySrc(AudioSource* src, bool loop, float volume, float pitch, engine::AudioRolloffMode mode) {
    if (!src) return;
    src->loop = loop;
    src->pitch = pitch;
    src->rolloffMode = mode;
    src->playOnAwake = false;
    src->volume = volume;
    src->play();
}

// Only a playing channel loses its node. A silent one just leaves the cache, and GetAudioSource
// can pick it up again by name.
void BrascAudio::Remove(int name) {
    if (audioClips.empty()) return;
    Init();
    const int id = clampId(name);
    AudioSource* src = GetAudioSource(id, false);
    if (src && src->isPlaying()) {
        src->stop();
        Node::destroy(src->node());
    }
    AUDIO_SOURCE[static_cast<size_t>(id)].reset();
}

// The id is clamped inside GetAudioSource, so an id outside the table acts on the first or last
// channel.
void BrascAudio::Stop(int name) {
    if (AudioSource* src = GetAudioSource(name, false)) src->stop();
}

void BrascAudio::Pause(int name) {
    if (AudioSource* src = GetAudioSource(name, false)) src->pause();
}

void BrascAudio::Mute(int name, bool value) {
    if (AudioSource* src = GetAudioSource(name, false)) src->mute = value;
}

std::vector<AudioSource*> BrascAudio::GetAllAudioSources() const {
    std::vector<AudioSource*> out;
    if (Node* self = node()) self->getComponentsInChildren<AudioSource>(out);
    return out;
}

void BrascAudio::StopAll() {
    for (AudioSource* s : GetAllAudioSources()) s->stop();
}

void BrascAudio::PauseAll() {
    for (AudioSource* s : GetAllAudioSources()) s->pause();
}

void BrascAudio::MuteAll(bool value) {
    for (AudioSource* s : GetAllAudioSources()) s->mute = value;
}

void BrascAudio::SetVolumeAll(float value) {
    for (AudioSource* s : GetAllAudioSources()) s->volume = value;
}

// An empty track list returns before the pause, so running sounds are left as they are; a track
// count below 1 pauses them and starts nothing.
void BrascAudio::ResumeAll(float volume) {
    if (autoPlayList.empty()) return;
    PauseAll();
    if (autoPlayNum < 1) return;
    const int n = std::min(autoPlayNum, static_cast<int>(autoPlayList.size()));
    // The capped count is written back: a setting of 5 with 3 tracks stays 3 afterwards, even if
    // the list grows.
    autoPlayNum = n;
    std::vector<int> chosen = autoPlayList;
    // Random entries are dropped from a copy until n are left, so no list position is picked twice
    // and autoPlayList itself is unchanged.
    while (static_cast<int>(chosen.size()) > n)
        chosen.erase(chosen.begin() + engine::Random::range(0, static_cast<int>(chosen.size())));
    for (int id : chosen) Play(id, true, volume, 1.0f, engine::AudioRolloffMode::Linear, 0.0f);
}

void BrascAudio::ClearAll() {
    StopAll();
    for (auto& slot : AUDIO_SOURCE)
        if (AudioSource* s = slot.get())
            if (Node* n = s->node()) Node::destroy(n);
}

void BrascAudio::SetVolume(int name, float volume) {
    if (AudioSource* src = GetAudioSource(name, false)) src->volume = volume;
}

// A result of 0 can mean a channel at volume 0 or no channel at all.
float BrascAudio::GetVolume(int name) {
    AudioSource* src = GetAudioSource(name, false);
    return src ? src->volume : 0.0f;
}

bool BrascAudio::IsPlaying(int name) {
    AudioSource* src = GetAudioSource(name, false);
    return src && src->isPlaying();
}

engine::AudioClipPtr BrascAudio::GetAudioClip(int name) {
    const int id = clampId(name);
    return id < 0 ? nullptr : audioClips[static_cast<size_t>(id)];
}

// This bypasses the id's channel and its play time, so Stop and Pause on the id do not address
// this sound and the delay in Play ignores it.
void BrascAudio::PlaySoundAtPoint(int name, const glm::vec3& position, float volume) {
    if (_SoundOff) return;
    if (engine::AudioClipPtr clip = GetAudioClip(name)) AudioSource::playClipAtPoint(clip, position, volume);
}

void BrascAudio::setSoundOff(bool value) {
    if (value == _SoundOff) return;
    // The switch must change before ResumeAll runs, because Play refuses every track while it is
    // still set.
    _SoundOff = value;
    if (value) PauseAll();
    else ResumeAll(1.0f);
}

void BrascAudio::update() {
    if (Node* self = node())
        for (size_t i = 0; i < self->childCount(); ++i) Node::destroy(self->child(i));
    // The switch is applied directly here, since setSoundOff returns early when the value does not
    // change.
    if (_SoundOff) PauseAll();
    else ResumeAll(1.0f);
    // Without this, the loop above would destroy the channels again on the next frame.
    setEnabled(false);
}

}  // namespace game
