#pragma once
// Audio clips and sources over OpenAL Soft. Without a device (tests, headless runs) sources keep
// their state (playing, paused, looping) and simply make no sound.
#include "engine/scene/Component.h"
#include <glm/glm.hpp>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace engine {

struct AudioClip {
    std::string name;
    int sampleRate = 22050;
    std::vector<int16_t> samples;  // mono
    float length() const { return sampleRate > 0 ? static_cast<float>(samples.size()) / sampleRate : 0.0f; }
    uint32_t alBuffer = 0;  // owned by the audio system
};
using AudioClipPtr = std::shared_ptr<AudioClip>;

class AudioSource : public Component {
public:
    AudioClipPtr clip;
    bool loop = false;
    bool playOnAwake = false;
    float pitch = 1.0f;
    float volume = 1.0f;
    bool mute = false;
    bool spatial = false;          // linear rolloff between min and max distance when set
    float minDistance = 1.0f, maxDistance = 500.0f;

    void play();
    void pause();
    void unPause();
    void stop();
    bool isPlaying() const;
    float time() const;

    // One-shot positional playback; the source node is made and removed by the engine.
    static void playClipAtPoint(const AudioClipPtr& clip, const glm::vec3& position, float volume = 1.0f);

    void awake() override;
    void update() override;
    void onDisable() override;
    void onDestroy() override;

    uint32_t alSource = 0;  // owned by the audio system

private:
    bool m_playing = false;
    bool m_paused = false;
    double m_startedAt = 0;
    float m_pausedTime = 0;
};

// The listener follows the node that carries it (the race camera).
class AudioListener : public Component {
public:
    bool wantsUpdate() const override { return false; }
};

}  // namespace engine
