// The component lifecycle, the frame order and deferred destruction.
#include <gtest/gtest.h>
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"
#include "engine/scene/World.h"
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

using namespace engine;

namespace {
std::vector<std::string> g_calls;

struct Recorder : Component {
    std::string id = "r";
    void awake() override { g_calls.push_back(id + ".awake"); }
    void onEnable() override { g_calls.push_back(id + ".enable"); }
    void start() override { g_calls.push_back(id + ".start"); }
    void update() override { g_calls.push_back(id + ".update"); }
    void fixedUpdate() override { g_calls.push_back(id + ".fixed"); }
    void lateUpdate() override { g_calls.push_back(id + ".late"); }
    void onDisable() override { g_calls.push_back(id + ".disable"); }
    void onDestroy() override { g_calls.push_back(id + ".destroy"); }
};

struct Thrower : Component {
    int updates = 0;
    void update() override {
        ++updates;
        throw std::runtime_error("boom");
    }
};

struct Waiter : Component {
    std::vector<int> frames;
    void start() override { startRoutine(run()); }
    Routine run() {
        frames.push_back(Time::frameCount());
        co_await WaitSeconds{0.1f};
        frames.push_back(Time::frameCount());
        co_await NextFrame{};
        frames.push_back(Time::frameCount());
    }
};

// Types that override some of the per-frame callbacks, directly or through a base.
struct FixedOnly : Component {
    void fixedUpdate() override { g_calls.push_back("fixed-only.fixed"); }
};
struct LateOnly : Component {
    void lateUpdate() override { g_calls.push_back("late-only.late"); }
};
struct UpdatingBase : Component {
    std::string id = "u";
    void update() override { g_calls.push_back(id + ".update"); }
};
struct InheritsUpdate : UpdatingBase {
    void start() override {}
};
struct NoFrameCallbacks : Component {
    void start() override {}
    void onEnable() override {}
};

// Lookups by type: a final type is matched by its exact type, the others by their bases too.
struct Sealed final : Component {};
struct OpenBase : Component {};
struct OpenChild : OpenBase {};

class Lifecycle : public ::testing::Test {
protected:
    void SetUp() override {
        Log::setQuiet(true);
        g_calls.clear();
    }
    void TearDown() override { Engine::reset(); }
    static void frames(int n) {
        for (int i = 0; i < n; ++i) Engine::runFrame(1.0 / 30.0);
    }
};
}  // namespace

TEST_F(Lifecycle, CallbacksRunInOrderAndStopWhenDisabled) {
    Node* n = Node::create("A");
    n->addComponent<Recorder>();
    EXPECT_EQ(g_calls, (std::vector<std::string>{"r.awake", "r.enable"}));
    g_calls.clear();
    frames(1);  // first frame at 1/30 s: one physics step (0.02 s) is due
    EXPECT_EQ(g_calls, (std::vector<std::string>{"r.start", "r.fixed", "r.update", "r.late"}));
    g_calls.clear();
    n->setActive(false);
    frames(2);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"r.disable"}));
    g_calls.clear();
    n->setActive(true);
    Node::destroy(n);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"r.enable"}));  // destruction waits for the end of the frame
    g_calls.clear();
    Ref<Node> ref(n);
    frames(1);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"r.disable", "r.destroy"}));
    EXPECT_FALSE(ref) << "a destroyed node reads as none";
}

TEST_F(Lifecycle, BuildScopeDelaysAwakeSoFieldsCanBeSet) {
    World::beginBuild();
    Node* n = Node::create("A");
    auto* r = n->addComponent<Recorder>();
    r->id = "configured";
    EXPECT_TRUE(g_calls.empty());
    World::endBuild();
    EXPECT_EQ(g_calls, (std::vector<std::string>{"configured.awake", "configured.enable"}));
}

TEST_F(Lifecycle, InactiveNodeWakesOnFirstActivation) {
    Node* parent = Node::create("P");
    parent->setActive(false);
    Node* child = Node::create("C", parent);
    child->addComponent<Recorder>();
    EXPECT_TRUE(g_calls.empty());
    EXPECT_FALSE(child->activeInHierarchy());
    parent->setActive(true);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"r.awake", "r.enable"}));
}

TEST_F(Lifecycle, ThrowingCallbackIsLoggedWithTypeAndNodeAndFrameGoesOn) {
    std::vector<std::string> errors;
    Log::setSink([&](Log::Level l, std::string_view m) {
        if (l == Log::Level::Error) errors.emplace_back(m);
    });
    Node* bad = Node::create("BadNode");
    auto* t = bad->addComponent<Thrower>();
    Node* good = Node::create("Good");
    good->addComponent<Recorder>();
    frames(2);
    Log::setSink(nullptr);
    EXPECT_EQ(t->updates, 2);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_NE(errors[0].find("Thrower"), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find("BadNode"), std::string::npos) << errors[0];
    EXPECT_EQ(std::count(g_calls.begin(), g_calls.end(), "r.update"), 2);
}

