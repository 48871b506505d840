// Cost of drawing: one race-like frame at 540 x 960 through the software rasterizer (offscreen
// EGL), with 15 car-sized models, a road with scenery, coins and particles; the draw calls of that
// frame; the heap allocations of a frame; and the time from process start to the first drawn frame
// (a child process opens the display, builds the scene and draws once).
//
// Budgets: 8 ms per rendered frame, 200 ms from start to the first frame.
#include <benchmark/benchmark.h>
#include "common/alloc_counter.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/render/Canvas2D.h"
#include "engine/render/Components.h"
#include "engine/render/Display.h"
#include "engine/scene/Node.h"
#include <glm/gtc/quaternion.hpp>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using namespace engine;

MaterialPtr material(const glm::vec4& c, const char* shader = "Mobile/Diffuse") {
    auto m = std::make_shared<Material>(Shader::find(shader));
    m->setColor(c);
    return m;
}

Node* meshNode(const std::string& name, Node* parent, const MeshPtr& mesh, const MaterialPtr& mat) {
    Node* n = Node::create(name, parent);
    auto* r = n->addComponent<MeshRenderer>();
    r->mesh = mesh;
    r->materials.push_back(mat);
    return n;
}

struct RaceScene {
    Camera* camera = nullptr;
    std::vector<Node*> cars;
    std::vector<ParticleSystem*> effects;
};

// A car as the game's content builds one: a body, a cabin, four wheels, two lights.
Node* car(const glm::vec3& pos, const glm::vec4& paint, const MeshPtr& wheel) {
    Node* root = Node::create("Car");
    root->setPosition(pos);
    MeshBuilder body;
    body.box(glm::vec3(0, 0.6f, 0), glm::vec3(2.0f, 0.6f, 4.2f), paint);
    body.wedge(glm::vec3(0, 1.15f, -0.3f), glm::vec3(1.7f, 0.5f, 2.2f), 0.2f, glm::vec4(0.2f, 0.25f, 0.3f, 1));
    body.box(glm::vec3(0, 0.55f, 2.12f), glm::vec3(1.9f, 0.25f, 0.05f), glm::vec4(0.9f, 0.9f, 0.8f, 1));
    Node* meshes = meshNode("Meshes", root, body.build(), material(glm::vec4(1)));
    (void)meshes;
    Node* wheels = Node::create("Wheels", root);
    for (int i = 0; i < 4; ++i)
        meshNode("Wheel", wheels, wheel, material(glm::vec4(1)))
            ->setLocalPosition(glm::vec3(i % 2 ? 0.95f : -0.95f, 0.35f, i < 2 ? 1.3f : -1.3f));
    return root;
}

