/*
 * Drives the traffic cars and tests them for a crash. bind attaches a wrapper to a node and
 * SetActive enters it in the static activeCars list, which UpdateActiveCars walks each step,
 * moving cars and retiring those that fall behind. A car in the normal state looks for another one
 * ahead in its lane and changes lane by switching state; Update carries the turn through and
 * restores the earlier state. A hit stops the struck car and gives the active cars rigid bodies.
 * The list holds raw pointers, so a wrapper must leave it before it dies.
 */
#include "game/world/Car.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "engine/physics/Physics.h"
#include "engine/tween/Tween.h"
#include "game/world/Global.h"
#include "game/world/HitBox.h"
#include <algorithm>

namespace game {

namespace {
constexpr float kTiltDegrees = 5.0f;
constexpr float kTiltSeconds = 0.3f;
// The police car's hit box counts only within this z window around the player's hit box.
constexpr float kPoliceHitBehind = -4.8f;
constexpr float kPoliceHitAhead = 6.0f;

bool hasNode(const Car* c) { return c && c->transform.get(); }
}  // namespace

Car::Car() : DeObject(nullptr) {}

Car::Car(int type, engine::Node* node) : DeObject(nullptr) { bind(type, node); }

// Takes itself off activeCars, since a raw pointer left there would be followed on the next walk
// of the list.
Car::~Car() {
    engine::Tweens::cancel(static_cast<const Car*>(this));
    auto it = std::find(activeCars.begin(), activeCars.end(), this);
    if (it != activeCars.end()) activeCars.erase(it);
}

void Car::bind(int type, engine::Node* node) {
    // A reused wrapper starts as a new one: no leftover tweens of its last car, fields reset.
    engine::Tweens::cancel(static_cast<const Car*>(this));
    turnIdx = 0;
    dir = TURN_DIR::NORMAL;
    _state = ST_NORMAL;
    _preState = ST_NORMAL;
    CurPos = glm::vec3(0.0f);
    Speed = 0.0f;
    rebind(node);
    Type = type;
    IsCollider = false;
    collider.reset();
    if (!node) return;
    engine::Tweens::cancel(node);

    const std::string& name = node->name();
    // The first node seen under a name sets the rest rotation and height for later nodes of that
    // name. This must come before SetActive and SetY below, which read the stored values back.
    if (originRotation.find(name) == originRotation.end()) originRotation.emplace(name, node->eulerAngles());
    if (originPosY.find(name) == originPosY.end()) originPosY.emplace(name, node->position().y);
    collider = node->getComponent<engine::BoxCollider>();

    setState(ST_NORMAL);
    SetActive(true, true);
    SetY(OriginPosYOf(name));
}

// A name that bind has not recorded yields zero, as in OriginPosYOf.
glm::vec3 Car::OriginRotationOf(const std::string& name) {
    auto it = originRotation.find(name);
    return it == originRotation.end() ? glm::vec3(0.0f) : it->second;
}

float Car::OriginPosYOf(const std::string& name) {
    auto it = originPosY.find(name);
    return it == originPosY.end() ? 0.0f : it->second;
}

// Remembers the state being left so that Update can return to it at the end of a lane change.
// Turning keeps the current Speed, while any other new state draws a fresh random one; setting the
// present state again changes nothing.
void Car::setState(uint8_t v) {
    if (v == _state) return;
    _preState = _state;
    TURN_DIR d = TURN_DIR::NORMAL;
    if (v == ST_TURN_RIGHT) {
        d = TURN_DIR::RIGHT;
    } else if (v == ST_TURN_LEFT) {
        d = TURN_DIR::LEFT;
    } else {
        Speed = engine::Random::range(Global::NPC_CAR_SPEED[0], Global::NPC_CAR_SPEED[1]);
    }
    Turn(d);
    _state = v;
}

void Car::Turn(TURN_DIR d) {
    if (d == dir) return;
    dir = d;
    engine::Node* n = transform.get();
    if (!n) return;
    // The target is built from the stored rest rotation, not the present angle, so tilts cut short
    // by a new turn do not add up.
    glm::vec3 target = OriginRotationOf(n->name());
    if (d != TURN_DIR::NORMAL) {
        const float delta = d == TURN_DIR::LEFT ? -kTiltDegrees : kTiltDegrees;
        // The police car tilts about its y axis, every other kind about z.
        if (Type == Global::POLICE_CAR_TYPE)
            target.y += delta;
        else
            target.z += delta;
    }
    engine::Tweens::eulerTo(n, target, kTiltSeconds);
}

void Car::Update() {
    if (!_active || IsCollider) return;
    engine::Node* n = transform.get();
    if (!n) return;
    // bind leaves Speed at 0, and a car that still has none draws it here.
    if (Speed <= 0.0f) Speed = engine::Random::range(Global::NPC_CAR_SPEED[0], Global::NPC_CAR_SPEED[1]);

    CurPos = n->position();
    CurPos.z += Speed * engine::Time::deltaTime();

    bool laneReached = false;
    const uint8_t st = state();
    const int lane = std::clamp(turnIdx, 0, static_cast<int>(Global::RANDOM_OBJ_POSX.size()) - 1);
    if (st == ST_TURN_RIGHT) {
        // Applied per step after z has moved, so it slows the next step: ten steps of turning
        // leave about 82% of the speed.
        Speed *= 0.98f;
        // alarmSpeed is an offset per step, not per second: at x = 0.05, twenty steps move the car
        // one unit sideways.
        CurPos += alarmSpeed;
        laneReached = CurPos.x >= Global::RANDOM_OBJ_POSX[lane];
    } else if (st == ST_TURN_LEFT) {
        Speed *= 0.98f;
        CurPos -= alarmSpeed;
        laneReached = CurPos.x <= Global::RANDOM_OBJ_POSX[lane];
    } else {
        CheckDodge();
    }
    if (laneReached) {
        // Snapping to the exact lane value matters because CheckDodge compares x positions for
        // equality; a car left slightly past its lane would no longer match the others in it.
        CurPos.x = Global::RANDOM_OBJ_POSX[lane];
        setState(_preState);
    }
    n->setPosition(CurPos);
}

// Starts a lane change when another car in the normal state is ahead in the same lane, at most
// NPC_CAR_ALARM_DIS away. Only the state and turnIdx are set here; the sideways movement begins
// with the next Update. The first match found decides, and the result tells whether a turn was
// started.
bool Car::CheckDodge() {
    engine::Node* self = transform.get();
    if (!self) return false;
    const glm::vec3 own = self->position();
    for (int i = static_cast<int>(activeCars.size()) - 1; i >= 0; --i) {
        Car* other = activeCars[i];
        if (other == this || !other) continue;
        const engine::Node* otherNode = other->transform.get();
        if (!otherNode) continue;
        const glm::vec3 p = otherNode->position();
        if (p.x - own.x != 0.0f) continue;  // same lane: cars sit exactly on lane positions
        if (other->state() != ST_NORMAL) continue;  // after the lane, which rules out most cars
        const float dz = p.z - own.z;
        if (!(dz > 0.0f && dz <= Global::NPC_CAR_ALARM_DIS)) continue;

        // Outer lanes turn towards the middle one, index 1, and the middle lane picks a side at
        // random. A car with x below the middle has d < 0, so it turns right, raising x until it
        // reaches lane 1.
        const float d = own.x - Global::RANDOM_OBJ_POSX[1];
        if (d > 0.0f) {
            turnIdx = 1;
            setState(ST_TURN_LEFT);
        } else if (d < 0.0f) {
            turnIdx = 1;
            setState(ST_TURN_RIGHT);
        } else if (engine::Random::value() < 0.5f) {
            turnIdx = 0;
            setState(ST_TURN_LEFT);
        } else {
            turnIdx = 2;
            setState(ST_TURN_RIGHT);
        }
        return true;
    }
    return false;
}

// Frees the node but leaves the wrapper in activeCars; the callers here take it off the list. A
// second call finds no node and returns.
void Car::Dispose() {
    engine::Node* n = transform.get();
    if (!n) return;
    // Needs the node for the rest rotation and the box collider, so it must run before transform
    // is reset.
    SetActive(false, true);
    IsCollider = false;
    // Removes the body a crash may have added, so the node does not carry it into its next use.
    if (auto* rb = n->getComponent<engine::Rigidbody>()) engine::Node::destroy(rb);
    transform.reset();
}

void Car::SetActive(bool value, bool /*recursively*/) {
    DeObject::SetActive(value, false);
    engine::Node* n = transform.get();
    if (!n) return;
    n->setEulerAngles(OriginRotationOf(n->name()));
    if (auto* box = n->getComponent<engine::BoxCollider>()) box->setEnabled(value);
    // Switching on adds the car at most once, so repeated calls do not make it update twice per
    // step. Switching off does not remove it.
    if (value && !isRegistered(this)) activeCars.push_back(this);
}

bool Car::isRegistered(const Car* car) {
    return std::find(activeCars.begin(), activeCars.end(), car) != activeCars.end();
}

// Cars at or below outSign on z are disposed and dropped, the others take a step. Walking from the
// end lets an entry be erased without skipping one not yet visited.
void Car::UpdateActiveCars(float outSign) {
    for (int i = static_cast<int>(activeCars.size()) - 1; i >= 0; --i) {
        if (i >= static_cast<int>(activeCars.size())) continue;  // a car's update shortened the list
        Car* car = activeCars[i];
        const engine::Node* n = car ? car->transform.get() : nullptr;
        if (!n) {
            activeCars.erase(activeCars.begin() + i);
            continue;
        }
        if (n->position().z <= outSign) {
            car->Dispose();
            // Searched for again rather than erased at i, so the right entry goes even if its
            // index has changed.
            auto it = std::find(activeCars.begin(), activeCars.end(), car);
            if (it != activeCars.end()) activeCars.erase(it);
            continue;
        }
        car->Update();
    }
}

// Disposes the cars that still have a node, then empties the list; the wrappers themselves are not
// deleted.
void Car::ClearActiveCars() {
    for (int i = static_cast<int>(activeCars.size()) - 1; i >= 0; --i) {
        if (i >= static_cast<int>(activeCars.size())) continue;
        Car* car = activeCars[i];
        if (!hasNode(car)) {
            activeCars.erase(activeCars.begin() + i);
            continue;
        }
        car->Dispose();
    }
    activeCars.clear();
}

// Compares the boxes and stops at the first car that counts as hit. Cars without a node are
// dropped from the list on the way, and those without a box collider are passed over.
bool Car::HitTestWithActiveCars(engine::Collider* other) {
    if (!other) return false;
    const engine::Bounds box = other->bounds();
    engine::Node* otherNode = other->node();
    for (int i = static_cast<int>(activeCars.size()) - 1; i >= 0; --i) {
        Car* car = activeCars[i];
        if (!hasNode(car)) {
            activeCars.erase(activeCars.begin() + i);
            continue;
        }
        engine::BoxCollider* own = car->collider.get();
        if (!own || certainlyApart(*own, box) || !own->bounds().intersects(box)) continue;
        if (car->Type == Global::POLICE_CAR_TYPE && otherNode) {
            // Measured from the other collider to the police car: a dz of -4 or 5 counts, while 7
            // is passed over even though the boxes overlap.
            const float dz = car->transform->position().z - otherNode->position().z;
            if (dz < kPoliceHitBehind || dz > kPoliceHitAhead) continue;
        }
        // IsCollider makes Update return early, so the struck car no longer drives itself and its
        // position is left to the rigid body added next.
        car->IsCollider = true;
        car->Speed = 0.0f;
        AddRigidOnActiveCars();
        return true;
    }
    return false;
}

void Car::AddRigidOnActiveCars() {
    for (int i = static_cast<int>(activeCars.size()) - 1; i >= 0; --i) {
        Car* car = activeCars[i];
        if (!hasNode(car)) {
            activeCars.erase(activeCars.begin() + i);
            continue;
        }
        AddRigidOnCar(car);
    }
}

// Reuses a body the node already has, so repeated hits only set mass and drag again. Returns null
// for a car without a node.
engine::Rigidbody* Car::AddRigidOnCar(Car* car) {
    if (!hasNode(car)) return nullptr;
    engine::Node* n = car->transform.get();
    auto* rb = n->getComponent<engine::Rigidbody>();
    if (!rb) rb = n->addComponent<engine::Rigidbody>();
    // A type outside the table takes the nearest entry, so -1 uses entry 0. The index is bounded
    // by the mass table alone, so the drag table must be at least as long.
    const int kind = std::clamp(car->Type, 0, static_cast<int>(Global::NPC_CAR_MASS.size()) - 1);
    rb->setMass(Global::NPC_CAR_MASS[kind]);
    rb->setDrag(Global::NPC_CAR_DRAG[kind]);
    return rb;
}

// Forgets the cars without disposing them, so their nodes stay as they are; use ClearActiveCars
// first when they should be released. Rest rotations and heights are recorded anew by the next
// bind.
void Car::ResetClassState() {
    activeCars.clear();
    originRotation.clear();
    originPosY.clear();
    alarmSpeed = glm::vec3(0.05f, 0.0f, 0.0f);
}

}  // namespace game
