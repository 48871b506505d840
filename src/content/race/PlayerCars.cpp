// The four player cars and the pickup effects that ride on them. Each car model has the parts the
// race looks up: "Meshes" (the body's renderers and the hit box), "Gas" with the exhaust flames
// ("Nos/NosParticle", "ExhaustFire") and the speed light ("Nos/LenLight"), and "Wheels".
#include "content/race/RaceContent.h"
#include "content/audio/Sounds.h"
#include "content/models/Geometry.h"
#include "content/models/Models.h"
#include "content/models/Sprites.h"
#include "engine/audio/Audio.h"
#include "game/race/EngineSound.h"
#include "engine/physics/Physics.h"
#include "engine/render/Components.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"
#include <cstring>
#include <memory>

namespace content {

namespace {

using engine::Node;

// One look of a player car: body colours and proportions.
struct CarLook {
    glm::vec4 body;
    glm::vec4 trim;
    glm::vec3 size;      // body width, height, length
    float cabinLength;   // length of the cabin on top
};

// The exhaust: a normal flame, a nitro flame and a speed light behind the car.
void buildGas(Node* car, const CarLook& look) {
    Node* gas = Node::create("Gas", car);
    gas->setLocalPosition(glm::vec3(0.0f, 0.35f, -look.size.z * 0.5f - 0.1f));
    Node* exhaust = Node::create("ExhaustFire", gas);
    models::exhaust(*exhaust->addComponent<engine::ParticleSystem>());
    Node* nos = Node::create("Nos", gas);
    Node* particle = Node::create("NosParticle", nos);
    models::nitroFlame(*particle->addComponent<engine::ParticleSystem>());
    // The boost trail: two bands of light on the road behind the rear wheels, bright at the car
    // and fading to nothing five units back, with streaks rushing past above them.
    Node* lenLight = Node::create("LenLight", nos);
    models::Geo trail;
    const float roadY = -gas->localPosition().y + 0.04f;
    const glm::vec4 cell = models::spriteRect(models::Sprite::Trail);
    for (float x : {-(look.size.x * 0.5f - 0.35f), look.size.x * 0.5f - 0.35f})
        trail.card(glm::vec3(x - 0.28f, roadY, 0.4f), glm::vec3(x - 0.2f, roadY, -5.0f), glm::vec3(x + 0.2f, roadY, -5.0f),
                   glm::vec3(x + 0.28f, roadY, 0.4f), cell, glm::vec4(0.35f, 0.7f, 1.0f, 0.85f));
    models::attachMesh(lenLight, trail, models::Group::Light);
    models::speedLines(*lenLight->addComponent<engine::ParticleSystem>());
    // Off until the race switches the exhaust over.
    particle->setActive(false);
    lenLight->setActive(false);
}

// A player car: body and cabin under "Meshes" with the hit box, then exhaust and wheels.
Node* buildCar(const char* name, Node* parent, const CarLook& look) {
    Node* car = Node::create(name, parent);
    // "MyCarN" is car N: its model makes "Meshes" (the body), "Wheels" and the night beams.
    const char last = name[std::strlen(name) - 1];
    models::playerCar(car, last - '0');
    Node* meshes = car->find("Meshes");
    auto* box = meshes->addComponent<engine::BoxCollider>();
    box->setCenter(glm::vec3(0.0f, 0.35f + look.size.y * 0.5f, 0.0f));
    box->setSize(glm::vec3(look.size.x, look.size.y, look.size.z));
    buildGas(car, look);
    // The engine while cruising, its pitch following the speed.
    auto* engineSource = car->addComponent<engine::AudioSource>();
    engineSource->clip = sounds::clip("engine");
    engineSource->loop = true;
    engineSource->playOnAwake = false;
    engineSource->volume = 1.0f;
    car->addComponent<game::EngineSound>();
    return car;
}

}  // namespace

// Four separate models, so each can be given its own shape later.
Node* buildPlayerCar0(Node* parent) {
    return buildCar("MyCar0", parent, {{0.9f, 0.15f, 0.1f, 1}, {0.2f, 0.2f, 0.25f, 1}, {1.9f, 1.2f, 4.0f}, 1.8f});
}
Node* buildPlayerCar1(Node* parent) {
    return buildCar("MyCar1", parent, {{0.1f, 0.45f, 0.95f, 1}, {0.9f, 0.9f, 0.95f, 1}, {2.0f, 1.1f, 4.3f}, 1.6f});
}
Node* buildPlayerCar2(Node* parent) {
    return buildCar("MyCar2", parent, {{0.1f, 0.8f, 0.3f, 1}, {0.1f, 0.1f, 0.1f, 1}, {2.0f, 1.0f, 4.5f}, 1.5f});
}
Node* buildPlayerCar3(Node* parent) {
    return buildCar("MyCar3", parent, {{1.0f, 0.8f, 0.1f, 1}, {0.15f, 0.15f, 0.15f, 1}, {2.1f, 0.9f, 4.7f}, 1.4f});
}

// "Effects/CarEffect": the coin ("Gold") and power-up ("Item") pickup sparkles.
Node* buildCarEffect(Node* parent) {
    Node* fx = Node::create("CarEffect", parent);
    auto sparkle = [fx](const char* name, void (*look)(engine::ParticleSystem&)) {
        Node* n = Node::create(name, fx);
        auto* ps = n->addComponent<engine::ParticleSystem>();
        look(*ps);
    };
    sparkle("Gold", models::coinSparkle);
    sparkle("Item", models::powerUpBurst);
    return fx;
}

// "Effects/E_COIN": a small golden burst that rises from where a coin was.
Node* buildCoinEffect(Node* parent) {
    Node* fx = Node::create("E_COIN", parent);
    auto* ps = fx->addComponent<engine::ParticleSystem>();
    models::coinSparkle(*ps);
    ps->playOnAwake = true;
    return fx;
}

void registerRacePrefabs() {
    using engine::Prefabs;
    Prefabs::registerPrefab(PLAYER_CAR_PATHS[0], buildPlayerCar0);
    Prefabs::registerPrefab(PLAYER_CAR_PATHS[1], buildPlayerCar1);
    Prefabs::registerPrefab(PLAYER_CAR_PATHS[2], buildPlayerCar2);
    Prefabs::registerPrefab(PLAYER_CAR_PATHS[3], buildPlayerCar3);
    Prefabs::registerPrefab("Effects/CarEffect", buildCarEffect);
    Prefabs::registerPrefab("Effects/E_COIN", buildCoinEffect);
}

}  // namespace content
