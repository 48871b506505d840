/*
 * Takes a single car through hidden, ordinary traffic and swerving phases. Active places it ahead
 * of the player; Update then moves it and switches to ST_OVERTAKE by distance, and
 * CheckCollisition ends the swerve by flagging both cars. From then on Update steers no more and
 * fades the flagged cars in activeCars until Dispose hides them. Dispose also stamps the time from
 * which Active measures its next interval.
 */
#include "game/world/PoliceCar.h"
#include "engine/audio/Audio.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "engine/physics/Physics.h"
#include "engine/tween/Tween.h"
#include "game/persistence/LocalDB.h"
#include "game/race/Game.h"
#include "game/screens/Notifications.h"
#include "game/world/Global.h"
#include "game/world/HitBox.h"
#include <algorithm>
#include <cmath>

namespace game {

namespace {
constexpr float kOvertakeStep = 0.01f;     // seconds between two swerve steps
constexpr float kSwerveDeadZone = 0.05f;   // closer than this to the target x: straight on
constexpr float kSwerveDivisor = 15.0f;    // a step closes 1/15 of the gap
constexpr float kKnockForce = 12.0f;
constexpr float kCollidedFadeSeconds = 0.5f;

engine::Node* playerCar() {
    Game* game = Game::Instance();
    return game ? game->mycarTrans.get() : nullptr;
}

float randomSpeed() { return engine::Random::range(Global::NPC_CAR_SPEED[0], Global::NPC_CAR_SPEED[1]); }
}  // namespace

PoliceCar::PoliceCar(engine::Node* trans) : Car(Global::POLICE_CAR_TYPE, trans) {
    overtakeDeltaTime = kOvertakeStep;
    // A virtual call in a constructor reaches this class's own SetActive, so the car starts hidden
    // with its siren off.
    SetActive(false, true);
}

PoliceCar::~PoliceCar() = default;

void PoliceCar::SetActive(bool value, bool recursively) {
    Car::SetActive(value, recursively);
    // Hiding silences the siren whatever the player's setting; showing follows that setting. It
    // runs after the base call because setSoundOff reads the node's active state.
    setSoundOff(value ? LocalDB::soundOff() : true);
}

void PoliceCar::setSoundOff(bool value) {
    engine::Node* n = transform.get();
    if (!n) return;
    auto* siren = n->getComponent<engine::AudioSource>();
    if (!siren) return;
    if (value) {
        siren->stop();
        siren->setEnabled(false);
        return;
    }
    siren->setEnabled(true);
    if (siren->isPlaying()) siren->stop();
    // A source on a hidden car stays silent, as the engine would keep it.
    if (n->activeInHierarchy()) siren->play();
}

// Setting the current state again does nothing, so the siren is not restarted. ST_OVERTAKE
// bypasses Car::setState and leaves Speed alone, since the first swerve step sets it.
void PoliceCar::setState(uint8_t v) {
    if (v == _state) return;
    if (v == ST_OVERTAKE) {
        setSoundOff(LocalDB::soundOff());
        Turn(engine::Random::value() < 0.5f ? TURN_DIR::LEFT : TURN_DIR::RIGHT);
    } else {
        Speed = randomSpeed();
        Car::setState(v);
    }
    _state = v;
}

void PoliceCar::Active() {
    // The stamp starts at 0, so the first appearance also waits until engine time has reached a
    // full interval.
    if (engine::Time::time() - _lastDeactiveTime < Global::POLICE_ACTIVE_INTERVAL || active()) return;
    engine::Node* n = transform.get();
    if (!n) return;
    _state = ST_NORMAL;
    SetActive(true, true);
    Speed = randomSpeed();
    engine::Node* player = playerCar();
    const float playerZ = player ? player->position().z : 0.0f;
    const float x = Global::RANDOM_OBJ_POSX[engine::Random::range(0, static_cast<int>(Global::RANDOM_OBJ_POSX.size()))];
    // GENERATE_NPCCAR_DIS is also the distance below which Update starts overtaking, so a gap
    // above zero lets the car begin as ordinary traffic.
    const float z = playerZ + Global::GENERATE_NPCCAR_DIS +
                    engine::Random::range(Global::NPC_CAR_SPACE[0], Global::NPC_CAR_SPACE[1]);
    n->setPosition(glm::vec3(x, OriginPosYOf(n->name()), z));
}

void PoliceCar::Update() {
    engine::Node* n = transform.get();
    if (!n) return;

    // This branch is also taken while the police car is hidden, so cars it has hit still get faded
    // out.
    if (!active() || IsCollider) {
        // Knocked-about cars (this one included) slow to a stop and leave the road.
        for (int i = static_cast<int>(activeCars.size()) - 1; i >= 0; --i) {
            if (i >= static_cast<int>(activeCars.size())) continue;
            Car* car = activeCars[i];
            if (!car || !car->transform.get()) {
                // The walk runs backwards, so erasing entry i shifts only entries already visited.
                activeCars.erase(activeCars.begin() + i);
                continue;
            }
            if (!car->IsCollider) continue;
            engine::Tweens::floatTo(
                static_cast<const Car*>(car), [car] { return car->Speed; }, [car](float s) { car->Speed = s; }, 0.0f,
                kCollidedFadeSeconds)
                .setOnComplete([car] {
                    car->Dispose();
                    // The list may have changed during the fade, so the car is searched for again
                    // instead of being erased by its old index.
                    auto it = std::find(activeCars.begin(), activeCars.end(), car);
                    if (it != activeCars.end()) activeCars.erase(it);
                });
        }
        return;
    }

    engine::Node* player = playerCar();
    if (!player) return;
    const glm::vec3 pos = n->position();

    if (state() != ST_OVERTAKE) {
        // The difference is signed, so a police car level with or behind the player qualifies too.
        if (pos.z - player->position().z < Global::GENERATE_NPCCAR_DIS) {
            targetCarPosition = player->position();
            setState(ST_OVERTAKE);
        }
        // Ordinary movement still runs on the frame that changes state; swerving begins with the
        // next Update.
        Car::Update();
        return;
    }

    const float dt = engine::Time::deltaTime();
    // At 60 frames a second the first frame takes the countdown from 0.01 to about -0.007 and the
    // second one steps, so the car moves every other frame.
    if (overtakeDeltaTime > 0.0f) {
        overtakeDeltaTime -= dt;
        return;
    }
    overtakeDeltaTime = kOvertakeStep;
    const float dx = pos.x - targetCarPosition.x;
    deltaX = dx;
    // A gap of 3 gives a step of 0.2, leaving 2.8, and the next step is about 0.187. Steps shrink
    // with the gap, so the car never overshoots the target x.
    const float step = std::fabs(dx / kSwerveDivisor);
    float x = pos.x;
    if (dx > kSwerveDeadZone) {
        Turn(TURN_DIR::LEFT);
        x -= step;
    } else if (dx < -kSwerveDeadZone) {
        Turn(TURN_DIR::RIGHT);
        x += step;
    } else {
        Turn(TURN_DIR::NORMAL);
    }
    Speed = Global::START_CAR_SPEED.z * 0.5f;
    // A hit sets Speed to 0, so the position below then gains no z, while the sideways step still
    // applies.
    CheckCollisition();
    n->setPosition(glm::vec3(x, pos.y, pos.z + Speed * dt));
}

void PoliceCar::CheckCollisition() {
    engine::BoxCollider* own = collider.get();
    if (!own) return;
    const engine::Bounds box = own->bounds();
    for (int i = static_cast<int>(activeCars.size()) - 1; i >= 0; --i) {
        Car* other = activeCars[i];
        if (other == this || !other || !other->transform.get()) continue;
        engine::BoxCollider* theirs = other->collider.get();
        if (!theirs || certainlyApart(*theirs, box) || !theirs->bounds().intersects(box)) continue;

        NotificationHub::Instance().sendNotification(Notifications::PLAY_SOUND, Global::AU_GAME::collision);
        // The flag sends the next Update into the fading branch. The return below limits a call to
        // one struck car, the first found from the end of the list.
        IsCollider = true;
        other->IsCollider = true;
        Speed = 0.0f;
        other->Speed = 0.0f;
        AddRigidOnCar(other);
        engine::Node* n = transform.get();
        if (!n) return;
        auto* rb = n->getComponent<engine::Rigidbody>();
        if (!rb) rb = n->addComponent<engine::Rigidbody>();
        rb->addRelativeForce(glm::vec3(0.0f, 0.0f, dir == TURN_DIR::RIGHT ? kKnockForce : -kKnockForce));
        rb->addTorque(glm::vec3(0.0f, static_cast<float>(engine::Random::range(0, 360)), 0.0f));
        return;
    }
}

void PoliceCar::Dispose() {
    engine::Node* n = transform.get();
    if (!n) return;
    // With the flag left set, the next appearance would go straight into the fading branch and
    // never drive.
    IsCollider = false;
    _state = ST_NORMAL;
    _lastDeactiveTime = engine::Time::time();
    if (auto* rb = n->getComponent<engine::Rigidbody>()) engine::Node::destroy(rb);
    SetActive(false, true);
}

}  // namespace game
