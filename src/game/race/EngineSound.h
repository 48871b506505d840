#pragma once
// The player's car's engine: a looping audio source on the car whose pitch follows the speed.
// It plays from its own source, not through the notification hub, whenever the race is neither
// paused nor over and the sound is switched on; a boost's roar plays over it through the hub.
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"

namespace engine {
class AudioSource;
}

namespace game {

class EngineSound : public engine::Component {
public:
    // Pitch 1 at the start cruising speed (70), one more for every 160 of speed.
    static constexpr float PITCH_AT_START = 1.0f;
    static constexpr float PITCH_PER_SPEED = 1.0f / 160.0f;
    static constexpr float MIN_PITCH = 0.5f, MAX_PITCH = 2.5f;
    static float PitchFor(float speed);

    // The sound switch: read from the saved settings when the car starts, then set by the race
    // controller when the player toggles the sound.
    bool soundOff() const { return m_soundOff; }
    void setSoundOff(bool value);

    void start() override;
    void update() override;

private:
    engine::AudioSource* source();
    engine::Ref<engine::AudioSource> m_source;
    bool m_soundOff = true;
};

}  // namespace game
