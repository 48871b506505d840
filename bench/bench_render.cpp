// Cost of drawing: one race-like frame at 540 x 960 through the software rasterizer (offscreen
// EGL), with 15 car-sized models, a road with scenery, coins and particles; the draw calls of that
// frame; the heap allocations of a frame; and the time from process start to the first drawn frame
// (a child process opens the display, builds the scene and draws once); and the memory of a
// drawn race: a child process plays the game's own race scene with the autopilot for 20 s,
// drawing every frame offscreen, then reports its peak and private resident memory, the part
// of it that is the GL driver's code (Mesa's rasterizer and LLVM), the heap in use, and the CPU
// copies of the scene's meshes and of the glyph atlas.
//
// Budgets: 8 ms per rendered frame, 200 ms from start to the first frame, 80 MB resident in a race.
#include <benchmark/benchmark.h>
#include "app/Autopilot.h"
#include "common/alloc_counter.h"
#include "content/Content.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "engine/platform/Paths.h"
#include "engine/render/Canvas2D.h"
#include "engine/render/Components.h"
#include "engine/render/Display.h"
#include "engine/render/Fonts.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"
#include <glm/gtc/quaternion.hpp>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <malloc.h>
#include <set>
#include <spawn.h>
#include <sstream>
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

// ---- Memory of a drawn race ------------------------------------------------------------------

// Resident figures of this process, in MB: peak and current resident set, the private part
// (pages no other process maps), the resident code and data of the GL driver (Mesa's
// rasterizer and the LLVM it compiles shaders with), and the heap in use (ours and the
// libraries').
struct MemoryFigures {
    double peakRss = 0, rss = 0, privateRss = 0, driver = 0, heap = 0;
};

MemoryFigures readMemory() {
    MemoryFigures m;
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        std::istringstream in(line);
        std::string key;
        double kb = 0;
        in >> key >> kb;
        if (key == "VmHWM:") m.peakRss = kb / 1024.0;
        else if (key == "VmRSS:") m.rss = kb / 1024.0;
    }
    std::ifstream smaps("/proc/self/smaps");
    bool driver = false;
    double smapsRss = 0;
    for (std::string line; std::getline(smaps, line);) {
        if (!line.empty() && std::isxdigit(static_cast<unsigned char>(line[0])) && line.find('-') < 17) {
            driver = line.find("libLLVM") != std::string::npos || line.find("/dri/") != std::string::npos ||
                     line.find("libgallium") != std::string::npos;
            continue;
        }
        std::istringstream in(line);
        std::string key;
        double kb = 0;
        in >> key >> kb;
        if (key == "Private_Clean:" || key == "Private_Dirty:") m.privateRss += kb / 1024.0;
        else if (key == "Rss:") {
            smapsRss += kb / 1024.0;
            if (driver) m.driver += kb / 1024.0;
        }
    }
    if (smapsRss > 0) m.rss = smapsRss;  // exact, where the status line's counters may lag
    const struct mallinfo2 mi = mallinfo2();
    m.heap = static_cast<double>(mi.uordblks + mi.hblkhd) / (1024.0 * 1024.0);
    return m;
}

// Bytes held on the CPU side by the meshes of the loaded scenes (each mesh once) and by the
// glyph atlas.
void sceneDataBytes(double& meshMb, double& atlasMb) {
    std::vector<MeshRenderer*> renderers;
    findObjectsOfType<MeshRenderer>(renderers, true);
    std::set<const Mesh*> seen;
    size_t bytes = 0;
    for (const MeshRenderer* r : renderers) {
        const Mesh* m = r->mesh.get();
        if (!m || !seen.insert(m).second) continue;
        bytes += m->positions.capacity() * sizeof(glm::vec3) + m->normals.capacity() * sizeof(glm::vec3) +
                 m->colors.capacity() * sizeof(glm::vec4) + m->uvs.capacity() * sizeof(glm::vec2) +
                 m->indices.capacity() * sizeof(uint32_t);
    }
    meshMb = static_cast<double>(bytes) / (1024.0 * 1024.0);
    const TexturePtr& atlas = Fonts::atlas();
    atlasMb = atlas ? static_cast<double>(atlas->pixels.capacity()) / (1024.0 * 1024.0) : 0.0;
}

