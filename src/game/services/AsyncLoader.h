#pragma once
// Scene loads observed through their progress handle.
//   AsyncLoader  a component: the load runs as a routine on it (the splash's loader).
//   AsyncUtil    class-wide: the load runs as a routine on BrascEngineCore::MainBehaviour()
//                (the loading screen registers itself there first).
// Each routine starts the engine's asynchronous load, keeps its handle in `async`, and waits
// until the load is done. A scene that does not exist is logged and leaves no handle.
//
//   loader->AsyncLoadLevelAdditive("MainMenu");
//   if (loader->async() && loader->async()->isDone()) ...
#include "engine/core/Routine.h"
#include "engine/scene/Component.h"
#include "engine/scene/Scene.h"
#include <memory>
#include <string>

namespace game {

class AsyncLoader : public engine::Component {
public:
    // Replacing the current scenes.
    void AsyncLoadLevel(const std::string& level);
    // Beside the current scenes.
    void AsyncLoadLevelAdditive(const std::string& level);
    // The last load started, or none.
    const std::shared_ptr<engine::AsyncLoad>& async() const { return _async; }


    // The routine both forms run: starts the load (storing its handle through `store`) and
    // waits for it. Shared with AsyncUtil.
    static engine::Routine loadRoutine(std::string level, engine::SceneManager::Mode mode,
                                       std::shared_ptr<engine::AsyncLoad>* store);

private:
    std::shared_ptr<engine::AsyncLoad> _async;
};

class AsyncUtil {
public:
    // Both throw BrascEngineCore::MainBehaviour()'s error when no component is registered; then
    // nothing is loaded.
    static void AsyncLoadLevel(const std::string& level);
    static void AsyncLoadLevelAdditive(const std::string& level);
    static const std::shared_ptr<engine::AsyncLoad>& async() { return _async; }

    static void reset() { _async.reset(); }

private:
    static inline std::shared_ptr<engine::AsyncLoad> _async;
};

}  // namespace game