RaceScene buildRaceScene(bool warmParticles = true) {
    RenderSettings::reset();
    RaceScene s;
    Node* camNode = Node::create("Main Camera");
    camNode->setTag("MainCamera");
    camNode->setPosition(glm::vec3(0, 7, -12));
    camNode->setRotation(glm::angleAxis(glm::radians(15.0f), glm::vec3(1, 0, 0)));
    s.camera = camNode->addComponent<Camera>();
    s.camera->fieldOfView = 60;
    Node* sun = Node::create("Sun");
    sun->setRotation(glm::angleAxis(glm::radians(50.0f), glm::vec3(1, 0, 0)) * glm::angleAxis(glm::radians(-30.0f), glm::vec3(0, 1, 0)));
    sun->addComponent<Light>();

    // The road: four segments of 100 units, each merged at build time into one mesh of road,
    // lane marks, kerbs and roadside scenery (trees, houses, posts).
    for (int seg = 0; seg < 4; ++seg) {
        MeshBuilder b;
        b.box(glm::vec3(0, -0.1f, 50), glm::vec3(21, 0.2f, 100), glm::vec4(0.25f, 0.25f, 0.28f, 1));
        b.box(glm::vec3(-30, -0.15f, 50), glm::vec3(40, 0.2f, 100), glm::vec4(0.3f, 0.6f, 0.25f, 1));
        b.box(glm::vec3(30, -0.15f, 50), glm::vec3(40, 0.2f, 100), glm::vec4(0.3f, 0.6f, 0.25f, 1));
        for (int k = 0; k < 10; ++k) {
            const float z = 5.0f + static_cast<float>(k) * 10.0f;
            b.box(glm::vec3(-3.25f, 0.01f, z), glm::vec3(0.3f, 0.02f, 4), glm::vec4(1));
            b.box(glm::vec3(3.25f, 0.01f, z), glm::vec3(0.3f, 0.02f, 4), glm::vec4(1));
            for (float side : {-1.0f, 1.0f}) {
                b.box(glm::vec3(side * 10.8f, 0.2f, z), glm::vec3(0.6f, 0.4f, 10), glm::vec4(0.8f, 0.8f, 0.8f, 1));
                b.cylinder(glm::vec3(side * 14, 1.5f, z), 0.3f, 3, 1, 6, glm::vec4(0.45f, 0.3f, 0.15f, 1));
                b.box(glm::vec3(side * 14, 4, z), glm::vec3(2.5f, 2.5f, 2.5f), glm::vec4(0.2f, 0.55f, 0.2f, 1));
                if (k % 3 == 0)
                    b.box(glm::vec3(side * 22, 4, z + 3), glm::vec3(8, 8, 6), glm::vec4(0.8f, 0.7f, 0.55f, 1));
            }
        }
        Node* segment = meshNode("Segment", nullptr, b.build(), material(glm::vec4(1)));
        segment->setPosition(glm::vec3(0, 0, static_cast<float>(seg) * 100.0f - 20.0f));
    }

    // Fifteen cars: the player's and traffic in the three lanes.
    MeshBuilder wb;
    MeshPtr wheel = wb.cylinder(glm::vec3(0), 0.35f, 0.3f, 0, 10, glm::vec4(0.1f, 0.1f, 0.1f, 1)).build();
    const float lanes[3] = {-6.5f, 0, 6.5f};
    const glm::vec4 paints[5] = {{0.9f, 0.1f, 0.1f, 1}, {0.1f, 0.3f, 0.9f, 1}, {0.95f, 0.8f, 0.1f, 1},
                                 {0.9f, 0.9f, 0.9f, 1}, {0.2f, 0.7f, 0.3f, 1}};
    for (int i = 0; i < 15; ++i)
        s.cars.push_back(car(glm::vec3(lanes[i % 3], 0, 2.0f + static_cast<float>(i) * 12.0f), paints[i % 5], wheel));

    // Coins ahead, sharing one mesh.
    MeshBuilder cb;
    MeshPtr coin = cb.cylinder(glm::vec3(0), 0.7f, 0.18f, 2, 14, glm::vec4(1, 0.82f, 0.1f, 1)).build();
    for (int i = 0; i < 20; ++i)
        meshNode("Coin", nullptr, coin, material(glm::vec4(1)))->setPosition(glm::vec3(lanes[i % 3], 1, 30.0f + static_cast<float>(i) * 4));

    // Exhaust flames and a pickup sparkle.
    for (int i = 0; i < 3; ++i) {
        Node* fx = Node::create("Fx", s.cars[static_cast<size_t>(i)]);
        fx->setLocalPosition(glm::vec3(0, 0.5f, -2.2f));
        auto* ps = fx->addComponent<ParticleSystem>();
        ps->emissionRate = 40;
        ps->startLifetime = 0.6f;
        ps->maxParticles = 32;
        ps->play();
        s.effects.push_back(ps);
    }
    // A translucent light beam.
    MeshBuilder beam;
    beam.quad(glm::vec3(-1, 0.5f, 0), glm::vec3(-3, 0.5f, 20), glm::vec3(3, 0.5f, 20), glm::vec3(1, 0.5f, 0), glm::vec4(1, 1, 0.8f, 1));
    meshNode("Beam", s.cars[0], beam.build(), material(glm::vec4(1, 1, 1, 0.3f), "iPhone/AlphaBlend_Color"));
    // Fill the particle systems (the frames are not drawn).
    if (warmParticles) {
        Display::setRenderEveryFrame(false);
        for (int i = 0; i < 20; ++i) Engine::runFrame(1.0 / 30);
        Display::setRenderEveryFrame(true);
    }
    return s;
}

// The HUD's share of a frame: a few labels and panels.
void paintHud() {
    TextStyle label;
    label.size = 28;
    label.outline = 1.5f;
    Canvas2D::drawRoundedRect({10, 10, 200, 50}, 12, glm::vec4(0, 0, 0, 0.4f));
    Canvas2D::drawText({20, 18}, "SCORE 12345", label);
    Canvas2D::drawText({330, 18}, "GOLD 250", label);
    Canvas2D::drawText({20, 70}, "01:23", label);
    Canvas2D::drawImage({400, 850, 120, 90}, nullptr, glm::vec4(1, 0.5f, 0, 0.8f), Fill{Fill::Method::Radial360, 0.6f, false});
}

