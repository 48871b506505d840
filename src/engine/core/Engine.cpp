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

// Systems are walked by index: one may be installed mid-phase (the tween engine installs itself
// with the first tween, which a trigger or click handler inside a system may start).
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
            for (size_t i = 0; i < s_systems.size(); ++i) s_systems[i]->physicsStep();
            Time::advanceFixed();
            Time::setInFixed(false);
        }
        if (steps == 8) s_physicsAccumulator = 0;  // far behind: drop the backlog
    }

    Input::beginFrame();
    for (size_t i = 0; i < s_systems.size(); ++i) s_systems[i]->input();
    if (s_script && s_script->apply(Time::frameCount())) s_quit = true;
    if (s_inputObserver) s_inputObserver->inputComplete();
    Input::dispatchControlActions();

    World::runStarts();
    World::runUpdates();
    World::runRoutines();
    for (size_t i = 0; i < s_systems.size(); ++i) s_systems[i]->tweens();
    World::runLateUpdates();
    for (size_t i = 0; i < s_systems.size(); ++i) s_systems[i]->render();
    World::flushDestroyed();
    SceneManager::processPendingLoads();
    for (size_t i = 0; i < s_systems.size(); ++i) s_systems[i]->endFrame();
    s_inFrame = false;
}

void Engine::reset() {
    SceneManager::unloadAll();
    World::reset();
    Input::reset();
    Time::reset();
    s_script = nullptr;
    s_inputObserver = nullptr;
    s_quit = false;
    s_physicsAccumulator = 0;
}

} // namespace engine