TEST_F(Lifecycle, RoutinesWaitGameSecondsAndEndWithTheirComponent) {
    Node* n = Node::create("A");
    auto* w = n->addComponent<Waiter>();
    frames(6);
    // Started in frame 1; 0.1 s is 3 frames at 1/30 s (within float tolerance); then one frame.
    ASSERT_EQ(w->frames.size(), 3u);
    EXPECT_EQ(w->frames[0], 1);
    EXPECT_EQ(w->frames[1], 4);
    EXPECT_EQ(w->frames[2], 5);

    Node* m = Node::create("B");
    auto* w2 = m->addComponent<Waiter>();
    frames(1);
    EXPECT_EQ(World::routineCount(), 1u);
    Node::destroy(m);
    frames(10);
    EXPECT_EQ(World::routineCount(), 0u) << "the routine ends with its component";
    (void)w2;
}

TEST_F(Lifecycle, PathsTagsAndTransforms) {
    Node* root = Node::create("UIRoot");
    Node* cam = Node::create("Camera", root);
    Node* anchor = Node::create("Anchor", cam);
    Node* dlg = Node::create("GameDlg", anchor);
    dlg->setTag("GameUIRoot");
    EXPECT_EQ(root->find("Camera/Anchor/GameDlg"), dlg);
    EXPECT_EQ(Node::findPath("/UIRoot/Camera"), cam);
    EXPECT_EQ(Node::findPath("/Camera"), nullptr) << "an absolute path starts at a root";
    EXPECT_EQ(root->find("Camera/Missing"), nullptr);
    EXPECT_EQ(Node::findWithTag("GameUIRoot"), dlg);
    anchor->setActive(false);
    EXPECT_EQ(Node::findWithTag("GameUIRoot"), nullptr) << "inactive nodes are not found by tag";
    EXPECT_EQ(root->find("Camera/Anchor/GameDlg"), dlg) << "child paths find inactive children";

    root->setLocalPosition({10, 0, 0});
    root->setLocalEulerAngles({0, 90, 0});
    cam->setLocalPosition({0, 0, 5});  // 5 forward of a root turned right lies at +x
    const glm::vec3 p = cam->position();
    EXPECT_NEAR(p.x, 15, 1e-4);
    EXPECT_NEAR(p.z, 0, 1e-4);
    cam->setPosition({0, 0, 0});
    EXPECT_NEAR(cam->position().x, 0, 1e-4);
    EXPECT_NEAR(cam->localPosition().z, -10, 1e-4);
}

TEST_F(Lifecycle, SceneLoadsReplaceButKeepPersistentNodes) {
    SceneManager::registerScene("One", [] { Node::create("InOne")->addComponent<Recorder>()->id = "one"; });
    SceneManager::registerScene("Two", [] { Node::create("InTwo"); });
    ASSERT_TRUE(SceneManager::loadSceneNow("One"));
    Node* keep = Node::create("Keeper");
    SceneManager::dontDestroyOnLoad(keep);
    Ref<Node> one(Node::findPath("/InOne"));
    ASSERT_TRUE(one);
    g_calls.clear();
    auto op = SceneManager::loadSceneAsync("Two");
    std::vector<float> progress;
    for (int i = 0; i < 20 && !op->isDone(); ++i) {
        frames(1);
        progress.push_back(op->progress());
    }
    ASSERT_TRUE(op->isDone());
    EXPECT_GT(progress.size(), 5u) << "an asynchronous load advances over several frames";
    EXPECT_FALSE(one) << "the old scene's nodes are gone";
    ASSERT_GE(g_calls.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(g_calls.end() - 2, g_calls.end()),
              (std::vector<std::string>{"one.disable", "one.destroy"}));
    EXPECT_NE(Node::findPath("/Keeper"), nullptr);
    EXPECT_NE(Node::findPath("/InTwo"), nullptr);
    EXPECT_EQ(SceneManager::activeSceneName(), "Two");
}

TEST_F(Lifecycle, MissingPrefabLogsTheResourceLineAndYieldsNone) {
    std::vector<std::string> errors;
    Log::setSink([&](Log::Level l, std::string_view m) {
        if (l == Log::Level::Error) errors.emplace_back(m);
    });
    EXPECT_EQ(Prefabs::instantiate("Item/Nothing"), nullptr);
    Log::setSink(nullptr);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "The gameObject Item/Nothing doesn't exist in the Resource fold, please check the resource.");
}

