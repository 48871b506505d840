/*
 * Runs a clock that wraps each period and recolours both materials only when the lit half changes;
 * enabling restarts it on red.
 */
#include "content/models/FlashingLights.h"
#include "engine/core/Time.h"
#include <cmath>

namespace content::models {

void FlashingLights::onEnable() {
    m_clock = 0.0f;
    show(true);
}

void FlashingLights::update() {
    if (!(frequency > 0.0f)) return;
    m_clock += engine::Time::deltaTime();
    const float period = 1.0f / frequency;
    // fmod keeps the overshoot, even after a frame spanning several periods: at 3 cycles a second,
    // 0.35 s wraps to about 0.017 s.
    if (m_clock >= period) m_clock = std::fmod(m_clock, period);
    const bool redLit = m_clock < period * 0.5f;
    if (redLit != m_redLit) show(redLit);
}

void FlashingLights::show(bool redLit) {
    m_redLit = redLit;
    if (engine::MeshRenderer* r = red.get())
        if (auto m = r->material()) m->setColor(redLit ? redOn : redOff);
    if (engine::MeshRenderer* b = blue.get())
        if (auto m = b->material()) m->setColor(redLit ? blueOff : blueOn);
}

}  // namespace content::models
