#pragma once
// Traffic: two idle cars of every traffic kind wait in pools; a few times a second one more is put
// on the road ahead of the player while the number of cars stays within the traffic limit.
#include "game/world/Car.h"

namespace game {

class NpcCar : public Car {
public:
    NpcCar(int type, engine::Node* trans);

    static inline float _lastGenerateTime = 0.0f;  // engine time of the last placed car

    void SetActive(bool value, bool recursively = false) override;

    // A traffic car of the kind on a pooled node; none when that pool is empty.
    static NpcCar* CreateInstance(int type);
    // Makes the traffic pools (once per race scene).
    static void Init();
    // Places at most one new traffic car.
    static void GenerateNpcCars();

    // Every traffic wrapper made so far (they are reused once disposed).
    static size_t WrapperCount();

private:
    NpcCar() = default;
};

}  // namespace game
