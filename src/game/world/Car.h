#pragma once
// Base of every car on the road other than the player's (traffic and the police car): moves
// forward at its own speed, changes lane to dodge a car ahead, tilts its body while changing
// lane, and keeps the class-wide registry of active cars that the race walks every frame.
#include "game/world/DeObject.h"
#include <glm/glm.hpp>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace engine {
class BoxCollider;
class Collider;
class Rigidbody;
}  // namespace engine

namespace game {

class Car : public DeObject {
public:
    static constexpr uint8_t ST_NORMAL = 0;      // driving in lane
    static constexpr uint8_t ST_TURN_LEFT = 1;   // changing lane towards -x
    static constexpr uint8_t ST_TURN_RIGHT = 2;  // changing lane towards +x

    enum class TURN_DIR { NORMAL = 0, LEFT = 1, RIGHT = 2 };

    // Wraps the node, records its model's rest rotation and height, activates and registers it.
    Car(int type, engine::Node* node);
    ~Car() override;  // leaves the registry

    int turnIdx = 0;                    // lane being moved to (index into Global::RANDOM_OBJ_POSX)
    TURN_DIR dir = TURN_DIR::NORMAL;    // tilt last requested by Turn
    uint8_t _state = ST_NORMAL;
    uint8_t _preState = ST_NORMAL;      // restored when a lane change ends
    glm::vec3 CurPos{0.0f};             // working position of the current frame
    bool IsCollider = false;            // hit by the player's car: no scripted movement
    engine::Ref<engine::BoxCollider> collider;  // its bounds are the car's hit box
    float Speed = 0.0f;                 // world units per second
    int Type = 0;                       // car kind; 5 is the police car

    // Class-wide.
    static inline glm::vec3 alarmSpeed{0.05f, 0.0f, 0.0f};  // lateral step per frame
    static inline std::unordered_map<std::string, glm::vec3> originRotation;  // by node name
    static inline std::unordered_map<std::string, float> originPosY;          // by node name
    static inline std::vector<Car*> activeCars;  // the registry of active cars

    void Dispose() override;
    void SetActive(bool value, bool recursively = false) override;
    virtual uint8_t state() const { return _state; }
    virtual void setState(uint8_t v);
    virtual void Update();

    void Turn(TURN_DIR d);
    bool CheckDodge();

    static bool HitTestWithActiveCars(engine::Collider* collider);
    static void AddRigidOnActiveCars();
    static engine::Rigidbody* AddRigidOnCar(Car* car);
    static void UpdateActiveCars(float outSign);
    static void ClearActiveCars();

    // Rest rotation and road height of a model, by node name (zero when never seen).
    static glm::vec3 OriginRotationOf(const std::string& name);
    static float OriginPosYOf(const std::string& name);
    // Forgets the registry and the per-model tables (tests start from a clean slate).
    static void ResetClassState();

protected:
    // An unbound wrapper, for pooled wrappers that are bound later.
    Car();
    // The construction steps on a (new or reused) wrapper.
    void bind(int type, engine::Node* node);

private:
    static bool isRegistered(const Car* car);
};

}  // namespace game
