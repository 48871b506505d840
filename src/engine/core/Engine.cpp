#include "engine/core/Engine.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/input/Script.h"
#include "engine/scene/Scene.h"
#include "engine/scene/World.h"
#include <algorithm>

namespace engine {

void Engine::addSystem(EngineSystem* s) {
    if (std::find(s_systems.begin(), s_systems.end(), s) == s_systems.end()) s_systems.push_back(s);
}

void Engine::removeSystem(EngineSystem* s) {
    s_systems.erase(std::remove(s_systems.begin(), s_systems.end(), s), s_systems.end());
}

void Engine::runFrame(double realDelta) {
    s_inFrame = true;
    Time::beginFrame(realDelta);
    SceneManager::advanceAsyncLoads();
    World::runStarts();

    // Fixed physics steps on the scaled clock.
    s_physicsAccumulator += Time::deltaTime();
    const double step = Time::fixedDeltaTime() * Time::timeScale();
    if (step > 0) {
        int steps = 0;
        while (s_physicsAccumulator + 1e-9 >= step && steps < 8) {
            s_physicsAccumulator -= step;
            ++steps;
            Time::setInFixed(true);
            World::runFixedUpdates();
            for (auto* s : s_systems) s->physicsStep();
            Time::advanceFixed();
            Time::setInFixed(false);
        }
        if (steps == 8) s_physicsAccumulator = 0;  // far behind: drop the backlog
    }

    Input::beginFrame();
    for (auto* s : s_systems) s->input();
    if (s_script && s_script->apply(Time::frameCount())) s_quit = true;
    Input::dispatchControlActions();

    World::runStarts();
    World::runUpdates();
    World::runRoutines();
    for (auto* s : s_systems) s->tweens();
    World::runLateUpdates();
    for (auto* s : s_systems) s->render();
    World::flushDestroyed();
    SceneManager::processPendingLoads();
    for (auto* s : s_systems) s->endFrame();
    s_inFrame = false;
}

void Engine::reset() {
    SceneManager::unloadAll();
    World::reset();
    Input::reset();
    Time::reset();
    s_script = nullptr;
    s_quit = false;
    s_physicsAccumulator = 0;
}

} // namespace engine
