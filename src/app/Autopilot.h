#pragma once
// A built-in driver that plays only through input, as a player would: it taps through the
// countdown, steers towards free lanes and coin rows, holds nitro on clear road, and after a
// game over restarts the race (or stops the run, as asked). It looks at the scene to decide,
// and never changes game state itself.
#include "engine/core/Engine.h"

namespace app {

class Autopilot : public engine::EngineSystem {
public:
    enum class AfterGameOver { Restart, Quit };
    explicit Autopilot(AfterGameOver after = AfterGameOver::Restart) : m_after(after) {}
    void input() override;

    int restarts() const { return m_restarts; }

private:
    void drive();
    float laneScore(float laneX, float carX, float carZ) const;
    AfterGameOver m_after;
    int m_lastState = -1;
    int m_stateFrames = 0;
    int m_restarts = 0;
    int m_targetLane = 1;
    int m_laneHoldFrames = 0;
    int m_tapCooldown = 0;
    bool m_nitro = false;
};

}  // namespace app