TEST_F(Lifecycle, ComponentsTakePartOnlyInThePassesTheyHaveCallbacksFor) {
    struct Case {
        const char* type;
        uint8_t hooks, expected;
    };
    const Case cases[] = {
        {"Recorder", Component::hooksOf<Recorder>(),
         Component::HOOK_FIXED_UPDATE | Component::HOOK_UPDATE | Component::HOOK_LATE_UPDATE},
        {"FixedOnly", Component::hooksOf<FixedOnly>(), Component::HOOK_FIXED_UPDATE},
        {"LateOnly", Component::hooksOf<LateOnly>(), Component::HOOK_LATE_UPDATE},
        {"InheritsUpdate", Component::hooksOf<InheritsUpdate>(), Component::HOOK_UPDATE},
        {"NoFrameCallbacks", Component::hooksOf<NoFrameCallbacks>(), 0},
    };
    for (const Case& c : cases) EXPECT_EQ(c.hooks, c.expected) << c.type;

    // Mixed on nodes in creation order: each pass calls its own, in that order, and a callback
    // inherited from a base counts.
    Node* a = Node::create("A");
    a->addComponent<LateOnly>();
    a->addComponent<InheritsUpdate>()->id = "inherited";
    Node::create("B")->addComponent<NoFrameCallbacks>();
    Node::create("C")->addComponent<FixedOnly>();
    Node::create("D")->addComponent<Recorder>()->id = "d";
    EXPECT_EQ(a->getComponent<InheritsUpdate>()->hooks(), Component::HOOK_UPDATE);
    g_calls.clear();
    frames(1);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"d.start", "fixed-only.fixed", "d.fixed", "inherited.update",
                                                 "d.update", "late-only.late", "d.late"}));
}

TEST_F(Lifecycle, PassesKeepCreationOrderWhenManyComponentsGoAndComeBack) {
    // Enough destroyed at once that the frame loop's lists are packed; the survivors keep their
    // order, and later removals and additions still find their places.
    std::vector<Node*> nodes;
    for (int i = 0; i < 200; ++i) {
        Node* n = Node::create("N" + std::to_string(i));
        n->addComponent<UpdatingBase>()->id = std::to_string(i);
        if (i % 2) n->addComponent<LateOnly>();
        nodes.push_back(n);
    }
    frames(1);
    for (int i = 0; i < 200; ++i)
        if (i % 10 != 3) Node::destroy(nodes[static_cast<size_t>(i)]);
    frames(1);  // the destruction happens at the end of this frame
    EXPECT_EQ(World::componentCount(), 40u);  // 20 nodes, each with both
    EXPECT_EQ(World::callbackCount(Component::HOOK_UPDATE), 20u);
    EXPECT_EQ(World::callbackCount(Component::HOOK_LATE_UPDATE), 20u);
    EXPECT_EQ(World::callbackCount(Component::HOOK_FIXED_UPDATE), 0u);
    g_calls.clear();
    frames(1);
    std::vector<std::string> expected;
    for (int i = 3; i < 200; i += 10) expected.push_back(std::to_string(i) + ".update");
    for (int i = 3; i < 200; i += 10) expected.push_back("late-only.late");
    EXPECT_EQ(g_calls, expected);

    Node::destroy(nodes[13]);
    Node::destroy(nodes[193]);
    Node::create("New")->addComponent<UpdatingBase>()->id = "new";
    frames(1);
    EXPECT_EQ(World::callbackCount(Component::HOOK_UPDATE), 19u);
    EXPECT_EQ(World::callbackCount(Component::HOOK_LATE_UPDATE), 18u);
    g_calls.clear();
    frames(1);
    expected.clear();
    for (int i = 3; i < 193; i += 10)
        if (i != 13) expected.push_back(std::to_string(i) + ".update");
    expected.push_back("new.update");
    for (int i = 3; i < 193; i += 10)
        if (i != 13) expected.push_back("late-only.late");
    EXPECT_EQ(g_calls, expected);
}

TEST_F(Lifecycle, ComponentsAreFoundByTypeFinalOrNotAndNotOnceBeingDestroyed) {
    Node* root = Node::create("Root");
    auto* open = root->addComponent<OpenChild>();
    auto* sealed = root->addComponent<Sealed>();
    Node* child = Node::create("Child", root);
    auto* childSealed = child->addComponent<Sealed>();
    Node::create("Other")->addComponent<OpenBase>();

    EXPECT_EQ(root->getComponent<Sealed>(), sealed);
    EXPECT_EQ(root->getComponent<const Sealed>(), sealed);
    EXPECT_EQ(root->getComponent<OpenBase>(), open) << "found through its base";
    EXPECT_EQ(child->getComponent<OpenBase>(), nullptr);
    std::vector<Sealed*> all;
    root->getComponentsInChildren<Sealed>(all);
    EXPECT_EQ(all, (std::vector<Sealed*>{sealed, childSealed}));

    Node::destroy(sealed);  // at the end of the frame, but no longer found from now on
    EXPECT_EQ(root->getComponent<Sealed>(), nullptr);
    all.clear();
    root->getComponentsInChildren<Sealed>(all);
    EXPECT_EQ(all, (std::vector<Sealed*>{childSealed}));
    EXPECT_EQ(root->getComponentInChildren<Sealed>(), childSealed);
}

