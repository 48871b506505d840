/*
 * Runs component callbacks, routines and destruction for the frame loop, over one shared State.
 * Components sit in a registry and in one list per callback, where removal leaves a null so that
 * stored places stay right until flushDestroyed squeezes the nulls out. A built component goes
 * from awake in endBuild to deliverEnable, which queues the start that runStarts delivers before
 * the per-frame passes pick it up. Destruction disables, stops routines, calls onDestroy and then
 * frees. Callbacks go through guardCall, so one that throws is logged and the pass goes on.
 */
#include "engine/scene/World.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"
#include <algorithm>
#include <vector>

namespace engine {

namespace {
// Owns the coroutine through its handle, which must be destroyed by hand. A null handle marks an
// entry already dealt with, which the end of runRoutines removes.
struct RunningRoutine {
    Ref<Component> owner;
    Routine::Handle handle;
};

// The components that override one per-frame callback, in creation order; null where one was
// removed.
struct HookList {
    std::vector<Component*> items;
    size_t removed = 0;
};

struct State {
    std::vector<Component*> components;  // creation order; null where one was removed
    size_t removed = 0;
    HookList hooks[3];                   // fixedUpdate, update, lateUpdate: the bits 1 << k of Hook
    std::vector<Ref<Component>> startQueue;
    std::vector<RunningRoutine> routines;
    std::vector<RunningRoutine> newRoutines;
    // Sends routines started during a pass to newRoutines, so that routines is not reallocated
    // while runRoutines holds a reference into it.
    bool inRoutinePass = false;
    std::vector<Ref<Node>> destroyNodes;
    std::vector<Ref<Component>> destroyComponents;
    // Buffers handed back and forth with the queues above, so that steady frames reuse their
    // capacity instead of allocating.
    std::vector<Ref<Component>> startScratch;
    std::vector<Ref<Node>> destroyNodesScratch;
    std::vector<Ref<Component>> destroyComponentsScratch;
    // Builds nest, as when a scene builder instantiates a prefab; components wake when the
    // outermost one ends.
    int buildDepth = 0;
    Routine::Handle current;     // the routine being resumed
    bool killCurrent = false;    // it was stopped while running
    std::vector<Ref<Component>> builtComponents;
};
State& st() {
    static State& s = *new State;  // never destroyed: statics of other files may use it at exit
    return s;
}

void destroyHandle(Routine::Handle h) {
    if (h) h.destroy();
}

// Resumes one routine; false when it has finished (or thrown) and must be dropped.
bool resume(Component* owner, Routine::Handle h) {
    State& s = st();
    // Resumes nest, because a routine may start another and that one runs at once. The outer
    // values are put back afterwards so a stop request reaches the routine it was meant for.
    const Routine::Handle outer = s.current;
    const bool outerKill = s.killCurrent;
    s.current = h;
    s.killCurrent = false;
    // Cleared only after h.resume() returns, so it is still true when guardCall has swallowed an
    // exception.
    bool threw = true;
    World::guardCall(owner, "routine", [&] { h.resume(); threw = false; });
    const bool killed = s.killCurrent;
    s.current = outer;
    s.killCurrent = outerKill;
    return !threw && !killed && !h.done();
}

bool due(const RoutineWait& w) {
    switch (w.kind) {
        case RoutineWait::Kind::None: return true;
        // Strictly greater: a wait whose until is 10 is due from frame 11 on.
        case RoutineWait::Kind::Frame: return Time::frameCount() > static_cast<int>(w.until);
        // The small margin keeps rounding in the summed clock from costing a whole extra frame;
        // until 2.0 is already met at 1.9999995.
        case RoutineWait::Kind::GameSeconds: return Time::time() >= w.until - 1e-6;
        case RoutineWait::Kind::RealSeconds: return Time::realtimeSinceStartupD() >= w.until - 1e-6;
        // An empty condition counts as met, so the routine goes on instead of waiting forever.
        case RoutineWait::Kind::Until: return !w.condition || w.condition();
    }
    return true;
}

}  // namespace

// Builds lines such as: exception in Coin.update on node "Item": message. Without a component the
// type reads engine, so a failing builder of scene Main gives "exception in engine.scene Main:
// message".
void World::reportThrow(Component* c, std::string_view callback, std::string_view what) {
    std::string msg = "exception in ";
    msg += c ? c->typeName() : std::string("engine");
    msg += ".";
    msg += callback;
    if (c && c->node()) {
        msg += " on node \"";
        msg += c->node()->name();
        msg += "\"";
    }
    msg += ": ";
    msg += what;
    Log::error(msg);
}

void World::guard(Component* c, std::string_view callback, const std::function<void()>& fn) {
    guardCall(c, callback, fn);
}

void World::registerComponent(Component* c) {
    State& s = st();
    c->m_registryIndex = static_cast<int>(s.components.size());
    s.components.push_back(c);
    for (int k = 0; k < 3; ++k) {
        // Bit k selects list k: m_hooks of 5 (binary 101) joins the fixedUpdate and lateUpdate
        // lists and skips update. The place is remembered so that removal needs no search.
        if (!(c->m_hooks & (1u << k))) continue;
        c->m_hookIndex[k] = static_cast<int>(s.hooks[k].items.size());
        s.hooks[k].items.push_back(c);
    }
    if (s.buildDepth > 0) s.builtComponents.emplace_back(c);
}

namespace {
// Clears c's entry in a list where index says it is, if it is there.
void clearEntry(std::vector<Component*>& items, size_t& removed, int& index, Component* c) {
    // The entry must still be c itself, so a stale index, or a list the component never joined,
    // changes nothing.
    if (index >= 0 && index < static_cast<int>(items.size()) && items[static_cast<size_t>(index)] == c) {
        // Nulled, not erased: erasing would shift later entries away from the indexes their
        // components have stored.
        items[static_cast<size_t>(index)] = nullptr;
        ++removed;
    }
    index = -1;
}

// Drops the null entries, keeping the order, and renumbers the places.
template <class SetIndex>
void compact(std::vector<Component*>& items, size_t& removed, SetIndex setIndex) {
    // Works in place, since j never passes i. For example A, null, B becomes A, B, and B's index
    // goes from 2 to 1.
    size_t j = 0;
    for (size_t i = 0; i < items.size(); ++i) {
        Component* c = items[i];
        if (!c) continue;
        setIndex(c, static_cast<int>(j));
        items[j++] = c;
    }
    items.resize(j);
    removed = 0;
}
}  // namespace

void World::unregisterComponent(Component* c) {
    State& s = st();
    clearEntry(s.components, s.removed, c->m_registryIndex, c);
    for (int k = 0; k < 3; ++k) clearEntry(s.hooks[k].items, s.hooks[k].removed, c->m_hookIndex[k], c);
}

void World::queueStart(Component* c) {
    // One queue entry per component, however often it is enabled and disabled before runStarts.
    if (c->m_started || c->m_startQueued) return;
    c->m_startQueued = true;
    st().startQueue.emplace_back(c);
}

void World::deliverEnable(Component* c) {
    if (c->m_enableDelivered || c->m_pendingDestroy) return;
    // Set before the callback, so a nested call from onEnable does not deliver it twice. It also
    // pairs the two callbacks: deliverDisable does nothing without an onEnable before it.
    c->m_enableDelivered = true;
    guardCall(c, "onEnable", [c] { c->onEnable(); });
    if (!c->m_started) queueStart(c);
}

void World::deliverDisable(Component* c) {
    if (!c->m_enableDelivered) return;
    c->m_enableDelivered = false;
    guardCall(c, "onDisable", [c] { c->onDisable(); });
}

void World::beginBuild() { ++st().buildDepth; }

void World::endBuild() {
    State& s = st();
    if (s.buildDepth == 0) return;
    if (--s.buildDepth > 0) return;
    std::vector<Ref<Component>> built;
    // Emptied first, because an awake may instantiate a prefab whose own endBuild fills and drains
    // builtComponents.
    built.swap(s.builtComponents);
    for (auto& r : built) {
        Component* c = r.get();
        // Checked again for each component, as an earlier awake may have destroyed or deactivated
        // this one.
        if (!c || c->m_pendingDestroy || !c->m_node || !c->m_node->activeInHierarchy() || c->m_awoken) continue;
        c->m_awoken = true;
        guardCall(c, "awake", [c] { c->awake(); });
    }
    // A second loop, so that onEnable runs after the whole build has had its awake calls and can
    // use the other components.
    for (auto& r : built) {
        Component* c = r.get();
        if (!c || !c->m_awoken || !c->m_enabled || !c->m_node || !c->m_node->activeInHierarchy()) continue;
        deliverEnable(c);
    }
}

bool World::building() { return st().buildDepth > 0; }

void World::runStarts() {
    State& s = st();
    // Starts may create components whose starts must also run before their first frame.
    for (int guardPass = 0; guardPass < 8 && !s.startQueue.empty(); ++guardPass) {
        // Two buffers take turns: the filled queue is processed here while new starts collect in
        // the other. After eight rounds the rest stays queued for the next call, so starts that
        // keep creating components cannot hang the frame.
        std::vector<Ref<Component>> queue = std::move(s.startScratch);
        queue.clear();
        queue.swap(s.startQueue);
        for (auto& r : queue) {
            Component* c = r.get();
            if (!c) continue;
            // Cleared before the active check, otherwise queueStart would refuse the component
            // when it is enabled later.
            c->m_startQueued = false;
            if (c->m_started) continue;
            if (!c->isActiveAndEnabled()) continue;  // queued again when it is enabled
            // Set before the call, so a start that throws is not tried again.
            c->m_started = true;
            c->refreshRuns();
            guardCall(c, "start", [c] { c->start(); });
        }
        queue.clear();
        s.startScratch = std::move(queue);
    }
}

// The components with that callback that are started, enabled and active in hierarchy, in
// creation order; those added during the pass wait for the next one.
template <class F>
static void forEachLive(int hook, F&& f) {
    // Callbacks may add components and reallocate the list, hence the reference to the vector and
    // the index instead of iterators.
    const std::vector<Component*>& items = st().hooks[hook].items;
    const size_t n = items.size();
    for (size_t i = 0; i < n; ++i) {
        Component* c = items[i];
        if (!c || !c->runs()) continue;
        f(c);
    }
}

void World::runFixedUpdates() {
    forEachLive(0, [](Component* c) { guardCall(c, "fixedUpdate", [c] { c->fixedUpdate(); }); });
}
void World::runUpdates() {
    forEachLive(1, [](Component* c) { guardCall(c, "update", [c] { c->update(); }); });
}
void World::runLateUpdates() {
    forEachLive(2, [](Component* c) { guardCall(c, "lateUpdate", [c] { c->lateUpdate(); }); });
}

void World::startRoutine(Component* owner, Routine routine) {
    // The handle is now owned here: each path below must destroy it or store it in a list.
    Routine::Handle h = routine.release();
    if (!h) return;
    if (!owner || !owner->node() || !owner->node()->activeInHierarchy()) {
        Log::error("a routine cannot start on an inactive component");
        destroyHandle(h);
        return;
    }
    // Runs at once up to its first wait.
    if (!resume(owner, h)) {
        // Finished, or threw, before its first wait, so it never enters a list.
        destroyHandle(h);
        return;
    }
    State& s = st();
    (s.inRoutinePass ? s.newRoutines : s.routines).push_back({Ref<Component>(owner), h});
}

void World::stopRoutines(Component* owner) {
    State& s = st();
    for (auto* list : {&s.routines, &s.newRoutines})
        for (auto& r : *list)
            if (r.handle && r.owner.get() == owner) {
                // A coroutine must not be destroyed while it is running. The flag makes resume
                // return false, and its caller then frees the handle.
                if (r.handle == s.current) s.killCurrent = true;  // freed by its resumer
                else destroyHandle(r.handle);
                r.handle = {};
            }
}

void World::runRoutines() {
    State& s = st();
    s.inRoutinePass = true;
    for (size_t i = 0; i < s.routines.size(); ++i) {
        RunningRoutine& r = s.routines[i];
        if (!r.handle) continue;
        Component* owner = r.owner.get();
        // Dropped for good, not paused, when the owner is gone or its node inactive. This check
        // does not look at whether the component is enabled.
        if (!owner || !owner->node() || !owner->node()->activeInHierarchy()) {
            destroyHandle(r.handle);
            r.handle = {};
            continue;
        }
        if (!due(r.handle.promise().wait)) continue;
        // Copied, because stopRoutines may null the list entry while the routine runs, and the
        // handle is still needed to destroy it.
        Routine::Handle h = r.handle;
        if (!resume(owner, h)) {
            destroyHandle(h);
            s.routines[i].handle = {};  // new routines go to another list, so i still names it
        }
    }
    s.routines.erase(std::remove_if(s.routines.begin(), s.routines.end(),
                                    [](const RunningRoutine& r) { return !r.handle; }),
                     s.routines.end());
    // These have already run to their first wait in startRoutine; their waits are first checked in
    // the next pass.
    for (auto& r : s.newRoutines) s.routines.push_back(r);
    s.newRoutines.clear();
    s.inRoutinePass = false;
}

size_t World::routineCount() { return st().routines.size() + st().newRoutines.size(); }

size_t World::componentCount() { return st().components.size() - st().removed; }

void World::reserveRoom(size_t more) {
    State& s = st();
    s.components.reserve(s.components.size() + more);
    for (HookList& list : s.hooks) list.items.reserve(list.items.size() + more);
    s.startQueue.reserve(s.startQueue.size() + more);
    // The scratch buffers trade places with the queues, so both need the same capacity.
    s.startScratch.reserve(s.startQueue.capacity());
    s.destroyComponents.reserve(s.destroyComponents.size() + more);
    s.destroyComponentsScratch.reserve(s.destroyComponents.capacity());
}

size_t World::callbackCount(uint8_t hook) {
    // Expects a single bit: 4 matches k = 2 and counts lateUpdate, while a mix such as 3 matches
    // nothing and gives 0.
    for (int k = 0; k < 3; ++k)
        if (hook == (1u << k)) return st().hooks[k].items.size() - st().hooks[k].removed;
    return 0;
}

void World::queueDestroy(Node* n) { st().destroyNodes.emplace_back(n); }
void World::queueDestroy(Component* c) { st().destroyComponents.emplace_back(c); }

namespace {
// Disables a node's components before those of its children, and stops routines on the way back
// up.
void callDestroy(Node* n) {
    for (size_t i = 0; i < n->componentCount(); ++i) World::deliverDisable(n->componentAt(i));
    for (size_t i = 0; i < n->childCount(); ++i) callDestroy(n->child(i));
    for (size_t i = 0; i < n->componentCount(); ++i) {
        Component* c = n->componentAt(i);
        World::stopRoutines(c);
    }
}
}  // namespace

void World::destroyNow(Node* n) {
    if (!n) return;
    // Tells after the callbacks whether one of them has already freed the node.
    Ref<Node> keep(n);
    callDestroy(n);
    // onDestroy for every woken component of the subtree, children first.
    std::vector<Ref<Component>> woke;
    // Parents are visited before children, and the reversed delivery below turns that round. For A
    // with children B and C, the visit is A, C, B and onDestroy goes to B, C, A.
    std::vector<Node*> stack{n};
    while (!stack.empty()) {
        Node* cur = stack.back();
        stack.pop_back();
        for (size_t i = 0; i < cur->componentCount(); ++i) {
            Component* c = cur->componentAt(i);
            if (c->m_awoken && !c->m_destroyDelivered) woke.emplace_back(c);
        }
        for (size_t i = 0; i < cur->childCount(); ++i) stack.push_back(cur->child(i));
    }
    for (auto it = woke.rbegin(); it != woke.rend(); ++it) {
        Component* c = it->get();
        if (!c) continue;
        // Marked before the call, so a callback that destroys the same subtree again does not get
        // a second onDestroy.
        c->m_destroyDelivered = true;
        guardCall(c, "onDestroy", [c] { c->onDestroy(); });
    }
    if (!keep) return;
    std::unique_ptr<Node> owned = n->detachFromParent();
    owned.reset();
}

void World::flushDestroyed() {
    State& s = st();
    // Callbacks may queue further destruction, which the next pass takes. The limit stops endless
    // chains; what is left stays queued for the next flush.
    for (int pass = 0; pass < 16 && (!s.destroyNodes.empty() || !s.destroyComponents.empty()); ++pass) {
        std::vector<Ref<Component>> comps = std::move(s.destroyComponentsScratch);
        comps.clear();
        comps.swap(s.destroyComponents);
        for (auto& r : comps) {
            Component* c = r.get();
            if (!c) continue;
            Node* owner = c->m_node;
            deliverDisable(c);
            stopRoutines(c);
            if (c->m_awoken && !c->m_destroyDelivered) {
                c->m_destroyDelivered = true;
                guardCall(c, "onDestroy", [c] { c->onDestroy(); });
            }
            // Asked again because onDestroy may itself have freed the component. Erasing the
            // owner's entry is what frees it here.
            if (!r.get() || !owner) continue;
            for (auto it = owner->m_components.begin(); it != owner->m_components.end(); ++it)
                if (it->get() == c) {
                    owner->m_components.erase(it);
                    break;
                }
        }
        comps.clear();
        s.destroyComponentsScratch = std::move(comps);
        std::vector<Ref<Node>> nodes = std::move(s.destroyNodesScratch);
        nodes.clear();
        nodes.swap(s.destroyNodes);
        for (auto& r : nodes)
            if (Node* n = r.get()) destroyNow(n);
        nodes.clear();
        s.destroyNodesScratch = std::move(nodes);
    }
    // Compact the registry and the callback lists once enough entries are gone; places are
    // renumbered.
    if (s.removed > 64 && s.removed * 4 > s.components.size())
        compact(s.components, s.removed, [](Component* c, int i) { c->m_registryIndex = i; });
    // Both tests must hold. With 300 entries, 70 nulls pass the first but not the second (280 is
    // not above 300), while 80 pass both (320) and leave 220 entries.
    for (int k = 0; k < 3; ++k) {
        HookList& list = s.hooks[k];
        if (list.removed > 64 && list.removed * 4 > list.items.size())
            compact(list.items, list.removed, [k](Component* c, int i) { c->m_hookIndex[k] = i; });
    }
}

// Frees suspended routines and empties the queues without any callbacks. The component lists are
// kept, since their entries go when components unregister.
void World::reset() {
    State& s = st();
    for (auto& r : s.routines) destroyHandle(r.handle);
    for (auto& r : s.newRoutines) destroyHandle(r.handle);
    s.routines.clear();
    s.newRoutines.clear();
    s.startQueue.clear();
    s.destroyNodes.clear();
    s.destroyComponents.clear();
    s.buildDepth = 0;
    s.builtComponents.clear();
}

}  // namespace engine
