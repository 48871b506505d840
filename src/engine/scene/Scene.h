#pragma once
// Scenes are built by registered builder functions. Loading replaces every loaded scene (single)
// or adds one beside them (additive); persistent nodes live in a scene of their own that no load
// removes. Asynchronous loads advance their progress over frames before the scene is built.
#include "engine/scene/Node.h"
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {

class Scene {
public:
    explicit Scene(std::string name) : m_name(std::move(name)) {}
    ~Scene();
    const std::string& name() const { return m_name; }
    size_t rootCount() const { return m_roots.size(); }
    Node* root(size_t i) const { return i < m_roots.size() ? m_roots[i].get() : nullptr; }
    bool persistent() const { return m_persistent; }

private:
    friend class Node;
    friend class SceneManager;
    friend class World;
    std::string m_name;
    bool m_persistent = false;
    std::vector<std::unique_ptr<Node>> m_roots;
};

class AsyncLoad {
public:
    float progress() const { return m_progress; }
    bool isDone() const { return m_done; }
    // While false the load stops at 0.9 and waits (the splash uses this).
    bool allowSceneActivation = true;
    const std::string& sceneName() const { return m_name; }

private:
    friend class SceneManager;
    std::string m_name;
    bool m_additive = false;
    float m_progress = 0;
    bool m_done = false;
};

class SceneManager {
public:
    enum class Mode { Single, Additive };
    using Builder = std::function<void()>;  // creates the scene's nodes (they land in the new scene)

    static void registerScene(const std::string& name, Builder builder);
    static bool hasScene(const std::string& name);
    // Loaded at the end of the current frame (or at once when no frame is running).
    static void loadScene(const std::string& name, Mode mode = Mode::Single);
    // Progress advances by a tenth each frame up to 0.9, then the scene is built.
    static std::shared_ptr<AsyncLoad> loadSceneAsync(const std::string& name, Mode mode = Mode::Single);
    // Loads now, whatever the loop is doing; the first scene of a run and tests use it.
    static bool loadSceneNow(const std::string& name, Mode mode = Mode::Single);
    static void unloadAll();  // every scene, the persistent one too (end of run, tests)

    static Scene* activeScene();
    // Makes the loaded scene of that name the active one (the scene new root nodes land in), as
    // after an additive load whose scene takes over. False, and nothing changes, when no such
    // scene is loaded.
    static bool setActiveScene(const std::string& name);
    static Scene* persistentScene();
    static const std::vector<std::unique_ptr<Scene>>& scenes();
    static std::string activeSceneName();
    static void dontDestroyOnLoad(Node* node);

    // Driven by the frame loop.
    static void processPendingLoads();
    static void advanceAsyncLoads();
};

// The first component of type T on a node of any loaded scene (active nodes only unless asked).
template <class T>
T* findObjectOfType(bool includeInactive = false) {
    for (auto& scene : SceneManager::scenes())
        for (size_t i = 0; i < scene->rootCount(); ++i)
            if (T* t = scene->root(i)->getComponentInChildren<T>(includeInactive)) return t;
    return nullptr;
}
template <class T>
void findObjectsOfType(std::vector<T*>& out, bool includeInactive = false) {
    for (auto& scene : SceneManager::scenes())
        for (size_t i = 0; i < scene->rootCount(); ++i) scene->root(i)->getComponentsInChildren<T>(out, includeInactive);
}

// Templates by resource path ("Item/Coin"). Instantiating a missing path logs the
// missing-resource line and yields none.
class Prefabs {
public:
    using Builder = std::function<Node*(Node* parent)>;
    static void registerPrefab(const std::string& path, Builder builder);
    static bool has(const std::string& path);
    static Node* instantiate(const std::string& path, Node* parent = nullptr);
    static void clear();
};

} // namespace engine
