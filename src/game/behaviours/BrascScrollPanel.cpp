/*
 * Drives a scrolled list from the pointer. start() finds the item layer and records where the
 * range begins. Each frame update() converts the pointer to the content's parent space, then
 * either starts a press, or moves the content and checks for the release. A release starts a
 * coasting tween, and its completion calls SpringBack(). The far end of the range is computed at
 * each press, so a change in the number of active items counts from the next press on.
 */
#include "game/behaviours/BrascScrollPanel.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/math/MathUtil.h"
#include "engine/scene/Node.h"
#include "engine/tween/Tween.h"
#include "engine/ui/UICamera.h"
#include "engine/ui/UIRoot.h"
#include "engine/ui/Widgets.h"
#include "game/screens/BrascItemContainer.h"
#include <algorithm>
#include <cmath>

namespace game {

namespace {
float finiteOrZero(float v) { return std::isfinite(v) ? v : 0.0f; }
}  // namespace

// m_layer is a raw pointer into the component held by m_layerOwner. Checking the owner first keeps
// callers from using it after that component is gone; they must handle null.
IItemLayer* BrascScrollPanel::layer() const { return m_layerOwner ? m_layer : nullptr; }

float BrascScrollPanel::S_X() const {
    const engine::Node* c = ScrollContent.get();
    return c ? c->localPosition().x : 0.0f;
}

void BrascScrollPanel::setS_X(float x) {
    engine::Node* c = ScrollContent.get();
    if (!c) return;
    glm::vec3 p = c->localPosition();
    p.x = finiteOrZero(x);
    c->setLocalPosition(p);
}

float BrascScrollPanel::S_Y() const {
    const engine::Node* c = ScrollContent.get();
    return c ? c->localPosition().y : 0.0f;
}

void BrascScrollPanel::setS_Y(float y) {
    engine::Node* c = ScrollContent.get();
    if (!c) return;
    glm::vec3 p = c->localPosition();
    p.y = finiteOrZero(y);
    c->setLocalPosition(p);
}

void BrascScrollPanel::start() {
    engine::Node* n = node();
    if (!viewCamera) {
        if (engine::UIRoot* root = engine::UIRoot::of(n)) viewCamera = root->camera();
    }
    bc = n ? n->getComponent<engine::UICollider>() : nullptr;
    if (!bc) engine::Log::error("BrascScrollPanel: the panel \"" + (n ? n->name() : std::string()) +
                                "\" has no collider to be pressed on");
    engine::Node* content = ScrollContent.get();
    if (!content) {
        engine::Log::error("You mast first set the scroll content object!");
    } else {
        // The first component that implements the interface wins. It is stored twice, as the
        // interface to call and as the reference that tells whether it still exists.
        for (size_t i = 0; i < content->componentCount() && !m_layer; ++i) {
            engine::Component* c = content->componentAt(i);
            if (auto* l = dynamic_cast<IItemLayer*>(c)) {
                m_layer = l;
                m_layerOwner = c;
            }
        }
        if (!m_layer) {
            engine::Log::error(
                "The scroll content object must add the component that implements the interface IItemLayer !");
        } else {
            scrollContentStart = glm::vec2(content->localPosition());
            const glm::vec2 size = m_layer->ItemSize();
            // A visible length of 470 with items of 100 gives 4.7 items. The huge fallback keeps
            // the item count minus showCount negative, so beginPress() leaves both ends equal.
            const int a = axis();
            // An item size of zero would make the count meaningless: the range stays a point.
            showCount = size[a] > 0.0f ? activeArea[a] / size[a] : 1e9f;
        }
    }
    endDir = itemPosDecrease ? 1 : -1;
    scrollContentEnd = scrollContentStart;
}

glm::vec2 BrascScrollPanel::pointerInContentSpace() const {
    const glm::vec2 ui = engine::UIRoot::screenToUi(engine::Input::pointerPosition());
    const engine::Node* content = ScrollContent.get();
    const engine::Node* parent = content ? content->parent() : nullptr;
    if (!parent) return ui;
    glm::vec2 scale = engine::UIRoot::uiScale(parent);
    // A parent scaled to zero would otherwise cause a division by zero below.
    if (scale.x == 0.0f) scale.x = 1.0f;
    if (scale.y == 0.0f) scale.y = 1.0f;
    return (ui - engine::UIRoot::uiPosition(parent)) / scale;
}

bool BrascScrollPanel::pressHitsPanel() const {
    const engine::UICollider* box = bc.get();
    if (!box || !box->isActiveAndEnabled()) return false;
    if (const engine::UICamera* cam = viewCamera.get(); cam && !cam->takesInput()) return false;
    // The frontmost control under the pointer must be the panel or something on it (a row).
    const engine::UICollider* hit = engine::UICamera::raycast(engine::Input::pointerPosition());
    // Walking up from the hit control accepts a press on a row inside the panel, while a control
    // of another branch lying in front blocks it.
    for (const engine::Node* n = hit ? hit->node() : nullptr; n; n = n->parent())
        if (n == box->node()) return true;
    return false;
}

void BrascScrollPanel::beginPress() {
    engine::Tweens::cancel(this);  // a new drag takes over from any coasting
    mouseDown = true;
    mouseDownPosition = mousePosition;
    mouseDownTime = engine::Time::realtimeSinceStartup();
    // Keeping the distance between content and pointer stops the content from jumping to the
    // pointer when the drag begins.
    if (const engine::Node* content = ScrollContent.get())
        contentOffset = glm::vec2(content->localPosition()) - mousePosition;
    const IItemLayer* l = layer();
    const float n = l ? static_cast<float>(l->ActiveItems().size()) : 0.0f;
    // With 10 active items of 100 and 4.7 visible, the end lies 530 units from the start, in the
    // direction of endDir. When everything fits, the range is a single point. Both components are
    // computed, but only the one on axis() is used.
    if (l && n - showCount > 0.0f)
        scrollContentEnd = scrollContentStart + l->ItemSize() * (n - showCount) * static_cast<float>(endDir);
    else
        scrollContentEnd = scrollContentStart;
}

void BrascScrollPanel::release() {
    mouseDown = false;
    const int a = axis();
    const float dt = engine::Time::realtimeSinceStartup() - mouseDownTime;
    // This is the average speed over the whole press, not the speed of the last movement. A press
    // with no elapsed time counts as speed 0 and does not coast.
    const float v = dt > 0.0f ? (mousePosition[a] - mouseDownPosition[a]) / dt : 0.0f;
    if (engine::MathUtil::approximately(v, 0.0f)) return;
    // At the default rates, a speed of 50 coasts for 0.5 squared = 0.25 s over 50 * 3 * 0.25 =
    // 37.5 units. At 800 the square would be 64 s, so the cap of 0.6 s applies.
    const float t = std::min((std::fabs(v) * speedRate) * (std::fabs(v) * speedRate), MAX_SCROLL_TIME);
    tweenCoordinate(coordinate() + v * mouseMomentum * t, t, true);
}

void BrascScrollPanel::tweenCoordinate(float to, float duration, bool thenSpringBack) {
    // The callbacks hold a reference and test it on each call, because the component may be gone
    // while the tween still runs.
    engine::Ref<BrascScrollPanel> self(this);
    engine::Tween tw = engine::Tweens::floatTo(
        this, [self] { return self ? self->coordinate() : 0.0f; },
        [self](float v) {
            if (self) self->setCoordinate(v);
        },
        to, duration);
    tw.setEase(engine::Ease::QuadOut);
    if (thenSpringBack)
        tw.setOnComplete([self] {
            if (self) self->SpringBack();
        });
}

void BrascScrollPanel::SpringBack() {
    const int a = axis();
    const float c = coordinate();
    const float start = scrollContentStart[a], end = scrollContentEnd[a];
    float to = c;
    // endDir tells which end has the larger coordinate, so the comparisons are mirrored for a list
    // that scrolls towards decreasing values.
    if (endDir > 0) {
        if (c < start) to = start;
        else if (c > end) to = end;
    } else {
        if (c > start) to = start;
        else if (c < end) to = end;
    }
    // Inside the range there is nothing to correct, so no tween is started.
    if (to == c) return;
    // Vertical panels return in 0.3 s; horizontal ones scale that by the momentum, giving 0.9 s at
    // the default 3.
    const float duration = a == 1 ? ROLL_BACK_TIME : mouseMomentum * ROLL_BACK_TIME;
    tweenCoordinate(to, duration, false);
}

void BrascScrollPanel::autoScrollStep() {
    // Each item moves by the step; one that has left the visible area (measured from the
    // content's origin) on the side the items move to goes round to the other end of the row.
    const IItemLayer* l = layer();
    BrascMoveItem* link = l ? l->MoveItem() : nullptr;
    if (!link || scrollSpeed == 0.0f) return;
    const int a = axis();
    const float itemSize = l->ItemSize()[a];
    // With 5 items of 100 and a visible length of 470 the limit is 285. Moving in the positive
    // direction, an item at 286 goes back by the whole row of 500, to -214.
    const float limit = (activeArea[a] + itemSize) * 0.5f;
    const float dir = scrollSpeed > 0.0f ? 1.0f : -1.0f;
    int count = 0;
    // The cap ends the count even if the chain loops back on itself, and the second loop is
    // bounded by the same count.
    for (BrascMoveItem* it = link->First(); it && count < 100000; it = it->Next) ++count;
    int steps = 0;
    for (BrascMoveItem* it = link->First(); it && steps < count; it = it->Next, ++steps) {
        engine::Node* n = it->Trans.get();
        if (!n) continue;
        glm::vec3 p = n->localPosition();
        if (dir * p[a] > limit) p[a] -= dir * itemSize * static_cast<float>(count);
        else p[a] += scrollSpeed;
        n->setLocalPosition(p);
    }
}

void BrascScrollPanel::update() {
    // Auto-scroll moves the items rather than the content, pauses during a press and does not
    // depend on mouseEnabled.
    if (autoScroll && !mouseDown) autoScrollStep();
    if (!mouseEnabled || !ScrollContent) return;
    // This must be refreshed before beginPress() and release(), which both read it.
    mousePosition = pointerInContentSpace();
    if (mouseDown) {
        // The content follows the finger one to one.
        setCoordinate(mousePosition[axis()] + contentOffset[axis()]);
        // A tap (down and up in one frame) ends here, once the button is no longer held.
        if (engine::Input::pointerUp() || !engine::Input::pointerHeld()) release();
    } else if (engine::Input::pointerDown() && pressHitsPanel()) {
        beginPress();
    }
}

}  // namespace game
