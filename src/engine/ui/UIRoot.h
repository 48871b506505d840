#pragma once
// The UI's space: a portrait reference of 720 x 1280 units, origin at the screen centre, y up,
// fitted into the window by the smaller of the two scales (the whole reference is always
// visible; a window of another shape shows extra room on one axis). A strip that a system layer
// holds at the bottom (Screen::reservedBottom) is left out. Every UI position, size
// and offset is in these units.
//
// A UI tree: a root node with UIRoot, a child "Camera" with UICamera (its pointer and depth),
// under it an anchor ("Anchor") and the screens. Nodes of a UI tree are plain scene nodes: UI
// positions are their positions relative to the root (rotation is not used by the UI).
#include "engine/scene/Component.h"
#include "engine/scene/Node.h"
#include <glm/glm.hpp>

namespace engine {

class UICamera;

class UIRoot final : public Component {
public:
    static constexpr float REFERENCE_WIDTH = 720.0f;
    static constexpr float REFERENCE_HEIGHT = 1280.0f;

    // Pixels per UI unit for the current screen size.
    static float scale();
    // Half the visible area in UI units (at least 360 x 640).
    static glm::vec2 visibleHalfSize();
    // UI units to window pixels (origin top-left, y down) and back.
    static glm::vec2 uiToScreen(const glm::vec2& ui);
    static glm::vec2 screenToUi(const glm::vec2& pixels);

    // The UIRoot a node belongs to (the nearest ancestor with one, the node included).
    static UIRoot* of(const Node* node);
    // Position and scale of a node in its root's units (the root itself is at 0 with scale 1).
    static glm::vec2 uiPosition(const Node* node);
    static glm::vec2 uiScale(const Node* node);

    // The UI camera of this tree (the first one under the root), or none.
    UICamera* camera() const;

    void awake() override;
};

// Groups widgets for drawing and fading: the widgets under a panel draw after those of panels
// of lower depth, and their alpha is multiplied by the panel's.
class UIPanel final : public Component {
public:
    int depth = 0;
    float alpha = 1.0f;

    // The nearest panel above the node (the node included), or none.
    static UIPanel* of(const Node* node);
    // The product of the alphas of every panel above the node.
    static float alphaOf(const Node* node);
};

// Cuts the drawing of every widget under its node to a rectangle of `size` units centred
// `center` units from the node (both scaled with the node), so a scrolling column shows only
// what lies inside it. Widgets wholly outside are not drawn at all; nested clips intersect. A
// size of zero on either axis clips nothing.
class UIClip final : public Component {
public:
    glm::vec2 size{0.0f};
    glm::vec2 center{0.0f};

    // The rectangle in window pixels (top-left corner and size) for the current screen.
    void pixelRect(glm::vec2& pos, glm::vec2& pixels) const;
};

// Keeps its node at a side or corner of the visible area, plus an offset in units. With Center
// it keeps the node at the centre of the screen.
class UIAnchor final : public Component {
public:
    enum class Side { Center, Top, Bottom, Left, Right, TopLeft, TopRight, BottomLeft, BottomRight };
    Side side = Side::Center;
    glm::vec2 offset{0.0f};  // units, added after anchoring (positive y is up)

    // Moves the node now (also done every frame and when it starts).
    void apply();
    void start() override { apply(); }
    // Every frame, unless nothing it depends on has changed since it last placed the node: the
    // screen's size, its side and offset, and the transforms of the node and of its parents.
    void update() override;

private:
    bool m_placed = false;
    int m_screenW = 0, m_screenH = 0;
    Side m_placedSide = Side::Center;
    glm::vec2 m_placedOffset{0.0f};
    uint64_t m_placedStamp = 0;
};

}  // namespace engine
