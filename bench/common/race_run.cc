/*
 * Brings the race scene into a known, loaded state and plays it with made-up input, so that frames
 * of it can be measured. startRace prepares the engine, registers the driver held in the RaceRun
 * and picks the weather; warmUp then steps frames while the driver feeds taps, tilt and nitro
 * through engine::Input. endRace comes last, also after a failed startRace, because the engine is
 * given a pointer to the driver inside the RaceRun.
 */
#include "common/race_run.h"
#include "content/Content.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/input/Input.h"
#include "engine/platform/Paths.h"
#include "engine/platform/Screen.h"
#include "engine/platform/SettingsStore.h"
#include "engine/scene/Scene.h"
#include "game/race/Game.h"
#include "game/world/Car.h"
#include "game/world/Global.h"
#include "game/world/PoliceCar.h"
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace racebench {

using game::Game;
using game::Global;

namespace {
constexpr double kFrame = 1.0 / 30.0;
constexpr int kMinWarmUpFrames = 2400;  // 80 s of race at least
constexpr int kMaxWarmUpFrames = 30000;
}  // namespace

// Tilt and nitro depend on the frame count alone, not on a clock, so equal runs get equal input.
void BenchDriver::input() {
    ++m_frame;
    Game* g = Game::Instance();
    if (!g) return;
    Global::isShowGod = true;  // invincible: the race never ends
    const int st = g->state();
    if (st == Game::ST_COUNTDOWN || st == Game::ST_DEMO) {
        engine::Input::setTilt(0.0f);
        if (m_frame % 15 == 0)
            engine::Input::tap(glm::vec2(engine::Screen::width() * 0.5f, engine::Screen::height() * 0.5f));
        return;
    }
    // One full sine takes 150 frames, 5 s at 30 frames a second.
    const float phase = static_cast<float>(m_frame) * (2.0f * 3.14159265f / 150.0f);
    engine::Input::setTilt(0.45f * std::sin(phase));
    // Held all the time, nitro is still let go for a frame now and then so that it fires again
    // once the bar has filled.
    const bool held = nitro == Nitro::Always ? m_frame % 300 != 0 : m_frame % 300 < 90;
    engine::Input::setKey(engine::Key::Nitro, held);
}

bool startRace(RaceRun& run, const char* weatherNode) {
    engine::Log::setQuiet(true);
    // The 0 keeps a driver that the environment already names.
    setenv("ALSOFT_DRIVERS", "null", 0);  // no sound card needed
    std::string tmpl = (std::filesystem::temp_directory_path() / "nitro-bench-race-XXXXXX").string();
    // mkdtemp replaces the X's in place, so tmpl then holds the real folder name.
    if (!mkdtemp(tmpl.data())) return false;
    run.root = tmpl;
    engine::Paths::setDataDir(run.root + "/data");
    // Comes after setDataDir, so that the store opens on the new folder.
    engine::SettingsStore::reopen();
    engine::Engine::reset();
    Game::ResetRaceClassState();  // a race run after another in the same process starts anew
    engine::Random::seed(7);
    content::registerAll();
    engine::Engine::addSystem(&run.driver);
    if (!engine::SceneManager::loadSceneNow("Game")) return false;
    Global::maxNpcCarNum = Global::MAX_NPCCAR_ON_SCENE;
    Game* g = Game::Instance();
    if (!g) return false;
    bool found = false;
    // The named weather is switched on and the others off; empty slots are skipped.
    for (auto& w : g->weather)
        if (engine::Node* n = w.get()) {
            const bool on = n->name() == weatherNode;
            found = found || on;
            n->setActive(on);
        }
    return found;
}

bool raceRunning() { return Game::Instance() && Game::Instance()->state() == Game::ST_RUN; }

bool policeOnRoad() {
    Game* g = Game::Instance();
    return g && g->police && g->police->active();
}

bool nitroOn() {
    Game* g = Game::Instance();
    return g && g->curSpeedState() == Game::SPEED_STATE::SPEED_UP;
}

int warmUp() {
    bool policeSeen = false;
    int frames = 0;
    for (; frames < kMaxWarmUpFrames; ++frames) {
        // Tested before the step, so frames is the number already run and the earliest exit
        // returns 2400. policeSeen stays set once true, as the police car may have left again by
        // then.
        if (frames >= kMinWarmUpFrames && policeSeen && Global::m_distance >= 2400.0f) break;
        engine::Engine::runFrame(kFrame);
        policeSeen = policeSeen || policeOnRoad();
    }
    if (!raceRunning() || Global::maxNpcCarNum != Global::MAX_NPCCAR_ON_SCENE || !policeSeen) {
        Game* g = Game::Instance();
        std::printf("after the warm-up: state %d, traffic limit %d, police car seen %d\n", g ? g->state() : -100,
                    Global::maxNpcCarNum, policeSeen ? 1 : 0);
        return -1;
    }
    return frames;
}

void endRace(RaceRun& run) {
    engine::Engine::removeSystem(&run.driver);
    engine::Engine::reset();
    engine::SettingsStore::shutdown();
    std::error_code ec;
    // The root is empty when no folder was made. With the error code a failed removal does not
    // throw.
    if (!run.root.empty()) std::filesystem::remove_all(run.root, ec);
}

}  // namespace racebench
