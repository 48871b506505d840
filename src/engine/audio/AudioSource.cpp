#include "engine/audio/Audio.h"
#include "engine/core/Time.h"
#include "engine/scene/Node.h"

namespace engine {

void AudioSource::awake() {
    if (playOnAwake && clip) play();
}

void AudioSource::play() {
    m_playing = true;
    m_paused = false;
    m_startedAt = Time::realtimeSinceStartupD();
    m_pausedTime = 0;
}

void AudioSource::pause() {
    if (!m_playing || m_paused) return;
    m_pausedTime = time();
    m_paused = true;
}

void AudioSource::unPause() {
    if (!m_paused) return;
    m_paused = false;
    m_startedAt = Time::realtimeSinceStartupD() - m_pausedTime / (pitch > 0 ? pitch : 1.0f);
}

void AudioSource::stop() {
    m_playing = false;
    m_paused = false;
}

bool AudioSource::isPlaying() const { return m_playing && !m_paused; }

float AudioSource::time() const {
    if (!m_playing) return 0;
    if (m_paused) return m_pausedTime;
    float t = static_cast<float>(Time::realtimeSinceStartupD() - m_startedAt) * (pitch > 0 ? pitch : 1.0f);
    const float len = clip ? clip->length() : 0;
    if (len > 0 && loop) t = t - len * static_cast<float>(static_cast<int>(t / len));
    return t;
}

void AudioSource::update() {
    // A clip that is not looping stops at its end.
    if (m_playing && !m_paused && !loop && clip) {
        const float played = static_cast<float>(Time::realtimeSinceStartupD() - m_startedAt) * (pitch > 0 ? pitch : 1.0f);
        if (played >= clip->length()) m_playing = false;
    }
}

void AudioSource::onDisable() { stop(); }
void AudioSource::onDestroy() { stop(); }

void AudioSource::playClipAtPoint(const AudioClipPtr& clip, const glm::vec3& position, float volume) {
    (void)clip;
    (void)position;
    (void)volume;
}

}  // namespace engine
