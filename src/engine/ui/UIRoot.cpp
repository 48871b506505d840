/*
 * Relates UI units, with the origin at the screen's centre and y up, to window pixels, and places
 * anchors and clips in that space. One scale, worked out from the current screen size on each
 * call, serves both axes. uiPlace gives a node's position and scale relative to its UIRoot;
 * UIAnchor uses it to turn a screen edge into a local position, UIClip to get its pixel rectangle.
 * A root installs the UI's painter when it wakes.
 */
#include "engine/ui/UIRoot.h"
#include "engine/platform/Screen.h"
#include "engine/ui/UICamera.h"
#include "engine/ui/UIDraw.h"
#include <algorithm>

namespace engine {

// The smaller ratio wins, so the whole reference area fits: a screen 1.5 times the reference width
// and twice its height gives 1.5. The lower bound keeps the divisions by this scale finite when
// the screen has no size.
float UIRoot::scale() {
    const float sx = static_cast<float>(Screen::width()) / REFERENCE_WIDTH;
    const float sy = static_cast<float>(Screen::uiHeight()) / REFERENCE_HEIGHT;
    return std::max(std::min(sx, sy), 1e-6f);
}

// The axis that set the scale shows just its reference length, the other shows more. In the case
// of ratios 1.5 and 2, the height seen is 2 / 1.5, or 1.33 times the reference.
glm::vec2 UIRoot::visibleHalfSize() {
    const float s = scale();
    return glm::vec2(static_cast<float>(Screen::width()), static_cast<float>(Screen::uiHeight())) / (2.0f * s);
}

glm::vec2 UIRoot::uiToScreen(const glm::vec2& ui) {
    const float s = scale();
    return glm::vec2(static_cast<float>(Screen::width()) * 0.5f + ui.x * s,
                     static_cast<float>(Screen::uiHeight()) * 0.5f - ui.y * s);
}

glm::vec2 UIRoot::screenToUi(const glm::vec2& px) {
    const float s = scale();
    return glm::vec2((px.x - static_cast<float>(Screen::width()) * 0.5f) / s,
                     (static_cast<float>(Screen::uiHeight()) * 0.5f - px.y) / s);
}

UIRoot* UIRoot::of(const Node* node) {
    for (const Node* n = node; n; n = n->parent())
        if (UIRoot* r = n->getComponent<UIRoot>()) return r;
    return nullptr;
}

namespace {
// A node's position and scale in UI units in one walk up the tree (one root check per level).
// pos(n) = pos(parent) + uiScale(parent) * local(n), with pos = 0 at the root, unrolled from the
// bottom: acc = local(n), then for each ancestor a below the root, acc = scale(a) * acc + local(a).
void uiPlace(const Node* node, glm::vec2& pos, glm::vec2& scale) {
    pos = glm::vec2(0.0f);
    scale = glm::vec2(1.0f);
    // The root's own position and scale are left out here and in the loop below, so moving or
    // scaling the root node does not shift the result.
    if (!node || node->getComponent<UIRoot>()) return;
    pos = glm::vec2(node->localPosition());
    scale = glm::vec2(node->localScale());
    for (const Node* a = node->parent(); a && !a->getComponent<UIRoot>(); a = a->parent()) {
        // With local x 10 under a parent at 5 scaled by 2, x is 2 * 10 + 5 = 25; a grandparent at
        // 1 scaled by 3 makes it 3 * 25 + 1 = 76. Rotation is not taken into account.
        pos = glm::vec2(a->localScale()) * pos + glm::vec2(a->localPosition());
        scale *= glm::vec2(a->localScale());
    }
}
}  // namespace

glm::vec2 UIRoot::uiScale(const Node* node) {
    glm::vec2 pos, scale;
    uiPlace(node, pos, scale);
    return scale;
}

glm::vec2 UIRoot::uiPosition(const Node* node) {
    glm::vec2 pos, scale;
    uiPlace(node, pos, scale);
    return pos;
}

void UIRoot::awake() { UIDraw::installPainter(); }

UICamera* UIRoot::camera() const {
    return node() ? node()->getComponentInChildren<UICamera>(true) : nullptr;
}

UIPanel* UIPanel::of(const Node* node) {
    for (const Node* n = node; n; n = n->parent())
        if (UIPanel* p = n->getComponent<UIPanel>()) return p;
    return nullptr;
}

// Unlike the depth, which comes from the nearest panel, alpha multiplies through all panels up the
// tree: 0.5 inside 0.5 gives 0.25.
float UIPanel::alphaOf(const Node* node) {
    float a = 1.0f;
    for (const Node* n = node; n; n = n->parent())
        if (UIPanel* p = n->getComponent<UIPanel>()) a *= p->alpha;
    return a;
}

void UIAnchor::apply() {
    Node* n = node();
    if (!n) return;
    const glm::vec2 h = UIRoot::visibleHalfSize();
    glm::vec2 target(0.0f);
    switch (side) {
        case Side::Center: break;
        case Side::Top: target = {0, h.y}; break;
        case Side::Bottom: target = {0, -h.y}; break;
        case Side::Left: target = {-h.x, 0}; break;
        case Side::Right: target = {h.x, 0}; break;
        case Side::TopLeft: target = {-h.x, h.y}; break;
        case Side::TopRight: target = {h.x, h.y}; break;
        case Side::BottomLeft: target = {-h.x, -h.y}; break;
        case Side::BottomRight: target = {h.x, -h.y}; break;
    }
    target += offset;
    // Into the parent's units.
    const Node* parent = n->parent();
    glm::vec2 parentPos, parentScale;
    uiPlace(parent, parentPos, parentScale);  // (0, 0) and (1, 1) without a parent
    // A parent scaled to 0 would make the division below fail, so that axis counts as 1.
    if (parentScale.x == 0.0f) parentScale.x = 1.0f;
    if (parentScale.y == 0.0f) parentScale.y = 1.0f;
    // Undoes uiPlace for one level: target 100 under a parent at 40 scaled by 2 gives 30, and 40 +
    // 2 * 30 is 100 again.
    const glm::vec2 local = (target - parentPos) / parentScale;
    const glm::vec3 cur = n->localPosition();
    // Written only on a change, and z is kept.
    if (cur.x != local.x || cur.y != local.y) n->setLocalPosition(glm::vec3(local, cur.z));
    m_placed = true;
    m_screenW = Screen::width();
    m_screenH = Screen::uiHeight();  // the height left to the UI: a banner shown or gone moves the anchors too
    m_placedSide = side;
    m_placedOffset = offset;
    // Taken after the node is placed, so that update does not mistake the anchor's own move for a
    // later one.
    m_placedStamp = Node::latestTransformStamp();
}

void UIAnchor::update() {
    const Node* n = node();
    if (n && m_placed && m_screenW == Screen::width() && m_screenH == Screen::uiHeight() && m_placedSide == side &&
        m_placedOffset == offset) {
        bool moved = false;
        // Ancestors count too, since a parent's move or scale changes the local position that
        // reaches the same screen edge.
        for (const Node* a = n; a && !moved; a = a->parent()) moved = a->transformStamp() > m_placedStamp;
        if (!moved) return;  // apply would find the node where it is
    }
    apply();
}

void UIClip::pixelRect(glm::vec2& pos, glm::vec2& pixels) const {
    // The absolute scale keeps the size positive on a mirrored node. At scale 2 a size of 100 and
    // centre of 10 span -80 to 120 units about the node.
    const glm::vec2 sc = glm::abs(UIRoot::uiScale(node()));
    const glm::vec2 c = UIRoot::uiPosition(node()) + center * sc;
    const glm::vec2 half = size * sc * 0.5f;
    pos = UIRoot::uiToScreen(glm::vec2(c.x - half.x, c.y + half.y));
    pixels = UIRoot::uiToScreen(glm::vec2(c.x + half.x, c.y - half.y)) - pos;
}

}  // namespace engine
