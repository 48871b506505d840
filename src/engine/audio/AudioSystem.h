#pragma once
// The audio layer's own bookkeeping over one OpenAL Soft device and context (used by the audio
// sources only). Sources keep their state themselves; this system mirrors it to OpenAL: each
// source that has played gets an OpenAL source name (from a free list, so pooled nodes reuse
// them), each clip gets a buffer on its first play, and once per frame the listener and the
// sources' volume, pitch, loop flag and position are pushed where they changed.
#include "engine/audio/Audio.h"
#include "engine/core/Engine.h"
#include "engine/scene/Object.h"
#include <cstdint>
#include <vector>

namespace engine {
class Node;
}

namespace engine::audio_internal {

class AudioSystem final : public EngineSystem {
public:
    static AudioSystem* instance();
    static AudioSystem& install();

    bool hasDevice() const { return m_context != nullptr; }
    void shutdown();

    // Mirrors of the sources' state changes.
    void play(AudioSource* s);
    void pause(AudioSource* s);
    void resume(AudioSource* s);
    void stop(AudioSource* s);
    void release(AudioSource* s);  // the source is going away: its OpenAL name returns to the pool

    void setListener(AudioListener* l);
    void clearListener(AudioListener* l);

    void releaseBuffer(uint32_t buffer, const AudioClip* owner);

    void addOneShot(Node* n);
    size_t oneShotCount() const;

    // Once per frame, after the late updates: listener, then every voiced source.
    void render() override;

private:
    AudioSystem();
    bool openDevice();
    bool voice(AudioSource* s);  // an OpenAL source with the clip's buffer bound
    uint32_t bufferFor(AudioClip* clip);
    void sync(AudioSource* s);
    void syncListener();
    void reapOneShots();

    void* m_device = nullptr;   // ALCdevice*
    void* m_context = nullptr;  // ALCcontext*
    bool m_sourceDistanceModel = false;
    bool m_warnedSources = false;
    std::vector<AudioSource*> m_voiced;
    std::vector<uint32_t> m_freeSources;
    struct Buffer {
        uint32_t id;
        const AudioClip* owner;
    };
    std::vector<Buffer> m_buffers;
    Ref<AudioListener> m_listener;
    bool m_listenerSent = false;  // the context holds the two below
    float m_listenerPos[3] = {};
    float m_listenerOrient[6] = {};
    std::vector<Ref<Node>> m_oneShots;
};

}  // namespace engine::audio_internal
