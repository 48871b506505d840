/*
 * Finds the frontmost UI control for a point or a name and sends its listeners press, release,
 * drag and click events. Both ways in, the per-frame pointer poll and the named actions, rest on
 * one ordering: cameras sorted by depth, then the colliders of each tree sorted front to back,
 * rebuilt from the scene on every query. Pointer state is static and shared by all cameras, so one
 * update per frame does the work for all of them. Controls pressed by name are remembered in a
 * separate list, because their release comes as a later action.
 */
#include "engine/ui/UICamera.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/scene/Scene.h"
#include "engine/scene/World.h"
#include "engine/ui/UIRoot.h"
#include "engine/ui/Widgets.h"
#include <algorithm>

namespace engine {

namespace {

// Sort record for one collider. The keys are gathered once during the tree walk, so the comparison
// in collidersOf need not search widgets or panels again.
struct Ordered {
    UICollider* collider;
    int panelDepth;
    int widgetDepth;
    size_t order;
};

// The depth a control is drawn at: its own widget's, else the frontmost widget under it.
int widgetDepthOf(const Node* n, bool& found) {
    // Stays 0 with found false when no widget turns up. Testing found, not just the depth, lets
    // negative depths count: a single child widget at -5 gives -5, and children at 3 and 7 give 7.
    int best = 0;
    found = false;
    if (const UIWidget* w = n->getComponent<UIWidget>()) {
        found = true;
        return w->depth;
    }
    for (size_t i = 0; i < n->childCount(); ++i) {
        const Node* ch = n->child(i);
        if (!ch->activeInHierarchy()) continue;
        bool f = false;
        const int d = widgetDepthOf(ch, f);
        if (f && (!found || d > best)) {
            best = d;
            found = true;
        }
    }
    return best;
}

// Walks parents before children and skips the whole subtree of an inactive or dying node. The
// counter rises for each node visited, with or without a collider, so a child or later sibling
// gets a higher order than what came before it.
void gather(const Node* n, std::vector<Ordered>& out, size_t& order) {
    if (!n->activeInHierarchy() || n->pendingDestroy()) return;
    if (UICollider* c = n->getComponent<UICollider>())
        if (c->enabled()) {
            bool found = false;
            const int wd = widgetDepthOf(n, found);
            const UIPanel* p = UIPanel::of(n);
            out.push_back({c, p ? p->depth : 0, wd, order});
        }
    ++order;
    for (size_t i = 0; i < n->childCount(); ++i) gather(n->child(i), out, order);
}

Node* colliderNode(UICollider* c) { return c ? c->node() : nullptr; }

}  // namespace

UIRoot* UICamera::root() const { return UIRoot::of(node()); }

std::string UICamera::lastHitName() {
    Node* n = s_lastHit.get();
    return n ? n->name() : std::string();
}

void UICamera::cameras(std::vector<UICamera*>& out) {
    out.clear();
    findObjectsOfType<UICamera>(out);
    out.erase(std::remove_if(out.begin(), out.end(), [](UICamera* c) { return !c->isActiveAndEnabled(); }),
              out.end());
    std::stable_sort(out.begin(), out.end(), [](UICamera* a, UICamera* b) { return a->depth > b->depth; });
}

void UICamera::collidersOf(const UIRoot* root, std::vector<UICollider*>& out) {
    out.clear();
    if (!root || !root->node()) return;
    std::vector<Ordered> found;
    size_t order = 0;
    gather(root->node(), found, order);
    // Higher values come first, and a later key counts only when the earlier ones tie: panel 2
    // with widget 0 stands before panel 1 with widget 50.
    std::stable_sort(found.begin(), found.end(), [](const Ordered& a, const Ordered& b) {
        if (a.panelDepth != b.panelDepth) return a.panelDepth > b.panelDepth;
        if (a.widgetDepth != b.widgetDepth) return a.widgetDepth > b.widgetDepth;
        return a.order > b.order;
    });
    for (const Ordered& o : found) out.push_back(o.collider);
}

// Cameras and colliders both come front to back, so the first rectangle holding the point wins. A
// tree that takes no input is passed over entirely and does not shield the trees behind it.
UICollider* UICamera::raycast(const glm::vec2& pixels) {
    const glm::vec2 p = UIRoot::screenToUi(pixels);
    std::vector<UICamera*> cams;
    cameras(cams);
    std::vector<UICollider*> cols;
    for (UICamera* cam : cams) {
        if (!cam->takesInput()) continue;
        collidersOf(cam->root(), cols);
        for (UICollider* c : cols)
            if (c->uiRect().contains(p)) return c;
    }
    return nullptr;
}

UICollider* UICamera::findControl(std::string_view name, bool* blocked) {
    if (blocked) *blocked = false;
    std::vector<UICamera*> cams;
    cameras(cams);
    std::vector<UICollider*> cols;
    UICollider* covered = nullptr;
    for (UICamera* cam : cams) {
        collidersOf(cam->root(), cols);
        for (UICollider* c : cols) {
            if (c->node()->name() != name) continue;
            if (cam->takesInput()) return c;
            // Keep looking: a tree further back may hold a control of the same name that does take
            // input. Only when none does is the name reported as blocked.
            if (!covered) covered = c;
        }
    }
    if (covered && blocked) *blocked = true;
    return nullptr;
}

namespace {
template <class F> void forListeners(Node* control, const char* what, F&& f) {
    if (!control) return;
    // Copy first: a handler may add or remove components.
    std::vector<Component*> comps;
    for (size_t i = 0; i < control->componentCount(); ++i) comps.push_back(control->componentAt(i));
    // A handler may destroy the control, so this reference is tested before each listener and the
    // rest are dropped once it is gone.
    Ref<Node> alive(control);
    for (Component* c : comps) {
        if (!alive) return;
        if (!c || !c->enabled()) continue;
        if (auto* l = dynamic_cast<UIEventListener*>(c)) World::guardCall(c, what, [&] { f(l); });
    }
}
}  // namespace

// Focus moves before the listeners hear of the press, so they already see the old input
// deselected. A release leaves the focus alone.
void UICamera::notifyPress(Node* control, bool pressed) {
    if (pressed) {
        // A press anywhere moves the focus of text inputs: to this control's, or away.
        UIInput* own = control ? control->getComponent<UIInput>() : nullptr;
        if (UIInput* sel = UIInput::selection(); sel && sel != own) sel->setSelected(false);
    }
    forListeners(control, pressed ? "onPress" : "onRelease", [pressed](UIEventListener* l) { l->onUIPress(pressed); });
}

void UICamera::notifyClick(Node* control) {
    forListeners(control, "onClick", [](UIEventListener* l) { l->onUIClick(); });
}

void UICamera::notifyDrag(Node* control, const glm::vec2& p) {
    forListeners(control, "onDrag", [&p](UIEventListener* l) { l->onUIDrag(p); });
}

void UICamera::processPointer() {
    const glm::vec2 px = Input::pointerPosition();
    if (Input::pointerDown()) {
        s_touchUi = UIRoot::screenToUi(px);
        UICollider* hit = raycast(px);
        Node* n = colliderNode(hit);
        if (n) s_lastHit = n;
        // Set before the listeners run, so pressedObject() already names this control inside
        // onPress. A press on empty space clears it but leaves s_lastHit as it was.
        s_pressed = n;
        if (!n) {
            if (UIInput* sel = UIInput::selection()) sel->setSelected(false);
        } else {
            notifyPress(n, true);
        }
    } else if (Input::pointerHeld()) {
        if (Node* held = s_pressed.get()) {
            const glm::vec2 ui = UIRoot::screenToUi(px);
            // Drags go to the pressed control even when the pointer has left its rectangle, and
            // only when the position differs from the last one recorded.
            if (ui != s_touchUi) {
                s_touchUi = ui;
                notifyDrag(held, ui);
            }
        }
    }
    // Not an else branch: a pointer that goes down and up within one frame must get both its press
    // and its release.
    if (Input::pointerUp()) {
        s_touchUi = UIRoot::screenToUi(px);
        Node* held = s_pressed.get();
        // Cleared before the release is sent, so handlers find no pressed control.
        s_pressed = nullptr;
        if (held) {
            notifyPress(held, false);
            // A click when the pointer comes up over the control it pressed.
            if (held && colliderNode(raycast(px)) == held) {
                s_lastHit = held;
                notifyClick(held);
            }
        }
    }
}

// Marks the end of each frame, so the pointer is handled once per frame by whichever camera's
// update comes first.
struct UIFrameEnd : EngineSystem {
    void endFrame() override { UICamera::s_processedThisFrame = false; }
};

void UICamera::awake() { installControlHandler(); }

void UICamera::update() {
    if (s_processedThisFrame) return;
    s_processedThisFrame = true;
    processPointer();
}

void UICamera::resetState() {
    s_lastHit = nullptr;
    s_pressed = nullptr;
    s_scriptHeld.clear();
    s_touchUi = glm::vec2(0.0f);
    s_processedThisFrame = false;
    if (UIInput* sel = UIInput::selection()) sel->setSelected(false);
}

void UICamera::installControlHandler() {
    // Static because the engine is handed its address, which must outlive this call; later calls
    // pass the same object.
    static UIFrameEnd frameEnd;
    Engine::addSystem(&frameEnd);
    Input::setControlHandler([](const ControlAction& a) { return handleControlAction(a); });
}

bool UICamera::handleControlAction(const ControlAction& a) {
    bool blocked = false;
    UICollider* c = findControl(a.name, &blocked);
    Node* n = colliderNode(c);
    if (!n) {
        // A held control may have been switched off meanwhile: its release must still arrive.
        if (a.kind == ControlAction::Kind::Release) {
            // Reached also when the control is still there but its tree has stopped taking input.
            // It gets the release without a click.
            for (auto it = s_scriptHeld.begin(); it != s_scriptHeld.end(); ++it)
                if (Node* held = it->get(); held && held->name() == a.name) {
                    s_scriptHeld.erase(it);
                    notifyPress(held, false);
                    return true;
                }
        }
        if (blocked) Log::info("control \"" + a.name + "\" is covered: its UI takes no input now");
        return false;
    }
    const glm::vec2 centre = c->uiRect().center();
    // A touch there would land on whatever lies in front (a dialog's background, say).
    if (a.kind != ControlAction::Kind::Release) {
        // Goes through window pixels because raycast expects them. Only a different collider in
        // front refuses the action; hitting nothing at all does not. A release skips this test, so
        // a dialog opened by the press cannot swallow it.
        UICollider* front = raycast(UIRoot::uiToScreen(centre));
        if (front && front != c) {
            Log::info("control \"" + a.name + "\" is covered by \"" + front->node()->name() + "\"");
            return false;
        }
    }
    s_touchUi = centre;
    switch (a.kind) {
        case ControlAction::Kind::Click:
            s_lastHit = n;
            // Press and release come as a pair here, so the control never enters s_scriptHeld.
            notifyPress(n, true);
            notifyPress(n, false);
            if (Ref<Node>(n)) {
                s_lastHit = n;
                notifyClick(n);
            }
            break;
        case ControlAction::Kind::Press:
            s_lastHit = n;
            s_scriptHeld.push_back(n);
            notifyPress(n, true);
            break;
        case ControlAction::Kind::Release: {
            // Each press adds an entry and each release removes one. A release with no matching
            // press still reaches the listeners but makes no click.
            auto it = std::find_if(s_scriptHeld.begin(), s_scriptHeld.end(),
                                   [n](const Ref<Node>& r) { return r.get() == n; });
            const bool held = it != s_scriptHeld.end();
            if (held) s_scriptHeld.erase(it);
            notifyPress(n, false);
            // Let go over the control it pressed: a click, as for a touch.
            if (held) {
                s_lastHit = n;
                notifyClick(n);
            }
            break;
        }
    }
    return true;
}

}  // namespace engine
