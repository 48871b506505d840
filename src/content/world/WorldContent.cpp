#include "content/world/WorldContent.h"
#include "content/audio/Sounds.h"
#include "content/models/Models.h"
#include "engine/audio/Audio.h"
#include "engine/physics/Physics.h"
#include "engine/render/Components.h"
#include "engine/render/Mesh.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"
#include "game/world/BrushPastDetect.h"
#include "game/world/CarWheel.h"
#include "game/world/GameScene.h"
#include "game/world/Global.h"
#include "game/world/SceneObject.h"
#include "game/world/SpeedItem.h"
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

using engine::Node;
using glm::vec3;
using glm::vec4;

namespace content {

namespace {

// ---- Small model helpers -----------------------------------------------------------------------

engine::BoxCollider* addBox(Node* n, const vec3& center, const vec3& size, bool trigger) {
    auto* box = n->addComponent<engine::BoxCollider>();
    box->setCenter(center);
    box->setSize(size);
    box->setIsTrigger(trigger);
    return box;
}

// ---- Traffic cars --------------------------------------------------------------------------------

struct CarLook {
    const char* name;   // node name: cars of one model share their rest pose by this name
    vec3 size;          // width, height, length of the body
    vec4 body;
    vec4 roof;
};

// The wheel spinner turns the model's four wheels (under "Wheels").
void carWheels(Node* car, const vec3& s) {
    auto* spinner = car->addComponent<game::CarWheel>();
    if (Node* holder = car->find("Wheels"))
        for (size_t i = 0; i < holder->childCount(); ++i) spinner->wheels.emplace_back(holder->child(i));
}

// A trigger volume along both sides of a car: the player's car leaving it has passed close by.
constexpr float kNearMissReach = 2.0f;
void nearMissVolume(Node* car, const vec3& size) {
    Node* v = Node::create("BrushPast", car);
    addBox(v, vec3(0, 0.35f + size.y * 0.5f, 0), vec3(size.x + kNearMissReach * 2, size.y * 0.6f, size.z), true);
    v->addComponent<game::BrushPastDetect>();
}

Node* buildTrafficCar(Node* parent, const CarLook& look) {
    Node* car = Node::create(look.name, parent);
    const std::string_view n = look.name;
    const int kind = n == "Car_Green" ? game::Global::CAR_GREEN
                     : n == "Car_Pika" ? game::Global::CAR_PIKA
                     : n == "Car_Yellow" ? game::Global::CAR_YELLOW
                                         : game::Global::CAR_BLUE;
    models::trafficCar(car, kind);
    carWheels(car, look.size);
    addBox(car, vec3(0, 0.35f + look.size.y * 0.5f, 0), vec3(look.size.x, look.size.y + 0.35f, look.size.z), false);
    nearMissVolume(car, look.size);
    return car;
}

// An oil tanker: cab in front, a round tank behind.
Node* buildTanker(Node* parent) {
    const vec3 s{2.5f, 2.8f, 8.5f};
    Node* car = Node::create("Car_Oil", parent);
    models::trafficCar(car, game::Global::CAR_OIL);
    carWheels(car, s);
    addBox(car, vec3(0, s.y * 0.5f + 0.2f, 0), vec3(s.x, s.y, s.z), false);
    nearMissVolume(car, s);
    return car;
}

const CarLook kBlue{"Car_Blue", {2.1f, 1.4f, 4.4f}, {0.15f, 0.35f, 0.9f, 1}, {0.12f, 0.28f, 0.75f, 1}};
const CarLook kGreen{"Car_Green", {2.2f, 1.7f, 4.8f}, {0.2f, 0.7f, 0.25f, 1}, {0.9f, 0.9f, 0.85f, 1}};
const CarLook kPika{"Car_Pika", {1.8f, 1.3f, 3.5f}, {1.0f, 0.85f, 0.1f, 1}, {0.2f, 0.2f, 0.2f, 1}};
const CarLook kYellow{"Car_Yellow", {2.2f, 1.5f, 4.6f}, {1.0f, 0.7f, 0.0f, 1}, {0.15f, 0.15f, 0.15f, 1}};

// ---- Items ----------------------------------------------------------------------------------------

// Items rest at this height; returned items are parked far behind the start.
constexpr vec3 kItemRest{0.0f, 1.2f, -1000.0f};

Node* itemNode(Node* parent, const char* name, const vec3& colliderSize) {
    Node* n = Node::create(name, parent);
    n->setPosition(kItemRest);
    addBox(n, vec3(0), colliderSize, true);
    return n;
}

Node* buildCoin(Node* parent) {
    Node* n = itemNode(parent, "Coin", vec3(1.6f, 1.6f, 1.0f));
    models::coin(n);
    return n;
}

Node* buildMagnet(Node* parent) {
    Node* n = itemNode(parent, "Magnet", vec3(2.0f, 2.0f, 1.2f));
    models::magnet(n);
    return n;
}

Node* buildShield(Node* parent) {
    Node* n = itemNode(parent, "Hiding", vec3(2.0f, 2.2f, 1.0f));
    models::shield(n);
    return n;
}

Node* buildHeart(Node* parent) {
    Node* n = itemNode(parent, "Life", vec3(2.0f, 2.0f, 1.0f));
    models::heart(n);
    return n;
}

Node* buildObstacle(Node* parent) {
    Node* n = itemNode(parent, "Obstacle", vec3(3.0f, 1.4f, 0.8f));
    models::obstacle(n, -kItemRest.y);  // standing on the road below the item
    return n;
}

// The speed pad lies flat on the road. Its node carries the template path as its name, because
// the race files recycled pads under their node's name and asks for them by that path.
Node* buildSpeedPad(Node* parent) {
    Node* n = Node::create(game::Global::SPEED_ITEM_NAME, parent);
    n->setPosition(vec3(0.0f, 0.02f, -1000.0f));
    models::speedPad(n);
    addBox(n, vec3(0, 1.0f, 0), vec3(4.0f, 2.0f, 6.0f), true);
    n->addComponent<game::SpeedItem>();
    return n;
}

// ---- Road segments --------------------------------------------------------------------------------

constexpr float kRoadPieceLength = 500.0f;  // one "Road" piece; a segment has two
constexpr float kGroundHalfWidth = 80.0f;

struct SceneryLook {
    const char* name;
    vec4 ground;
    vec4 propA;
    vec4 propB;
    int style;  // 0 city blocks, 1 trees, 2 desert rocks, 3 coast with water on the right
};

const SceneryLook kKinds[game::Global::MAX_SCENE_NUM] = {
    {"Scene_City", {0.45f, 0.45f, 0.48f, 1}, {0.6f, 0.62f, 0.7f, 1}, {0.8f, 0.55f, 0.4f, 1}, 0},
    {"Scene_Fields", {0.3f, 0.65f, 0.25f, 1}, {0.15f, 0.45f, 0.15f, 1}, {0.45f, 0.3f, 0.15f, 1}, 1},
    {"Scene_Desert", {0.9f, 0.75f, 0.45f, 1}, {0.75f, 0.45f, 0.25f, 1}, {0.3f, 0.55f, 0.25f, 1}, 2},
    {"Scene_Coast", {0.95f, 0.88f, 0.6f, 1}, {0.1f, 0.45f, 0.85f, 1}, {0.2f, 0.5f, 0.2f, 1}, 3},
};

// A "Road" piece: its "Object" child carries the mesh that gives the piece its length, and the
// piece carries the ground the crashed car lands on.
Node* roadPiece(Node* segment, const SceneryLook& look, float localZ, int seed) {
    Node* road = Node::create("Road", segment);
    road->setLocalPosition(vec3(0, 0, localZ));
    addBox(road, vec3(0, -0.5f, 0), vec3(kGroundHalfWidth * 2, 1.0f, kRoadPieceLength), false);
    Node* object = Node::create("Object", road);
    models::roadSurface(object, kRoadPieceLength);
    // The look's style picks the scenery: city blocks, fields with trees, desert, coast.
    static const int kSceneryOf[4] = {1, 0, 3, 2};
    models::roadScenery(road, kSceneryOf[look.style & 3], kRoadPieceLength, seed);
    return road;
}

Node* buildSegment(Node* parent, int kind, int copy) {
    const SceneryLook& look = kKinds[kind];
    Node* seg = Node::create(std::string(look.name) + "_" + std::to_string(copy), parent);
    // Centred on its node; the first segment of a race starts 60 units behind the start line.
    seg->setPosition(vec3(0, 0, kRoadPieceLength - 60.0f));
    roadPiece(seg, look, -kRoadPieceLength * 0.5f, kind * 10 + copy * 2);
    roadPiece(seg, look, kRoadPieceLength * 0.5f, kind * 10 + copy * 2 + 1);
    auto* so = seg->addComponent<game::SceneObject>();
    so->idx = kind;
    return seg;
}

// ---- Police car -----------------------------------------------------------------------------------

// The two-tone siren loop from the game's synthesizer.
engine::AudioClipPtr sirenClip() { return sounds::clip("siren"); }

}  // namespace

void registerWorldPrefabs() {
    using engine::Prefabs;
    const auto& names = game::Global::NPC_CAR_NAME;
    Prefabs::registerPrefab(names[game::Global::CAR_BLUE], [](Node* p) { return buildTrafficCar(p, kBlue); });
    Prefabs::registerPrefab(names[game::Global::CAR_GREEN], [](Node* p) { return buildTrafficCar(p, kGreen); });
    Prefabs::registerPrefab(names[game::Global::CAR_OIL], [](Node* p) { return buildTanker(p); });
    Prefabs::registerPrefab(names[game::Global::CAR_PIKA], [](Node* p) { return buildTrafficCar(p, kPika); });
    Prefabs::registerPrefab(names[game::Global::CAR_YELLOW], [](Node* p) { return buildTrafficCar(p, kYellow); });

    const auto& items = game::Global::ITEM_NAME;
    Prefabs::registerPrefab(items[game::Global::ITEM_COIN], buildCoin);
    Prefabs::registerPrefab(items[game::Global::ITEM_MAGNET], buildMagnet);
    Prefabs::registerPrefab(items[game::Global::ITEM_GOD], buildShield);
    Prefabs::registerPrefab(items[game::Global::ITEM_LIFE], buildHeart);
    Prefabs::registerPrefab(items[game::Global::ITEM_OBSTACLE], buildObstacle);
    Prefabs::registerPrefab(game::Global::SPEED_ITEM_NAME, buildSpeedPad);
}

const char* const* npcCarTemplatePaths(int& count) {
    count = static_cast<int>(game::Global::NPC_CAR_NAME.size());
    return game::Global::NPC_CAR_NAME.data();
}

Node* buildRoad(Node* parent) {
    registerWorldPrefabs();
    // The traffic list is part of the road's population; a configuration that set none gets the
    // five traffic templates in kind order.
    if (game::Global* g = game::Global::Instance(); g && g->npcCarTemplates.empty())
        for (const char* path : game::Global::NPC_CAR_NAME) g->npcCarTemplates.emplace_back(path);

    Node* root = Node::create("GameScene", parent);
    auto* scene = root->addComponent<game::GameScene>();
    for (int kind = 0; kind < game::Global::MAX_SCENE_NUM; ++kind)
        for (int copy = 0; copy < game::Global::P_SIZE_SCENE; ++copy)
            scene->scenes.emplace_back(buildSegment(root, kind, copy)->getComponent<game::SceneObject>());
    return root;
}

Node* buildPoliceCar(Node* parent) {
    const vec3 s{2.2f, 1.5f, 4.8f};
    Node* car = Node::create("PoliceCar", parent);
    // Off the road until its first appearance: the first registry walk finds it behind the camera.
    car->setPosition(vec3(0, 0, -1000.0f));
    models::policeCar(car);  // body, wheels, beams and the flashing "LightBar"
    carWheels(car, s);
    addBox(car, vec3(0, 0.35f + s.y * 0.5f, 0), vec3(s.x, s.y + 0.35f, s.z), false);
    auto* siren = car->addComponent<engine::AudioSource>();
    siren->clip = sirenClip();
    siren->loop = true;
    siren->playOnAwake = false;
    siren->spatial = true;
    siren->minDistance = 5.0f;
    siren->maxDistance = 250.0f;
    siren->volume = 0.6f;
    return car;
}

}  // namespace content