bool openOffscreen() {
    Log::setQuiet(true);
    if (Display::isOpen()) return true;
    return Display::open(DisplayOptions{false, 540, 960, "bench"});
}

void BM_RenderRaceFrame(benchmark::State& state) {
    if (!openOffscreen()) {
        state.SkipWithError("no offscreen GL context");
        return;
    }
    Engine::reset();
    Canvas2D::reset();
    RaceScene scene = buildRaceScene();
    const int painter = Canvas2D::addPainter(paintHud);
    for (int i = 0; i < 5; ++i) Display::renderNow();  // warm the buffers and the glyphs
    std::vector<double> ms;
    ms.reserve(4096);
    uint64_t allocs = 0;
    float z = 0;
    for (auto _ : state) {
        // The cars move as in a race: every frame draws new positions.
        z += 0.5f;
        for (size_t i = 0; i < scene.cars.size(); ++i) {
            glm::vec3 p = scene.cars[i]->localPosition();
            p.z = 2.0f + static_cast<float>(i) * 12.0f + std::fmod(z, 10.0f);
            scene.cars[i]->setLocalPosition(p);
        }
        const uint64_t a0 = bench::allocationCount();
        const auto t0 = std::chrono::steady_clock::now();
        Display::renderNow();  // waits for the rasterizer (glFinish)
        const auto t1 = std::chrono::steady_clock::now();
        allocs += bench::allocationCount() - a0;
        ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
    std::sort(ms.begin(), ms.end());
    state.counters["median_ms"] = ms.empty() ? 0.0 : ms[ms.size() / 2];
    state.counters["draw_calls"] = Display::drawCalls();
    state.counters["allocs_per_frame"] = state.iterations() ? static_cast<double>(allocs) / static_cast<double>(state.iterations()) : 0.0;
    Canvas2D::removePainter(painter);
    Engine::reset();
}
BENCHMARK(BM_RenderRaceFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The child half of the start-up measure: open, build, draw one frame, say so, leave.
int firstFrameChild() {
    if (!openOffscreen()) return 3;
    buildRaceScene(false);
    Display::renderNow();
    std::fputs("drawn\n", stdout);
    std::fflush(stdout);
    std::_Exit(0);  // the measure ends at the first frame; teardown is not part of it
}

void BM_StartToFirstFrame(benchmark::State& state) {
    char self[4096] = {};
    const ssize_t len = readlink("/proc/self/exe", self, sizeof self - 1);
    if (len <= 0) {
        state.SkipWithError("cannot find this program");
        return;
    }
    std::vector<double> ms;
    for (auto _ : state) {
        int fds[2];
        if (pipe(fds) != 0) {
            state.SkipWithError("pipe failed");
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        char arg0[] = "bench_render", arg1[] = "--first-frame-child";
        char* argv[] = {arg0, arg1, nullptr};
        const auto t0 = std::chrono::steady_clock::now();
        pid_t pid = 0;
        const int rc = posix_spawn(&pid, self, &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        char buf[16] = {};
        const ssize_t got = rc == 0 ? read(fds[0], buf, sizeof buf - 1) : -1;
        const auto t1 = std::chrono::steady_clock::now();
        close(fds[0]);
        int status = 0;
        if (rc == 0) waitpid(pid, &status, 0);
        if (got <= 0 || std::strncmp(buf, "drawn", 5) != 0) {
            state.SkipWithError("the child did not draw a frame");
            return;
        }
        ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    std::sort(ms.begin(), ms.end());
    state.counters["median_ms"] = ms.empty() ? 0.0 : ms[ms.size() / 2];
}
BENCHMARK(BM_StartToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

// Writes the benchmark's frame as a PNG, to see what is measured.
int scenePng(const char* path) {
    if (!openOffscreen()) return 3;
    buildRaceScene();
    Canvas2D::addPainter(paintHud);
    Display::renderNow();
    int w = 0, h = 0;
    std::vector<unsigned char> px;
    return Display::readPixels(w, h, px) && Display::writePng(path, w, h, px) ? 0 : 1;
}

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--first-frame-child") == 0) return firstFrameChild();
        if (std::strcmp(argv[i], "--scene-png") == 0 && i + 1 < argc) return scenePng(argv[i + 1]);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
