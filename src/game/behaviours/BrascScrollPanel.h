#pragma once
// A drag scroll panel for the UI: the player drags a list (the content node) along one axis with
// the pointer; let go, it coasts on with the speed of the drag and then springs back inside the
// scrolled range, whose far end follows the number of items that are switched on.
//
// The panel's node carries a UICollider (the area that can be pressed); the content is a child
// node with a list layout that implements IItemLayer (BrascItemContainer). The panel works in
// the content's parent's units, so the content follows the finger one to one:
//
//   engine::Node* drag = ...;                               // "DragPanel", with a UICollider
//   auto* panel = drag->addComponent<game::BrascScrollPanel>();
//   panel->ScrollContent = drag->find("ItemLayer");          // carries a BrascItemContainer
//   panel->activeArea = {620.0f, 470.0f};                    // what the panel shows at once
//   panel->mouseEnabled = true;
//
// The range starts where the content sits when the panel starts. A press on the collider (the
// frontmost control under the pointer being the collider or one of its children) stops any
// coasting and starts a drag. With `itemPosDecrease` (items follow each other downwards, or
// leftwards) the content scrolls from its start towards increasing coordinates.
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include "game/behaviours/IItemLayer.h"
#include <glm/glm.hpp>

namespace engine {
class Node;
class UICamera;
class UICollider;
}  // namespace engine

namespace game {

class BrascScrollPanel : public engine::Component {
public:
    enum class SCROLL_STYLE { HORIZONTAL = 0, VERTICAL = 1, BOTH = 2 };

    static constexpr float MAX_SCROLL_TIME = 0.6f;  // longest coasting, seconds
    static constexpr float ROLL_BACK_TIME = 0.3f;   // spring-back, seconds

    // Set by the scene.
    engine::Ref<engine::Node> ScrollContent;         // must carry an IItemLayer component
    SCROLL_STYLE ScrollType = SCROLL_STYLE::VERTICAL; // x for HORIZONTAL, y for VERTICAL and BOTH
    engine::Ref<engine::UICamera> viewCamera;        // the UI camera of the panel's tree when unset
    glm::vec2 activeArea{0.0f};                      // size of the visible area
    bool itemPosDecrease = true;
    bool mouseEnabled = false;
    float mouseMomentum = 3.0f;                      // coasting strength
    float speedRate = 0.01f;                         // coasting time per unit of release speed
    bool autoScroll = false;                         // the items move by themselves
    float scrollSpeed = 3.0f;                        // auto-scroll step per frame; sign = direction

    // Taken when the panel starts.
    engine::Ref<engine::UICollider> bc;
    IItemLayer* layer() const;                       // none once its component is gone
    float showCount = 1.0f;                          // items the visible area holds
    int endDir = 1;                                  // +1 with itemPosDecrease, else -1
    glm::vec2 scrollContentStart{0.0f};              // the two ends of the range (content's local x, y)
    glm::vec2 scrollContentEnd{0.0f};

    // Drag state, in the content's parent's units.
    bool mouseDown = false;
    glm::vec2 mousePosition{0.0f};
    glm::vec2 mouseDownPosition{0.0f};
    float mouseDownTime = 0.0f;                      // real time of the press
    glm::vec2 contentOffset{0.0f};                   // content minus pointer at the press

    // The content's local x and y; a value that is not a number is taken as 0.
    float S_X() const;
    void setS_X(float x);
    float S_Y() const;
    void setS_Y(float y);

    // Moves the content back to the nearer end of the range when it lies outside it.
    void SpringBack();

    void start() override;
    void update() override;

private:
    int axis() const { return ScrollType == SCROLL_STYLE::HORIZONTAL ? 0 : 1; }
    float coordinate() const { return axis() == 0 ? S_X() : S_Y(); }
    void setCoordinate(float v) { axis() == 0 ? setS_X(v) : setS_Y(v); }
    void tweenCoordinate(float to, float duration, bool thenSpringBack);
    glm::vec2 pointerInContentSpace() const;
    bool pressHitsPanel() const;
    void beginPress();
    void release();
    void autoScrollStep();

    IItemLayer* m_layer = nullptr;
    engine::Ref<engine::Component> m_layerOwner;
};

}  // namespace game
