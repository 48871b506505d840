/*
 * Keeps each source's playing, paused and position state on the real-time clock and mirrors
 * changes to the audio system. A position is a stored value plus the pitch-scaled time since it
 * was stored, so pausing, resuming and the per-frame update must each refresh that pair. The state
 * is set before the device is told, so it holds even when no voice is available. Starting a
 * source, playing a one-shot or enabling a listener installs the system, while the other calls
 * reach it only if it already exists.
 */
#include "engine/audio/Audio.h"
#include "engine/audio/AudioSystem.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"
#include <cmath>

namespace engine {

using audio_internal::AudioSystem;

AudioClip::~AudioClip() {
    // The clip passes itself as owner because a copied clip carries the same buffer number; only
    // the registered owner's release deletes the buffer.
    if (alBuffer != 0)
        if (AudioSystem* sys = AudioSystem::instance()) sys->releaseBuffer(alBuffer, this);
}

void AudioSource::awake() {
    if (playOnAwake && clip) play();
}

double AudioSource::position() const {
    if (!m_playing) return 0;
    if (m_paused) return m_pos;
    // With m_pos 2, three seconds elapsed and pitch 0.5 this gives 3.5; the result may exceed the
    // clip's length.
    return m_pos + (Time::realtimeSinceStartupD() - m_posAt) * effectivePitch();
}

void AudioSource::play() {
    if (!clip || clip->frames() == 0) {
        stop();
        return;
    }
    if (!isActiveAndEnabled()) {
        Log::info("AudioSource: cannot play a disabled audio source on \"" + (node() ? node()->name() : std::string()) + "\"");
        return;
    }
    m_playing = true;
    m_paused = false;
    m_pos = 0;
    m_posAt = Time::realtimeSinceStartupD();
    AudioSystem::install().play(this);
}

void AudioSource::pause() {
    if (!m_playing || m_paused) return;
    // Must run before m_paused is set, since position() then returns m_pos without the elapsed
    // time.
    m_pos = position();
    m_paused = true;
    if (AudioSystem* sys = AudioSystem::instance()) sys->pause(this);
}

void AudioSource::unPause() {
    if (!m_paused) return;
    m_paused = false;
    // Restarts the clock so the time spent paused is not counted as played.
    m_posAt = Time::realtimeSinceStartupD();
    if (AudioSystem* sys = AudioSystem::instance()) sys->resume(this);
}

void AudioSource::stop() {
    const bool was = m_playing;
    m_playing = false;
    m_paused = false;
    m_pos = 0;
    if (was)
        if (AudioSystem* sys = AudioSystem::instance()) sys->stop(this);
}

bool AudioSource::isPlaying() const {
    if (!m_playing || m_paused) return false;
    if (loop) return true;
    // The clock decides here, so a finished clip reads as stopped even before update() clears
    // m_playing.
    return clip && position() < clip->length();
}

float AudioSource::time() const {
    if (!m_playing) return 0;
    const double len = clip ? clip->length() : 0;
    double t = position();
    // At 7.5 seconds played of a 3-second clip, a looping source reports 1.5 and any other reports
    // 3.
    if (len > 0) t = loop ? std::fmod(t, len) : std::min(t, len);
    return static_cast<float>(t);
}

void AudioSource::update() {
    if (!m_playing || m_paused) return;
    // Fold the clock in every frame, so a pitch that changes while playing moves the position
    // at the new rate from here on.
    const double now = Time::realtimeSinceStartupD();
    // One second at pitch 1 and then one at pitch 2 gives 3; applying the new pitch to the whole
    // span would give 4.
    m_pos += (now - m_posAt) * effectivePitch();
    m_posAt = now;
    const double len = clip ? clip->length() : 0;
    if (len <= 0) {
        m_playing = false;
    } else if (loop) {
        m_pos = std::fmod(m_pos, len);
    } else if (m_pos >= len) {
        m_playing = false;  // the device plays its own copy to the end
        m_pos = 0;
    }
}

// Stopping discards the position, so enabling the source again does not resume it.
void AudioSource::onDisable() { stop(); }

void AudioSource::onDestroy() {
    stop();
    if (AudioSystem* sys = AudioSystem::instance()) sys->release(this);
}

AudioSource::~AudioSource() {
    // A source already released in onDestroy() has index -1 and is skipped; otherwise the system
    // would keep a pointer to freed memory.
    if (m_voiceIndex >= 0)
        if (AudioSystem* sys = AudioSystem::instance()) sys->release(this);
}

void AudioSource::playClipAtPoint(const AudioClipPtr& clip, const glm::vec3& position, float volume) {
    if (!clip || clip->frames() == 0) {
        Log::error("AudioSource: playClipAtPoint was given no clip");
        return;
    }
    if (!SceneManager::activeScene()) {
        Log::error("AudioSource: playClipAtPoint needs a loaded scene");
        return;
    }
    Node* n = Node::create("One shot audio");
    n->setPosition(position);
    auto* src = n->addComponent<AudioSource>();
    src->clip = clip;
    src->volume = volume;
    src->spatial = true;
    AudioSystem& sys = AudioSystem::install();
    // Clip, volume and spatial are set first because play() sends them to the device at once.
    src->play();
    sys.addOneShot(n);
}

// ---- Listener ------------------------------------------------------------------------------------

void AudioListener::onEnable() { AudioSystem::install().setListener(this); }

void AudioListener::onDisable() {
    if (AudioSystem* sys = AudioSystem::instance()) sys->clearListener(this);
}

// ---- The system as a whole -----------------------------------------------------------------------

void Audio::install() { AudioSystem::install(); }
bool Audio::installed() { return AudioSystem::instance() != nullptr; }
bool Audio::hasDevice() { return AudioSystem::instance() && AudioSystem::instance()->hasDevice(); }
void Audio::shutdown() {
    if (AudioSystem* sys = AudioSystem::instance()) sys->shutdown();
}
size_t Audio::oneShotCount() { return AudioSystem::instance() ? AudioSystem::instance()->oneShotCount() : 0; }

}  // namespace engine
