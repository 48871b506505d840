/*
 * Holds the registry of scene and prefab builders together with the loaded scenes, and turns a
 * registered name into live nodes. A load asked for during a frame waits in the pending list, one
 * asked for outside it goes straight to loadSceneNow, and an asynchronous one counts up in
 * advanceAsyncLoads before ending there too. A single load runs the destroy callbacks of the old
 * scenes, flushes the destruction queue, frees those scenes and then runs the builder between
 * beginBuild and endBuild. The active pointer refers into the scene list without owning, so it is
 * cleared whenever its scene may have been freed.
 */
#include "engine/scene/Scene.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include <algorithm>
#include "engine/core/Trace.h"
#include "engine/scene/World.h"
#include <map>

namespace engine {

namespace {
struct Registry {
    std::map<std::string, SceneManager::Builder> builders;
    std::vector<std::unique_ptr<Scene>> scenes;  // persistent scene first once it exists
    Scene* active = nullptr;
    std::vector<std::shared_ptr<AsyncLoad>> async;
    struct Pending { std::string name; SceneManager::Mode mode; };
    std::vector<Pending> pending;
    std::map<std::string, Prefabs::Builder> prefabs;
};
Registry& reg() {
    static Registry& r = *new Registry;  // never destroyed: statics of other files may use it at exit
    return r;
}
}  // namespace

Scene::~Scene() {
    // Roots are torn down in reverse so later nodes, which may refer to earlier ones, go first.
    while (!m_roots.empty()) m_roots.pop_back();
}

void SceneManager::registerScene(const std::string& name, Builder builder) { reg().builders[name] = std::move(builder); }

bool SceneManager::hasScene(const std::string& name) { return reg().builders.count(name) > 0; }

Scene* SceneManager::activeScene() {
    Registry& r = reg();
    // Makes an empty scene on demand, so nodes have a place before any load; activeSceneName reads
    // the pointer itself and creates nothing.
    if (!r.active) {
        r.scenes.push_back(std::make_unique<Scene>("Untitled"));
        r.active = r.scenes.back().get();
    }
    return r.active;
}

Scene* SceneManager::persistentScene() {
    Registry& r = reg();
    for (auto& s : r.scenes)
        if (s->m_persistent) return s.get();
    auto s = std::make_unique<Scene>("DontDestroyOnLoad");
    s->m_persistent = true;
    r.scenes.insert(r.scenes.begin(), std::move(s));
    return r.scenes.front().get();
}

const std::vector<std::unique_ptr<Scene>>& SceneManager::scenes() { return reg().scenes; }

bool SceneManager::setActiveScene(const std::string& name) {
    Registry& r = reg();
    // Newest first: of two loaded scenes with the same name, the later one becomes active.
    for (size_t i = r.scenes.size(); i-- > 0;) {
        Scene* s = r.scenes[i].get();
        if (!s->m_persistent && s->name() == name) {
            r.active = s;
            return true;
        }
    }
    return false;
}

std::string SceneManager::activeSceneName() { return reg().active ? reg().active->name() : std::string(); }

void SceneManager::dontDestroyOnLoad(Node* node) {
    if (!node) return;
    Scene* p = persistentScene();
    // Already a root there. A child node inside the persistent scene goes on, and becomes a root
    // of it.
    if (node->scene() == p && !node->parent()) return;
    std::unique_ptr<Node> owned = node->detachFromParent();
    if (!owned) return;
    node->m_parent = nullptr;
    node->setSceneRecursive(p);
    p->m_roots.push_back(std::move(owned));
    node->updateActiveInHierarchy(true);
}

namespace {
// Counting down stays valid while destroyNow takes roots away; root(i) gives null past the end,
// which destroyNow ignores.
void unloadScene(Scene* s) {
    // Callbacks first (onDisable, onDestroy), then the nodes are freed.
    for (size_t i = s->rootCount(); i-- > 0;) World::destroyNow(s->root(i));
}
}  // namespace

bool SceneManager::loadSceneNow(const std::string& name, Mode mode) {
    Registry& r = reg();
    auto it = r.builders.find(name);
    // Checked before anything is unloaded, so an unknown name leaves the current scenes as they
    // are.
    if (it == r.builders.end()) {
        Log::error("Scene '" + name + "' couldn't be loaded because it has not been added to the build settings");
        return false;
    }
    if (mode == Mode::Single) {
        for (size_t i = r.scenes.size(); i-- > 0;) {
            Scene* s = r.scenes[i].get();
            if (s->m_persistent) continue;
            unloadScene(s);
        }
        // The callbacks above may have queued more destruction; it is carried out while the old
        // Scene objects still exist.
        World::flushDestroyed();
        for (size_t i = r.scenes.size(); i-- > 0;)
            if (!r.scenes[i]->m_persistent) r.scenes.erase(r.scenes.begin() + static_cast<long>(i));
        r.active = nullptr;
    }
    r.scenes.push_back(std::make_unique<Scene>(name));
    Scene* scene = r.scenes.back().get();
    Scene* previous = r.active;
    // The new scene is active while its builder runs, so that root nodes land in it. An additive
    // load then gives the place back to the previous scene, or keeps it when there was none.
    r.active = scene;
    if (Trace::enabled()) TraceLine("scene").str("name", name).end();
    Log::info("load scene " + name);
    World::beginBuild();
    World::guardCall(nullptr, "scene " + name, [&] { it->second(); });
    World::endBuild();
    if (mode == Mode::Additive && previous) r.active = previous;
    return true;
}

void SceneManager::loadScene(const std::string& name, Mode mode) {
    if (!Engine::inFrame()) {
        loadSceneNow(name, mode);
        return;
    }
    reg().pending.push_back({name, mode});
}

std::shared_ptr<AsyncLoad> SceneManager::loadSceneAsync(const std::string& name, Mode mode) {
    auto op = std::make_shared<AsyncLoad>();
    op->m_name = name;
    op->m_additive = mode == Mode::Additive;
    reg().async.push_back(op);
    return op;
}

void SceneManager::advanceAsyncLoads() {
    Registry& r = reg();
    if (r.async.empty()) return;
    // Loops over a copy, because a builder run from here may call loadSceneAsync and grow the real
    // list.
    auto list = r.async;
    for (auto& op : list) {
        if (op->m_done) continue;
        // The margin absorbs float error from repeated additions: nine calls bring 0 to 0.9, and
        // the tenth builds the scene if activation is allowed.
        if (op->m_progress < 0.9f - 1e-4f) {
            op->m_progress = std::min(0.9f, op->m_progress + 0.1f);
            continue;
        }
        if (!op->allowSceneActivation) continue;
        loadSceneNow(op->m_name, op->m_additive ? Mode::Additive : Mode::Single);
        op->m_progress = 1.0f;
        op->m_done = true;
    }
    r.async.erase(std::remove_if(r.async.begin(), r.async.end(), [](auto& op) { return op->m_done; }), r.async.end());
}

void SceneManager::processPendingLoads() {
    Registry& r = reg();
    if (r.pending.empty()) return;
    // Taken out first, so loads requested by these builders wait for the next call instead of
    // changing the list being looped over.
    auto pending = std::move(r.pending);
    r.pending.clear();
    for (auto& p : pending) loadSceneNow(p.name, p.mode);
}

void SceneManager::unloadAll() {
    Registry& r = reg();
    r.pending.clear();
    r.async.clear();
    for (size_t i = r.scenes.size(); i-- > 0;) unloadScene(r.scenes[i].get());
    World::flushDestroyed();
    r.scenes.clear();
    r.active = nullptr;
}

void Prefabs::registerPrefab(const std::string& path, Builder builder) { reg().prefabs[path] = std::move(builder); }

bool Prefabs::has(const std::string& path) { return reg().prefabs.count(path) > 0; }

Node* Prefabs::instantiate(const std::string& path, Node* parent) {
    auto it = reg().prefabs.find(path);
    if (it == reg().prefabs.end()) {
        Log::error("The gameObject " + path + " doesn't exist in the Resource fold, please check the resource.");
        return nullptr;
    }
    // Stays null when the builder throws, so callers get null for that as well as for a missing
    // path.
    Node* n = nullptr;
    World::beginBuild();
    World::guardCall(nullptr, "prefab " + path, [&] { n = it->second(parent); });
    World::endBuild();
    return n;
}

void Prefabs::clear() { reg().prefabs.clear(); }

}  // namespace engine
