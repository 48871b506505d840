#pragma once
// Audio clips and sources over OpenAL Soft. The audio system installs itself when the first
// source plays and opens the default output device. Without a device (tests, headless runs)
// sources keep their state (playing, paused, looping, play position) and simply make no sound.
//
// A source's play position follows real time (not the game's time scale), scaled by its pitch;
// its state is the same whether or not a device is open, so headless runs stay reproducible.
#include "engine/scene/Component.h"
#include <glm/glm.hpp>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace engine {

namespace audio_internal {
class AudioSystem;
}

struct AudioClip {
    std::string name;
    int sampleRate = 22050;
    std::vector<int16_t> samples;  // mono
    // A clip nothing reads but the sound device (the game's synthesized sounds and music) may
    // leave its samples to it: once the device has its own copy the audio system frees them,
    // and their count stays. A copy of such a clip made after that plays silently.
    bool samplesOnDeviceOnly = false;
    size_t framesOnDevice = 0;  // the count of the samples freed (set by the audio system)
    // Samples of the clip (mono: one per frame), in memory or on the device.
    size_t frames() const { return samples.empty() ? framesOnDevice : samples.size(); }
    float length() const { return sampleRate > 0 ? static_cast<float>(frames()) / sampleRate : 0.0f; }
    uint32_t alBuffer = 0;  // owned by the audio system; made on the clip's first play
    ~AudioClip();           // hands the buffer back
};
using AudioClipPtr = std::shared_ptr<AudioClip>;

// How a spatial source's volume falls with the distance to the listener.
enum class AudioRolloffMode { Logarithmic = 0, Linear = 1, Custom = 2 };

class AudioSource : public Component {
public:
    AudioClipPtr clip;
    bool loop = false;
    bool playOnAwake = false;
    float pitch = 1.0f;   // playback rate; 0 or less plays at 1
    float volume = 1.0f;  // 0..1
    bool mute = false;
    bool spatial = false;  // heard from its node's position, with rolloff between min and max distance
    float minDistance = 1.0f, maxDistance = 500.0f;
    // Linear: full volume up to minDistance, silent from maxDistance. Logarithmic: halves with
    // each doubling of the distance beyond minDistance. Custom is taken as linear.
    AudioRolloffMode rolloffMode = AudioRolloffMode::Linear;

    // Starts the clip from the beginning (restarts a playing one). A source without a clip, or
    // on a disabled component or inactive node, does not start.
    void play();
    void pause();
    void unPause();
    void stop();
    bool isPlaying() const;
    // Seconds into the clip; 0 when stopped.
    float time() const;

    // One-shot positional playback; the source node is made and removed by the engine.
    static void playClipAtPoint(const AudioClipPtr& clip, const glm::vec3& position, float volume = 1.0f);

    void awake() override;
    void update() override;
    void onDisable() override;
    void onDestroy() override;
    ~AudioSource() override;  // also for sources freed without their destroy callback

    uint32_t alSource = 0;  // owned by the audio system

private:
    friend class audio_internal::AudioSystem;
    double position() const;  // unwrapped seconds played, as of now
    float effectivePitch() const { return pitch > 0 ? pitch : 1.0f; }

    bool m_playing = false;
    bool m_paused = false;
    double m_pos = 0;          // seconds played (pitch-scaled) up to m_posAt
    double m_posAt = 0;        // real time of m_pos
    // What the device was last told (the system pushes only changes).
    int m_voiceIndex = -1;
    uint32_t m_boundBuffer = 0;
    float m_alGain = -1, m_alPitch = -1, m_alMin = -1, m_alMax = -1;
    int m_alLoop = -1, m_alSpatial = -1, m_alRolloff = -1;
    glm::vec3 m_alPos{0.0f};
};

// The listener follows the node that carries it (the race camera). With none, sounds are heard
// from the world origin facing forward.
class AudioListener : public Component {
public:
    void onEnable() override;
    void onDisable() override;
};

// The audio system as a whole (tests and shutdown).
class Audio {
public:
    // Installs the audio system now (it also installs itself on the first play).
    static void install();
    static bool installed();
    // Whether an output device is open.
    static bool hasDevice();
    // Closes the device; sources go on without sound. Idempotent; also run at process exit.
    static void shutdown();
    // One-shot nodes of playClipAtPoint still playing.
    static size_t oneShotCount();
};

}  // namespace engine
