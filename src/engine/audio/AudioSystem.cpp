/*
 * Owns the OpenAL device and context, the clip buffers, and the voices that sources borrow from
 * it. Playing a source gives it a voice, binds its clip's buffer, sends its settings and starts
 * it; from then on render() sends only the values that changed. Each source holds its index in the
 * voice list, which lets a voice be removed by swapping in the last one, and released voices are
 * kept for reuse. Without a context the device calls are skipped, while one-shot nodes are still
 * cleaned up.
 */
#include "engine/audio/AudioSystem.h"
#include "engine/core/Log.h"
#include "engine/scene/Node.h"
#include <AL/al.h>
#include <AL/alc.h>
#if __has_include(<AL/alext.h>)
#include <AL/alext.h>
#endif
#ifndef AL_SOURCE_DISTANCE_MODEL
#define AL_SOURCE_DISTANCE_MODEL 0x200  // emscripten's OpenAL has no extension header
#endif
#include <algorithm>
#include <cstring>
#include <cstdlib>
#include <string>

namespace engine::audio_internal {

namespace {

AudioSystem* g_system = nullptr;

ALCdevice* dev(void* p) { return static_cast<ALCdevice*>(p); }
ALCcontext* ctx(void* p) { return static_cast<ALCcontext*>(p); }

// The world is left-handed (z forward); OpenAL is right-handed. Flipping z keeps x on the right.
inline void toAL(const glm::vec3& v, ALfloat out[3]) {
    // World point (1, 2, 3) becomes (1, 2, -3). Directions go through the same flip, so positions
    // and orientation stay consistent.
    out[0] = v.x;
    out[1] = v.y;
    out[2] = -v.z;
}

void closeAtExit() {
    if (g_system) g_system->shutdown();
}

}  // namespace

AudioSystem* AudioSystem::instance() { return g_system; }

AudioSystem& AudioSystem::install() {
    // Never freed: sources destroyed during program exit still find it.
    if (!g_system) {
        g_system = new AudioSystem();
        // Registered only when the system is created, so repeated installs add no further exit
        // handlers.
        std::atexit(closeAtExit);
    }
    Engine::addSystem(g_system);
    return *g_system;
}

AudioSystem::AudioSystem() {
    m_voiced.reserve(64);
    m_freeSources.reserve(64);
    m_buffers.reserve(32);
    m_oneShots.reserve(16);
    openDevice();
}

bool AudioSystem::openDevice() {
    ALCdevice* device = alcOpenDevice(nullptr);
    if (!device) {
        Log::info("Audio: no output device could be opened; sounds play silently");
        return false;
    }
#if defined(ALC_MAX_AUXILIARY_SENDS) && !defined(__EMSCRIPTEN__)
    // No effect sends: the game uses no reverb or other effects, and OpenAL Soft gives each of
    // its 256 voices room for every send (about 0.8 MB for the default two).
    const ALCint attributes[] = {ALC_MAX_AUXILIARY_SENDS, 0, 0};
#else
    const ALCint* attributes = nullptr;
#endif
    // A null attribute list asks for the device's defaults. On failure both handles are released
    // here, and m_context stays unset, which the other methods read as having no device.
    ALCcontext* context = alcCreateContext(device, attributes);
    if (!context || !alcMakeContextCurrent(context)) {
        if (context) alcDestroyContext(context);
        alcCloseDevice(device);
        Log::info("Audio: the output device gave no audio context; sounds play silently");
        return false;
    }
    m_device = device;
    m_context = context;
    // A new context knows nothing of the cached listener values, so the next syncListener() must
    // send them all.
    m_listenerSent = false;
    alDistanceModel(AL_LINEAR_DISTANCE_CLAMPED);
    alDopplerFactor(0.0f);
    m_sourceDistanceModel = alIsExtensionPresent("AL_EXT_source_distance_model") == AL_TRUE;
    if (m_sourceDistanceModel) alEnable(AL_SOURCE_DISTANCE_MODEL);
    // Clears any error left by the setup calls, so that a later check does not blame the wrong
    // call.
    alGetError();
    return true;
}

void AudioSystem::shutdown() {
    // The context doubles as the marker of an open device, so a second call, such as the one at
    // exit, does nothing.
    if (!m_context) return;
    // Teardown runs from users to owners: voices let go of their buffers before those are deleted,
    // and both go before the context. Sources get index -1 and voice 0, so a later release() on
    // them returns at once.
    for (AudioSource* s : m_voiced) {
        alSourceStop(s->alSource);
        alSourcei(s->alSource, AL_BUFFER, 0);
        alDeleteSources(1, &s->alSource);
        s->alSource = 0;
        s->m_boundBuffer = 0;
        s->m_voiceIndex = -1;
    }
    m_voiced.clear();
    if (!m_freeSources.empty()) alDeleteSources(static_cast<ALsizei>(m_freeSources.size()), m_freeSources.data());
    m_freeSources.clear();
    for (const Buffer& b : m_buffers) {
        alDeleteBuffers(1, &b.id);
        // With its number zeroed, the clip's destructor has nothing left to hand back.
        if (b.owner) const_cast<AudioClip*>(b.owner)->alBuffer = 0;
    }
    m_buffers.clear();
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(ctx(m_context));
    alcCloseDevice(dev(m_device));
    m_context = nullptr;
    m_device = nullptr;
}

uint32_t AudioSystem::bufferFor(AudioClip* clip) {
    if (!clip || clip->sampleRate <= 0) return 0;
    // Both owner and number must match. The number alone would let a copied clip share a buffer
    // that disappears when the original clip is destroyed.
    for (const Buffer& b : m_buffers)
        if (b.owner == clip && b.id == clip->alBuffer) return b.id;
    // Checked after the lookup, because a clip whose samples were freed still has its buffer and
    // is found above. A copy of it has neither and gets 0, which means silence.
    if (clip->samples.empty()) return 0;
    // A copied clip carries another clip's buffer number: it gets its own.
    ALuint id = 0;
    alGetError();
    alGenBuffers(1, &id);
    if (alGetError() != AL_NO_ERROR) {
        Log::error("Audio: no buffer for the clip \"" + clip->name + "\"");
        return 0;
    }
    alBufferData(id, AL_FORMAT_MONO16, clip->samples.data(),
                 static_cast<ALsizei>(clip->samples.size() * sizeof(int16_t)), clip->sampleRate);
    if (alGetError() != AL_NO_ERROR) {
        alDeleteBuffers(1, &id);
        Log::error("Audio: the clip \"" + clip->name + "\" could not be loaded");
        return 0;
    }
    clip->alBuffer = id;
    m_buffers.push_back({id, clip});
    if (clip->samplesOnDeviceOnly) {
        clip->framesOnDevice = clip->samples.size();
        std::vector<int16_t>().swap(clip->samples);  // swapped out: a cleared vector keeps its memory
    }
    return id;
}

void AudioSystem::releaseBuffer(uint32_t buffer, const AudioClip* owner) {
    if (buffer == 0) return;
    auto it = std::find_if(m_buffers.begin(), m_buffers.end(),
                           [&](const Buffer& b) { return b.id == buffer && b.owner == owner; });
    // A copy that never got its own buffer ends here, leaving the original's buffer alone.
    if (it == m_buffers.end()) return;
    if (m_context) {
        // A buffer still queued on a source cannot be deleted.
        for (AudioSource* s : m_voiced)
            if (s->m_boundBuffer == buffer) {
                alSourceStop(s->alSource);
                alSourcei(s->alSource, AL_BUFFER, 0);
                // Zero differs from any real buffer number, so the next voice() call on this
                // source binds its clip afresh.
                s->m_boundBuffer = 0;
            }
        alDeleteBuffers(1, &buffer);
    }
    m_buffers.erase(it);
}

// Makes sure the source has a device voice with its current clip bound. Returns false when there
// is nothing to hear: no context, no voice to be had, or no buffer for the clip. A source keeps
// its voice between plays, and only release() or shutdown() takes it away.
bool AudioSystem::voice(AudioSource* s) {
    if (!m_context) return false;
    if (s->m_voiceIndex < 0) {
        ALuint id = 0;
        if (!m_freeSources.empty()) {
            id = m_freeSources.back();
            m_freeSources.pop_back();
        } else {
            alGetError();
            alGenSources(1, &id);
            if (alGetError() != AL_NO_ERROR) {
                if (!m_warnedSources)
                    Log::error("Audio: the device has no free voice; further sources play silently");
                m_warnedSources = true;
                return false;
            }
        }
        s->alSource = id;
        s->m_voiceIndex = static_cast<int>(m_voiced.size());
        m_voiced.push_back(s);
        s->m_boundBuffer = 0;
        // A reused voice still has its previous owner's settings. No gain, pitch, distance or flag
        // that sync() computes is ever -1, so each one is sent again.
        s->m_alGain = s->m_alPitch = s->m_alMin = s->m_alMax = -1;
        s->m_alLoop = s->m_alSpatial = s->m_alRolloff = -1;
    }
    const uint32_t buffer = bufferFor(s->clip.get());
    if (buffer != s->m_boundBuffer) {
        // OpenAL refuses to change the buffer of a playing or paused source, so it is stopped
        // first.
        alSourceStop(s->alSource);
        alSourcei(s->alSource, AL_BUFFER, static_cast<ALint>(buffer));
        s->m_boundBuffer = buffer;
    }
    return buffer != 0;
}

void AudioSystem::play(AudioSource* s) {
    if (!voice(s)) return;
    // Settings go out before the start, so the first samples are not heard with a previous owner's
    // volume or position.
    sync(s);
    // From the beginning, whatever its state: a paused voice would otherwise resume.
    alSourceRewind(s->alSource);
    alSourcePlay(s->alSource);
}

void AudioSystem::pause(AudioSource* s) {
    if (m_context && s->m_voiceIndex >= 0) alSourcePause(s->alSource);
}

void AudioSystem::resume(AudioSource* s) {
    if (!m_context || s->m_voiceIndex < 0) return;
    ALint state = 0;
    alGetSourcei(s->alSource, AL_SOURCE_STATE, &state);
    // Playing a stopped voice would start it from the beginning, so one that already ran out or
    // never started is left as it is.
    if (state == AL_PAUSED) alSourcePlay(s->alSource);
}

void AudioSystem::stop(AudioSource* s) {
    if (m_context && s->m_voiceIndex >= 0) alSourceStop(s->alSource);
}

void AudioSystem::release(AudioSource* s) {
    if (s->m_voiceIndex < 0) return;
    const size_t i = static_cast<size_t>(s->m_voiceIndex);
    if (m_context) {
        alSourceStop(s->alSource);
        alSourcei(s->alSource, AL_BUFFER, 0);
        // The voice returns to the pool without a buffer, so it does not block the deletion of the
        // clip's buffer.
        m_freeSources.push_back(s->alSource);
    }
    // Fills the gap with the last voice and corrects that voice's index. When s is itself the
    // last, this rewrites its own slot, which is why its index is set to -1 only afterwards.
    m_voiced[i] = m_voiced.back();
    m_voiced[i]->m_voiceIndex = static_cast<int>(i);
    m_voiced.pop_back();
    s->m_voiceIndex = -1;
    s->alSource = 0;
    s->m_boundBuffer = 0;
}

void AudioSystem::setListener(AudioListener* l) { m_listener.reset(l); }

void AudioSystem::clearListener(AudioListener* l) {
    // If a second listener is enabled before the first is disabled, the first one's late call must
    // not clear the second.
    if (m_listener.get() == l) m_listener.reset();
}

void AudioSystem::addOneShot(Node* n) { m_oneShots.emplace_back(n); }

size_t AudioSystem::oneShotCount() const {
    size_t n = 0;
    for (const Ref<Node>& r : m_oneShots)
        if (r && !r->pendingDestroy()) ++n;
    return n;
}

void AudioSystem::reapOneShots() {
    // Going backwards makes the swap removal work: the entry moved into slot i comes from the end
    // and has already been looked at.
    for (size_t i = m_oneShots.size(); i-- > 0;) {
        Node* n = m_oneShots[i].get();
        AudioSource* s = n && !n->pendingDestroy() ? n->getComponent<AudioSource>() : nullptr;
        // A paused one-shot does not count as playing, so it is removed like a finished one.
        if (s && s->isPlaying()) continue;
        if (n && !n->pendingDestroy()) Node::destroy(n);
        m_oneShots[i] = m_oneShots.back();
        m_oneShots.pop_back();
    }
}

void AudioSystem::syncListener() {
    AudioListener* l = m_listener.get();
    Node* n = l ? l->node() : nullptr;
    ALfloat pos[3] = {0, 0, 0};
    // The default faces (0, 0, -1) with up (0, 1, 0), which is world forward after the z flip. It
    // applies when there is no listener or its node is inactive.
    ALfloat orient[6] = {0, 0, -1, 0, 1, 0};
    if (n && n->activeInHierarchy()) {
        toAL(n->position(), pos);
        const glm::quat q = n->rotation();
        toAL(q * glm::vec3(0, 0, 1), orient);  // forward
        toAL(q * glm::vec3(0, 1, 0), orient + 3);  // up
    }
    // Values the context holds already are not sent again (a race camera keeps its angle).
    if (!m_listenerSent || std::memcmp(pos, m_listenerPos, sizeof pos) != 0) {
        alListenerfv(AL_POSITION, pos);
        std::memcpy(m_listenerPos, pos, sizeof pos);
    }
    if (!m_listenerSent || std::memcmp(orient, m_listenerOrient, sizeof orient) != 0) {
        alListenerfv(AL_ORIENTATION, orient);
        std::memcpy(m_listenerOrient, orient, sizeof orient);
    }
    m_listenerSent = true;
}

// Sends the source's settings to its voice, comparing each with the value last sent. The source
// must already hold a voice. The assignments inside the calls store the new value as it is sent.
void AudioSystem::sync(AudioSource* s) {
    const ALuint id = s->alSource;
    const float gain = s->mute ? 0.0f : std::clamp(s->volume, 0.0f, 1.0f);
    if (gain != s->m_alGain) alSourcef(id, AL_GAIN, s->m_alGain = gain);
    const float pitch = std::min(s->effectivePitch(), 10.0f);
    if (pitch != s->m_alPitch) alSourcef(id, AL_PITCH, s->m_alPitch = pitch);
    const int loop = s->loop ? 1 : 0;
    if (loop != s->m_alLoop) alSourcei(id, AL_LOOPING, (s->m_alLoop = loop) ? AL_TRUE : AL_FALSE);
    const int spatial = s->spatial ? 1 : 0;
    if (spatial != s->m_alSpatial) {
        s->m_alSpatial = spatial;
        // A flat source sits on the listener: distance 0, full volume, centred.
        alSourcei(id, AL_SOURCE_RELATIVE, spatial ? AL_FALSE : AL_TRUE);
        if (!spatial) {
            const ALfloat zero[3] = {0, 0, 0};
            alSourcefv(id, AL_POSITION, zero);
        }
        // An impossible position makes the comparison below fail, so a source that turns spatial
        // sends its real position even if its node has not moved.
        s->m_alPos = glm::vec3(1e30f);
    }
    if (spatial) {
        const float mn = std::max(0.0f, s->minDistance);
        // Keeps the range above zero, since the linear model divides by it. A minimum of 5 with a
        // maximum of 2 gives 5.001.
        const float mx = std::max(mn + 1e-3f, s->maxDistance);
        if (mn != s->m_alMin) alSourcef(id, AL_REFERENCE_DISTANCE, s->m_alMin = mn);
        if (mx != s->m_alMax) alSourcef(id, AL_MAX_DISTANCE, s->m_alMax = mx);
        const int rolloff = static_cast<int>(s->rolloffMode);
        if (rolloff != s->m_alRolloff) {
            s->m_alRolloff = rolloff;
            const bool log = s->rolloffMode == AudioRolloffMode::Logarithmic;
            // Without the extension there is one model for the whole context, the clamped linear
            // one set in openDevice(), and logarithmic sources use it too.
            if (m_sourceDistanceModel)
                alSourcei(id, AL_DISTANCE_MODEL, log ? AL_INVERSE_DISTANCE_CLAMPED : AL_LINEAR_DISTANCE_CLAMPED);
            alSourcef(id, AL_ROLLOFF_FACTOR, 1.0f);
        }
        if (Node* n = s->node()) {
            const glm::vec3 p = n->position();
            if (p != s->m_alPos) {
                s->m_alPos = p;
                ALfloat v[3];
                toAL(p, v);
                alSourcefv(id, AL_POSITION, v);
            }
        }
    }
}

void AudioSystem::render() {
    // Runs before the context check, so one-shot nodes are removed in silent runs as well.
    reapOneShots();
    if (!m_context) return;
    syncListener();
    // Stops are mirrored as they happen; a clip that reaches its end by the source's clock is
    // left to finish on the device, so its tail is not cut.
    for (AudioSource* s : m_voiced) {
        // Skipped sources keep their last sent values; a change made while paused goes out in the
        // first render after resuming.
        if (!s->isPlaying()) continue;
        sync(s);
    }
}

}  // namespace engine::audio_internal