namespace {
// Counts its frame callbacks; before its update it may run an action (on another component).
struct Counter : Component {
    int updates = 0, fixeds = 0, lates = 0;
    int* tally = nullptr;  // counts updates and late updates where the component is gone
    std::function<void()> beforeUpdate;
    void update() override {
        if (beforeUpdate) beforeUpdate();
        ++updates;
        if (tally) ++*tally;
    }
    void fixedUpdate() override { ++fixeds; }
    void lateUpdate() override {
        ++lates;
        if (tally) ++*tally;
    }
};
}  // namespace

// The frame loop calls a component exactly while it is started, enabled, on a node active in the
// hierarchy and not waiting to be destroyed: each change of each, by the node, a parent, a new
// parent or another component's update earlier in the same pass, takes effect at once.
TEST_F(Lifecycle, FrameCallbacksFollowEveryChangeOfWhetherAComponentRuns) {
    Node* rig = Node::create("Rig");
    Node* off = Node::create("Off");
    off->setActive(false);
    Node* n = Node::create("N", rig);
    auto* first = Node::create("First")->addComponent<Counter>();  // earlier in the lists
    auto* c = n->addComponent<Counter>();
    auto runsOneFrame = [&] {
        const int u = c->updates, f = c->fixeds, l = c->lates;
        frames(1);
        const bool any = c->updates != u || c->fixeds != f || c->lates != l;
        const bool all = c->updates == u + 1 && c->fixeds >= f + 1 && c->lates == l + 1;
        EXPECT_EQ(any, all) << "called in some passes of the frame only";
        return all;
    };
    EXPECT_TRUE(runsOneFrame()) << "started in its first frame";
    const std::pair<const char*, std::pair<std::function<void()>, bool>> cases[] = {
        {"disabled", {[&] { c->setEnabled(false); }, false}},
        {"enabled again", {[&] { c->setEnabled(true); }, true}},
        {"its node switched off", {[&] { n->setActive(false); }, false}},
        {"its node on again", {[&] { n->setActive(true); }, true}},
        {"a parent switched off", {[&] { rig->setActive(false); }, false}},
        {"the parent on again", {[&] { rig->setActive(true); }, true}},
        {"moved under a switched-off node", {[&] { n->setParent(off); }, false}},
        {"moved back", {[&] { n->setParent(rig); }, true}},
        {"disabled by an earlier component's update", {[&] { first->beforeUpdate = [&] { c->setEnabled(false); }; }, false}},
        {"enabled by it", {[&] { first->beforeUpdate = [&] { c->setEnabled(true); }; }, true}},
        {"its parent switched off by it", {[&] { first->beforeUpdate = [&] { rig->setActive(false); }; }, false}},
        {"switched on by it", {[&] { first->beforeUpdate = [&] { rig->setActive(true); }; }, true}},
    };
    for (const auto& [what, change] : cases) {
        SCOPED_TRACE(what);
        first->beforeUpdate = nullptr;
        change.first();
        if (first->beforeUpdate) {
            // The change happens in the update pass before this component's turn; the fixed
            // pass of that frame ran with the state before it.
            const int u = c->updates;
            frames(1);
            first->beforeUpdate = nullptr;
            EXPECT_EQ(c->updates != u, change.second);
            EXPECT_EQ(runsOneFrame(), change.second);
        } else {
            EXPECT_EQ(runsOneFrame(), change.second);
        }
    }
    // Destroyed by an earlier component's update: no callback in the rest of the frame
    // (destruction itself waits for its end).
    int tally = 0;
    c->tally = &tally;
    first->beforeUpdate = [&] { Node::destroy(n); };
    Ref<Counter> ref(c);
    frames(1);
    first->beforeUpdate = nullptr;
    EXPECT_FALSE(ref);
    EXPECT_EQ(tally, 0);
    // A component added to an active node runs from its first frame; one on a switched-off node
    // does not until the node is switched on.
    auto* late = off->addComponent<Counter>();
    auto* onNow = rig->addComponent<Counter>();
    frames(1);
    EXPECT_EQ(late->updates, 0);
    EXPECT_EQ(onNow->updates, 1);
    off->setActive(true);
    frames(1);
    EXPECT_EQ(late->updates, 1);
}
