/*
 * Runs scene loads as routines that publish their progress handle and then wait for the end. Both
 * loaders share one routine and differ in the component that runs it and in where the handle is
 * kept.
 */
#include "game/services/AsyncLoader.h"
#include "engine/core/Log.h"
#include "game/services/BrascEngineCore.h"

namespace game {

// The level is taken by value because the routine outlives the caller's string.
engine::Routine AsyncLoader::loadRoutine(std::string level, engine::SceneManager::Mode mode,
                                         std::shared_ptr<engine::AsyncLoad>* store) {
    if (!engine::SceneManager::hasScene(level)) {
        engine::Log::error("Scene '" + level + "' couldn't be loaded because it has not been added to the build settings");
        co_return;
    }
    // The local copy keeps this routine waiting on its own load even if a later one replaces the
    // stored handle.
    std::shared_ptr<engine::AsyncLoad> op = engine::SceneManager::loadSceneAsync(level, mode);
    *store = op;
    // Checked once a frame (a plain loop: a condition object held across the wait would have
    // to live in the routine's frame).
    while (!op->isDone()) co_await engine::NextFrame{};
}

void AsyncLoader::AsyncLoadLevel(const std::string& level) {
    startRoutine(loadRoutine(level, engine::SceneManager::Mode::Single, &_async));
}

void AsyncLoader::AsyncLoadLevelAdditive(const std::string& level) {
    startRoutine(loadRoutine(level, engine::SceneManager::Mode::Additive, &_async));
}

void AsyncUtil::AsyncLoadLevel(const std::string& level) {
    // Fetched first, so that its exception leaves before a routine exists.
    engine::Component* runner = BrascEngineCore::MainBehaviour();
    runner->startRoutine(AsyncLoader::loadRoutine(level, engine::SceneManager::Mode::Single, &_async));
}

void AsyncUtil::AsyncLoadLevelAdditive(const std::string& level) {
    engine::Component* runner = BrascEngineCore::MainBehaviour();
    runner->startRoutine(AsyncLoader::loadRoutine(level, engine::SceneManager::Mode::Additive, &_async));
}

}  // namespace game
