// Cost of the physics layer in a race-like scene, driven through Engine::runFrame at 1/30 s (so
// each frame runs one or two 0.02 s physics steps, 5/3 on average).
//
// The scene has what a race at the traffic limit has, built from plain nodes and colliders:
//  - the road: three segments of two 500-unit ground pieces each (solid boxes on "Road" children),
//    recycled ahead of the player by switching a segment off, moving it and switching it on;
//  - the player's car "MyCar" moved by script, its solid hit box on the "Meshes" child;
//  - 15 traffic cars moved by script in three lanes, each a solid box with a "BrushPast" child
//    carrying the near-miss trigger volume, recycled ahead once passed;
//  - the police car moved by script behind the player;
//  - 30 items (trigger boxes) in rows ahead, spinning every frame; an item the player's car
//    touches is picked up and, like a passed one, switched off and placed again further ahead.
// In steady running there is no rigid body at all. The "tumbling" case adds one dynamic body
// (a thrown car) that is thrown again every 1.5 s near the player, so it is always in the air or
// bouncing on the ground.
//
// Figures: the benchmark's own time is one whole frame (script moves included);
// "physics_us" is the time spent in the physics system's steps per frame (trigger callbacks
// included), "steps" the physics steps per frame, "allocs_per_frame" the heap allocations per
// frame (every malloc, calloc, realloc and operator new of the process, Bullet's included),
// "bullet_requests_per_frame" the blocks Bullet asked its allocator for and
// "bullet_allocs_per_frame" those of them that needed new memory from the C library.
// "enters_per_frame" shows that trigger events flow. Steady running must allocate nothing.
#include <benchmark/benchmark.h>
#include "common/alloc_counter.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/physics/Physics.h"
#include "engine/physics/PhysicsSystem.h"
#include "engine/scene/Node.h"
#include "engine/physics/BulletMemory.h"
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using engine::BoxCollider;
using engine::Node;
using glm::vec3;

constexpr double kFrame = 1.0 / 30.0;
constexpr int kWarmUpFrames = 600;
constexpr int kTraffic = 15;
constexpr int kItems = 30;
constexpr int kSegments = 3;
constexpr float kPieceLength = 500.0f;
constexpr float kLane = 3.3f;
constexpr float kPlayerSpeed = 60.0f;   // units per second
constexpr float kTrafficSpeed = 25.0f;
constexpr float kTrafficSpan = 300.0f;  // traffic and items are spread this far ahead
constexpr float kItemSpacing = 10.0f;


BoxCollider* addBox(Node* n, const vec3& center, const vec3& size, bool trigger) {
    auto* box = n->addComponent<BoxCollider>();
    box->setCenter(center);
    box->setSize(size);
    box->setIsTrigger(trigger);
    return box;
}

// Hears the trigger events of the player's hit box; coins it touches are picked up.
struct PlayerHits : engine::Component {
    long enters = 0, exits = 0;
    std::vector<Node*>* picked = nullptr;
    void onTriggerEnter(engine::Collider* other) override {
        ++enters;
        if (other->node()->name() == "Coin" && picked) picked->push_back(other->node());
    }
    void onTriggerExit(engine::Collider*) override { ++exits; }
};

// Times the physics system's steps: one system runs just before it, one just after.
struct StepClock {
    std::chrono::steady_clock::time_point start;
    double us = 0;
    long steps = 0;
};
struct StepStart : engine::EngineSystem {
    StepClock* clock = nullptr;
    void physicsStep() override { clock->start = std::chrono::steady_clock::now(); }
};
struct StepStop : engine::EngineSystem {
    StepClock* clock = nullptr;
    void physicsStep() override {
        clock->us += std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - clock->start).count();
        ++clock->steps;
    }
};

// The race's script: moves everything each frame as the game's own components would.
struct RaceScript : engine::Component {
    Node* player = nullptr;
    Node* police = nullptr;
    std::vector<Node*> segments, traffic, items;
    std::vector<Node*> picked;
    engine::Rigidbody* thrown = nullptr;
    float trafficAhead = 0, itemAhead = 0, roadEnd = 0;
    long frame = 0;
    uint32_t rng = 12345;

