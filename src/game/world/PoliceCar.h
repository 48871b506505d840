#pragma once
// The police car: joins the traffic now and then with its siren on; when the player comes within
// 100 units it brakes to half the start speed and swerves towards where the player was. One
// instance per race scene, made by the race controller on the scene's police node; never pooled.
#include "game/world/Car.h"
#include <glm/glm.hpp>

namespace game {

class PoliceCar : public Car {
public:
    static constexpr uint8_t ST_CHASE = 3;
    static constexpr uint8_t ST_OVERTAKE = 4;
    static constexpr uint8_t ST_OVERHEAD = 5;

    explicit PoliceCar(engine::Node* trans);
    ~PoliceCar() override;

    static inline float _lastDeactiveTime = 0.0f;  // engine time the police car last left the road

    glm::vec3 targetCarPosition{0.0f};  // the player car's position on entering ST_OVERTAKE
    float deltaX = 0.0f;
    float overtakeDeltaTime = 0.01f;    // countdown to the next swerve step

    void SetActive(bool value, bool recursively = false) override;
    // The siren: true stops it and disables the source; false restarts it from the beginning.
    void setSoundOff(bool value);
    uint8_t state() const override { return _state; }
    void setState(uint8_t v) override;
    // Brings the police car onto the road when its time has come.
    void Active();
    void Update() override;
    void CheckCollisition();
    void Dispose() override;
};

}  // namespace game
