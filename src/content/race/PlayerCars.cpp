// The four player cars and the pickup effects that ride on them. Each car model has the parts the
// race looks up: "Meshes" (the body's renderers and the hit box), "Gas" with the exhaust flames
// ("Nos/NosParticle", "ExhaustFire") and the speed light ("Nos/LenLight"), and "Wheels".
#include "content/race/RaceContent.h"
#include "content/audio/Sounds.h"
#include "content/models/Models.h"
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

engine::MaterialPtr diffuse(const glm::vec4& color) {
    auto m = std::make_shared<engine::Material>(engine::Shader::find("Mobile/Diffuse"));
    m->setColor(color);
    return m;
}

Node* meshNode(const char* name, Node* parent, engine::MeshPtr mesh, const glm::vec4& color) {
    Node* n = Node::create(name, parent);
    auto* r = n->addComponent<engine::MeshRenderer>();
    r->mesh = std::move(mesh);
    r->materials.push_back(diffuse(color));
    return n;
}

// The exhaust: a normal flame, a nitro flame and a speed light behind the car.
void buildGas(Node* car, const CarLook& look) {
    Node* gas = Node::create("Gas", car);
    gas->setLocalPosition(glm::vec3(0.0f, 0.35f, -look.size.z * 0.5f - 0.1f));
    Node* exhaust = Node::create("ExhaustFire", gas);
    models::exhaust(*exhaust->addComponent<engine::ParticleSystem>());
    Node* nos = Node::create("Nos", gas);
    Node* particle = Node::create("NosParticle", nos);
    models::nitroFlame(*particle->addComponent<engine::ParticleSystem>());
    engine::MeshBuilder light;
    light.box(glm::vec3(0.0f, 0.0f, -1.5f), glm::vec3(look.size.x * 0.9f, 0.05f, 3.0f), glm::vec4(1.0f));
    Node* lenLight = meshNode("LenLight", nos, light.build(), glm::vec4(0.6f, 0.85f, 1.0f, 0.5f));
    lenLight->getComponent<engine::MeshRenderer>()->materials.front()->setShader(
        engine::Shader::find("Particles/Additive"));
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