    float rand01() {
        rng = rng * 1664525u + 1013904223u;
        return static_cast<float>(rng >> 8) / 16777216.0f;
    }
    int lane() { return static_cast<int>(rand01() * 3.0f) - 1; }

    void placeItem(Node* n) {
        itemAhead += kItemSpacing;
        n->setActive(false);
        n->setPosition(vec3(kLane * static_cast<float>(lane()), 1.2f, itemAhead));
        n->setActive(true);
    }
    void placeCar(Node* n) {
        trafficAhead += kTrafficSpan / kTraffic;
        n->setActive(false);
        n->setPosition(vec3(kLane * static_cast<float>(lane()), 0.0f, trafficAhead));
        n->setActive(true);
    }

    void update() override {
        const float dt = engine::Time::deltaTime();
        ++frame;
        const float t = static_cast<float>(frame) * static_cast<float>(kFrame);
        vec3 p = player->position();
        p.z += kPlayerSpeed * dt;
        p.x = kLane * std::sin(t * 0.9f);
        player->setPosition(p);
        trafficAhead = std::max(trafficAhead, p.z + 40.0f);
        itemAhead = std::max(itemAhead, p.z + 40.0f);

        vec3 q = police->position();
        q.z = p.z - 15.0f;
        q.x += (p.x - q.x) * 0.05f;
        police->setPosition(q);

        for (Node* car : traffic) {
            car->translate(vec3(0, 0, kTrafficSpeed * dt));
            if (car->position().z < p.z - 30.0f) placeCar(car);
        }
        for (Node* n : picked)
            if (n->activeSelf()) placeItem(n);
        picked.clear();
        for (Node* item : items) {
            if (item->position().z < p.z - 10.0f) placeItem(item);
            item->setEulerAngles(vec3(0.0f, std::fmod(t * 180.0f, 360.0f), 0.0f));
        }
        // A segment left behind goes to the front of the road.
        for (Node* seg : segments)
            if (seg->position().z + 2 * kPieceLength < p.z - 50.0f) {
                seg->setActive(false);
                seg->setPosition(vec3(0, 0, roadEnd));
                roadEnd += 2 * kPieceLength;
                seg->setActive(true);
            }
        // The thrown car: put back beside the player and thrown up again every 1.5 s.
        if (thrown && frame % 45 == 0) {
            Node* n = thrown->node();
            n->setPosition(vec3(p.x + 6.0f, 1.0f, p.z + 10.0f));
            thrown->setVelocity(vec3(0, 0, kPlayerSpeed * 0.5f));
            thrown->addForce(vec3(0, 6, 0), engine::ForceMode::VelocityChange);
            thrown->addTorque(vec3(3, 5, 2), engine::ForceMode::VelocityChange);
        }
    }
};

struct PhysicsRace {
    RaceScript* script = nullptr;
    PlayerHits* hits = nullptr;
    StepClock clock;
    StepStart start;
    StepStop stop;

