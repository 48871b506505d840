/*
 * Compares, on each update, whether the engine should sound with whether it does, starts or stops
 * the source on a difference, and sets its pitch from the speed.
 */
#include "game/race/EngineSound.h"
#include "engine/audio/Audio.h"
#include "game/persistence/LocalDB.h"
#include "game/race/Game.h"
#include "game/world/Global.h"
#include <algorithm>

namespace game {

float EngineSound::PitchFor(float speed) {
    // From a start speed of 70, a speed of 230 gives 1 + 160/160 = 2; the ceiling of 2.5 is
    // reached at 310.
    const float p = PITCH_AT_START + (speed - Global::START_CAR_SPEED.z) * PITCH_PER_SPEED;
    return std::clamp(p, MIN_PITCH, MAX_PITCH);
}

engine::AudioSource* EngineSound::source() {
    if (!m_source) m_source = getComponent<engine::AudioSource>();
    return m_source.get();
}

void EngineSound::setSoundOff(bool value) {
    m_soundOff = value;
    update();
}

void EngineSound::start() { m_soundOff = LocalDB::soundOff(); }

void EngineSound::update() {
    engine::AudioSource* src = source();
    if (!src || !isActiveAndEnabled()) return;
    const Game* g = Game::Instance();
    const bool wanted = !m_soundOff && !Global::m_gamePause && g && g->state() != Game::ST_OVER;
    src->pitch = PitchFor(Game::moveSpeed().z);
    if (wanted && !src->isPlaying()) src->play();
    else if (!wanted && src->isPlaying()) src->stop();
}

}  // namespace game
