/*
 * Plays the game's sounds and music by index or by clip name, through one audio source per entry
 * that has a clip. On awake the entry lists are turned into child nodes with sources, and each
 * source list keeps the same indices as its entry list. Name overloads resolve to an index and
 * pass it on, with -1 for an unknown name, which the index versions ignore. The sound and music
 * switches decide whether playback starts, while curMusicId remembers the track to continue.
 * Separate sources can also be created on other nodes for positioned sounds.
 */
#include "game/audio/AudioPlayer.h"
#include "engine/scene/Node.h"
#include <algorithm>

namespace game {

using engine::AudioSource;
using engine::Node;

void AudioPlayer::awake() {
    instance = this;
    soundOn = musicOn = true;
    if (Node* self = node()) {
        for (size_t i = 0; i < self->childCount(); ++i) {
            Node* c = self->child(i);
            if (c->name().rfind("Sound", 0) == 0 || c->name().rfind("Music", 0) == 0) Node::destroy(c);
        }
    }
    // Has to come after the removal above, since the new groups carry the same name prefixes and
    // would be matched by it.
    buildGroup("Sound", sounds, soundSrcs);
    buildGroup("Music", musics, musicSrcs);
    soundNames.clear();
    musicNames.clear();
    // These name lists leave out entries without a clip, so a position in them is not always a
    // valid sound or music id.
    for (const AudioSet& s : sounds)
        if (s.clip) soundNames.push_back(s.clip->name);
    for (const AudioSet& m : musics)
        if (m.clip) musicNames.push_back(m.clip->name);
}

void AudioPlayer::onDestroy() {
    if (instance == this) instance = nullptr;
}

Node* AudioPlayer::buildGroup(const char* name, const std::vector<AudioSet>& sets, std::vector<engine::Ref<AudioSource>>& srcs) {
    // Sized for every entry before anything is built, so an entry without a clip keeps an empty
    // slot and the indices stay aligned.
    srcs.assign(sets.size(), nullptr);
    Node* self = node();
    if (!self) return nullptr;
    Node* group = Node::create(name, self);
    group->setLocalPosition(glm::vec3(0.0f));
    group->setLocalRotation(glm::quat(1, 0, 0, 0));
    group->setLocalScale(glm::vec3(1.0f));
    // Runs backwards, so the child nodes end up in reverse entry order; srcs[i] still matches
    // sets[i].
    for (size_t i = sets.size(); i-- > 0;) {
        const AudioSet& s = sets[i];
        if (!s.clip) continue;
        Node* n = Node::create(s.clip->name, group);
        n->setLocalPosition(glm::vec3(0.0f));
        n->setLocalScale(glm::vec3(0.0f));
        auto* src = n->addComponent<AudioSource>();
        src->clip = s.clip;
        src->volume = s.volume;
        src->pitch = s.pitch;
        src->playOnAwake = false;
        src->loop = s.loop;
        src->rolloffMode = s.mode;
        srcs[i].reset(src);
    }
    return group;
}

// Names are looked up in the entry lists themselves, so entries without a clip do not shift the
// indices of the ones after them.
int AudioPlayer::indexOf(const std::vector<AudioSet>& sets, const std::string& clipName) {
    for (size_t i = 0; i < sets.size(); ++i)
        if (sets[i].clip && sets[i].clip->name == clipName) return static_cast<int>(i);
    return -1;
}

AudioSource* AudioPlayer::at(const std::vector<engine::Ref<AudioSource>>& srcs, int index) {
    // The single bounds check behind the index-based calls: an index out of range and an empty
    // slot both give null, which callers treat as nothing to do.
    if (index < 0 || index >= static_cast<int>(srcs.size())) return nullptr;
    return srcs[static_cast<size_t>(index)].get();
}

void AudioPlayer::playSound(int soundId) {
    AudioSource* src = soundOn ? at(soundSrcs, soundId) : nullptr;
    if (!src) return;
    // Keeps the most recent ids, dropping the oldest first, for stopLastSounds to use. The same id
    // can appear more than once.
    if (static_cast<int>(lastPlayedSounds.size()) >= MaxLastSoundCount) lastPlayedSounds.erase(lastPlayedSounds.begin());
    lastPlayedSounds.push_back(soundId);
    if (src->isPlaying()) {
        // A loop that is already running carries on undisturbed, while a one-shot sound is stopped
        // and started again from play.
        if (src->loop) return;
        src->stop();
    }
    src->play();
}

void AudioPlayer::playSound(const std::string& soundName) { playSound(indexOf(sounds, soundName)); }

void AudioPlayer::playMusic(int musicId) {
    if (!musicOn) {
        if (musicId >= 0) curMusicId = musicId;  // it plays when music is switched on
        return;
    }
    if (musicId < 0 || musicId >= static_cast<int>(musicSrcs.size())) return;
    if (AudioSource* cur = at(musicSrcs, curMusicId)) {
        // Asking for the current track never restarts it while it plays; if it was paused or
        // stopped, it is played again. resumeMusic relies on this.
        if (curMusicId == musicId) {
            if (!cur->isPlaying()) cur->play();
            return;
        }
        cur->stop();
    }
    // An entry without a clip has no source: the previous track has stopped, nothing starts, and
    // the id still becomes current.
    if (AudioSource* src = at(musicSrcs, musicId)) src->play();
    curMusicId = musicId;
}

void AudioPlayer::playMusic(const std::string& musicName) { playMusic(indexOf(musics, musicName)); }

void AudioPlayer::pauseMusic(int musicId) {
    if (AudioSource* src = at(musicSrcs, musicId)) src->pause();
}
void AudioPlayer::pauseMusic(const std::string& musicName) { pauseMusic(indexOf(musics, musicName)); }
void AudioPlayer::pauseMusic() {
    if (curMusicId >= 0) pauseMusic(curMusicId);
}

void AudioPlayer::resumeMusic() {
    if (curMusicId >= 0) playMusic(curMusicId);
}

void AudioPlayer::stopMusic(int musicId) {
    // curMusicId is kept, so resumeMusic can start the stopped track again.
    if (AudioSource* src = at(musicSrcs, musicId)) src->stop();
}
void AudioPlayer::stopMusic(const std::string& musicName) { stopMusic(indexOf(musics, musicName)); }
void AudioPlayer::stopSound(int soundId) {
    if (AudioSource* src = at(soundSrcs, soundId)) src->stop();
}
void AudioPlayer::stopSound(const std::string& soundName) { stopSound(indexOf(sounds, soundName)); }

void AudioPlayer::destroyEntry(std::vector<AudioSet>& sets, std::vector<engine::Ref<AudioSource>>& srcs, int index,
                               bool music) {
    AudioSource* src = at(srcs, index);
    if (!src) return;
    if (src->isPlaying()) {
        src->stop();
        // Forgets the current track so that a later resume does not ask for the destroyed one.
        if (music) curMusicId = -1;
    }
    // The slot and the clip are emptied but not erased, so later entries keep their ids and
    // indexOf no longer finds this one. The local pointer is still needed afterwards to reach the
    // node.
    srcs[static_cast<size_t>(index)].reset();
    if (index < static_cast<int>(sets.size())) sets[static_cast<size_t>(index)].clip.reset();
    Node::destroy(src->node());
}

void AudioPlayer::destroyMusic(int musicId) { destroyEntry(musics, musicSrcs, musicId, true); }
void AudioPlayer::destroyMusic(const std::string& musicName) { destroyMusic(indexOf(musics, musicName)); }
void AudioPlayer::destroySound(int soundId) { destroyEntry(sounds, soundSrcs, soundId, false); }
void AudioPlayer::destroySound(const std::string& soundName) { destroySound(indexOf(sounds, soundName)); }

void AudioPlayer::setSoundVolume(float volume) {
    // Scales each entry's own volume rather than the source's present one, so repeated calls do
    // not build up: an entry at 0.5 with volume 0.4 gives 0.2 every time.
    for (size_t i = 0; i < soundSrcs.size() && i < sounds.size(); ++i)
        if (AudioSource* s = soundSrcs[i].get()) s->volume = sounds[i].volume * volume;
    for (auto& r : createdSounds)
        if (AudioSource* s = r.get()) s->volume = volume;
}

void AudioPlayer::setMusicVolume(float volume) {
    for (size_t i = 0; i < musicSrcs.size() && i < musics.size(); ++i)
        if (AudioSource* s = musicSrcs[i].get()) s->volume = musics[i].volume * volume;
}

void AudioPlayer::updateAudioState(bool turnOn) {
    updateSoundState(turnOn);
    updateMusicState(turnOn);
}

void AudioPlayer::updateSoundState(bool turnOn) {
    soundOn = turnOn;
    if (!turnOn) stopLastSounds();
}

void AudioPlayer::updateMusicState(bool turnOn) {
    // Set before playMusic, which would otherwise only store the id. With no current track, -1
    // passes harmlessly through either branch.
    musicOn = turnOn;
    if (turnOn) playMusic(curMusicId);
    else pauseMusic(curMusicId);
}

void AudioPlayer::stopLastSounds() {
    // Newest first. Repeated ids are harmless, and the list is emptied so the next switch-off
    // covers only sounds played since.
    for (size_t i = lastPlayedSounds.size(); i-- > 0;) stopSound(lastPlayedSounds[i]);
    lastPlayedSounds.clear();
}

void AudioPlayer::playSound(AudioSource* source, float volume, float globalVol) {
    if (!soundOn || !source) return;
    // A volume of zero or less means no volume of its own: 0 with a globalVol of 0.8 plays at 0.8,
    // not silently.
    source->volume = volume > 0 ? volume * globalVol : globalVol;
    source->play();
}

AudioSource* AudioPlayer::createSoundSource(Node* parent, float minDistance, float volume, float globalVol,
                                            const engine::AudioClipPtr& soundClip, bool loop, bool playNow) {
    Node* n = Node::create(soundClip ? soundClip->name : std::string(), parent);
    if (parent) {
        // Copies the parent's world placement at creation; without a parent the node stays where
        // create puts it.
        n->setPosition(parent->position());
        n->setRotation(parent->rotation());
    }
    auto* src = n->addComponent<AudioSource>();
    src->minDistance = minDistance;
    src->volume = volume * globalVol;
    src->clip = soundClip;
    src->loop = loop;
    src->spatial = true;
    src->pitch = 1.0f;
    // Played only after the clip, loop and volume are set, so that playback starts with them.
    if (playNow) src->play();
    createdSounds.emplace_back(src);
    return src;
}

}  // namespace game