    void build(bool withThrownCar) {
        engine::Log::setQuiet(true);
        engine::Engine::reset();
        start.clock = stop.clock = &clock;
        // The clock's systems must surround the physics system, which may be installed already.
        engine::Engine::addSystem(&start);
        if (auto* physics = engine::physics_internal::PhysicsSystem::instance()) engine::Engine::removeSystem(physics);
        engine::Physics::install();
        engine::Engine::addSystem(&stop);

        Node* root = Node::create("GameScene");
        script = root->addComponent<RaceScript>();
        script->picked.reserve(64);
        for (int s = 0; s < kSegments; ++s) {
            Node* seg = Node::create("Scene_" + std::to_string(s));
            seg->setPosition(vec3(0, 0, script->roadEnd - 100.0f));
            script->roadEnd += 2 * kPieceLength;
            for (int k = 0; k < 2; ++k) {
                Node* road = Node::create("Road", seg);
                road->setLocalPosition(vec3(0, 0, kPieceLength * (static_cast<float>(k) + 0.5f)));
                addBox(road, vec3(0, -0.5f, 0), vec3(160.0f, 1.0f, kPieceLength), false);
                Node::create("Object", road);
            }
            script->segments.push_back(seg);
        }
        script->roadEnd -= 100.0f;

        Node* player = Node::create("MyCar");
        Node* meshes = Node::create("Meshes", player);
        addBox(meshes, vec3(0, 0.95f, 0), vec3(1.9f, 1.2f, 4.0f), false);
        hits = meshes->addComponent<PlayerHits>();
        hits->picked = &script->picked;
        script->player = player;

        Node* police = Node::create("PoliceCar");
        police->setPosition(vec3(0, 0, -15));
        addBox(police, vec3(0, 1.0f, 0), vec3(2.1f, 1.65f, 4.8f), false);
        script->police = police;

        for (int i = 0; i < kTraffic; ++i) {
            Node* car = Node::create("Car_" + std::to_string(i % 5));
            addBox(car, vec3(0, 1.1f, 0), vec3(2.2f, 1.85f, 4.6f), false);
            Node* v = Node::create("BrushPast", car);
            addBox(v, vec3(0, 1.1f, 0), vec3(6.2f, 0.9f, 4.6f), true);
            Node::create("Wheels", car);
            script->traffic.push_back(car);
            script->placeCar(car);
        }
        for (int i = 0; i < kItems; ++i) {
            const char* name = i % 10 == 9 ? "Obstacle" : (i % 10 == 4 ? "Magnet" : "Coin");
            Node* item = Node::create(name);
            addBox(item, vec3(0), i % 10 == 9 ? vec3(3.0f, 1.4f, 0.8f) : vec3(1.6f, 1.6f, 1.0f), true);
            script->items.push_back(item);
            script->placeItem(item);
        }
        if (withThrownCar) {
            Node* car = Node::create("Thrown");
            car->setPosition(vec3(6, 1, 10));
            Node* body = Node::create("Meshes", car);
            addBox(body, vec3(0, 0.95f, 0), vec3(1.9f, 1.2f, 4.0f), false);
            auto* rb = car->addComponent<engine::Rigidbody>();
            rb->setMass(3);
            rb->setDrag(0.5f);
            script->thrown = rb;
        }
    }

    void tearDown() {
        engine::Engine::removeSystem(&start);
        engine::Engine::removeSystem(&stop);
        engine::Engine::reset();
    }
};

void raceFrames(benchmark::State& state, bool withThrownCar) {
    PhysicsRace race;
    race.build(withThrownCar);
    for (int i = 0; i < kWarmUpFrames; ++i) engine::Engine::runFrame(kFrame);

    race.clock = StepClock{};
    const long enters0 = race.hits->enters;
    const uint64_t allocs0 = bench::allocationCount();
    const engine::physics_internal::BulletMemoryStats bullet0 = engine::physics_internal::bulletMemoryStats();
    for (auto _ : state) engine::Engine::runFrame(kFrame);
    const uint64_t allocs = bench::allocationCount() - allocs0;
    const engine::physics_internal::BulletMemoryStats bullet1 = engine::physics_internal::bulletMemoryStats();
    const uint64_t bulletRequests = bullet1.requests - bullet0.requests;
    const uint64_t bulletAllocs = bullet1.fromLibrary - bullet0.fromLibrary;
    const double frames = static_cast<double>(state.iterations());
    state.counters["physics_us"] = race.clock.us / frames;
    state.counters["steps"] = static_cast<double>(race.clock.steps) / frames;
    state.counters["allocs_per_frame"] = static_cast<double>(allocs) / frames;
    state.counters["bullet_requests_per_frame"] = static_cast<double>(bulletRequests) / frames;
    state.counters["bullet_allocs_per_frame"] = static_cast<double>(bulletAllocs) / frames;
    state.counters["enters_per_frame"] = static_cast<double>(race.hits->enters - enters0) / frames;
    state.counters["objects"] = static_cast<double>(engine::Physics::objectCount());
    race.tearDown();
}

void BM_PhysicsRaceSteady(benchmark::State& state) { raceFrames(state, false); }
BENCHMARK(BM_PhysicsRaceSteady)->Iterations(6000)->Unit(benchmark::kMicrosecond);

void BM_PhysicsRaceTumbling(benchmark::State& state) { raceFrames(state, true); }
BENCHMARK(BM_PhysicsRaceTumbling)->Iterations(6000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