// The child half of the memory measure: the game's race scene, driven by the autopilot, drawn
// every frame. Prints one line of figures.
int raceMemoryChild() {
    setenv("ALSOFT_DRIVERS", "null", 1);  // no sound card needed
    Log::setQuiet(true);
    const std::string source = __FILE__;
    Paths::setAssetsDir(source.substr(0, source.find_last_of('/')) + "/../assets");
    char dataDir[] = "/tmp/nitro-bench-XXXXXX";
    if (!mkdtemp(dataDir)) return 4;
    Paths::setDataDir(dataDir);
    Random::seed(7);
    Time::reset();
    content::registerAll();
    app::Autopilot pilot;
    Engine::addSystem(&pilot);
    SceneManager::loadSceneNow("Game");
    if (!openOffscreen()) return 3;
    const int frames = 20 * 30;
    for (int f = 0; f < frames; ++f) Engine::runFrame(1.0 / 30);
    const MemoryFigures m = readMemory();
    double meshMb = 0, atlasMb = 0;
    sceneDataBytes(meshMb, atlasMb);
    std::printf("memory %.2f %.2f %.2f %.2f %.2f %.2f %.2f %d\n", m.peakRss, m.rss, m.privateRss, m.driver, m.heap,
                meshMb, atlasMb, Display::framesDrawn());
    std::fflush(stdout);
    const std::string rm = std::string("rm -rf ") + dataDir;  // the child's own temporary folder
    if (std::system(rm.c_str()) != 0) return 5;
    std::_Exit(0);
}

// Runs a child of this program with one argument and returns what it printed.
bool runChild(const char* arg, std::string& out) {
    char self[4096] = {};
    const ssize_t len = readlink("/proc/self/exe", self, sizeof self - 1);
    if (len <= 0) return false;
    int fds[2];
    if (pipe(fds) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    char arg0[] = "bench_render";
    std::string arg1 = arg;
    char* argv[] = {arg0, arg1.data(), nullptr};
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, self, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    char buf[512];
    for (ssize_t got; rc == 0 && (got = read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(got));
    close(fds[0]);
    int status = 0;
    if (rc == 0) waitpid(pid, &status, 0);
    return rc == 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_RaceMemory(benchmark::State& state) {
    for (auto _ : state) {
        std::string out;
        if (!runChild("--race-memory-child", out)) {
            state.SkipWithError("the race child failed");
            return;
        }
        std::istringstream in(out);
        std::string word;
        double peak = 0, rss = 0, priv = 0, driver = 0, heap = 0, mesh = 0, atlas = 0;
        int drawn = 0;
        in >> word >> peak >> rss >> priv >> driver >> heap >> mesh >> atlas >> drawn;
        if (word != "memory" || drawn <= 0) {
            state.SkipWithError("the race child drew nothing");
            return;
        }
        state.counters["peak_rss_mb"] = peak;
        state.counters["rss_mb"] = rss;
        state.counters["private_rss_mb"] = priv;
        state.counters["gl_driver_code_mb"] = driver;
        state.counters["heap_mb"] = heap;
        state.counters["mesh_data_mb"] = mesh;
        state.counters["glyph_atlas_mb"] = atlas;
        state.counters["frames_drawn"] = drawn;
    }
}
BENCHMARK(BM_RaceMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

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
        if (std::strcmp(argv[i], "--race-memory-child") == 0) return raceMemoryChild();
        if (std::strcmp(argv[i], "--scene-png") == 0 && i + 1 < argc) return scenePng(argv[i + 1]);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
