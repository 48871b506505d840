#pragma once
// The UI camera: turns the pointer (and named control actions from scripts and the autopilot)
// into press, release, click and drag events on the UI's controls.
//
// Each frame the pointer is tested against the active, enabled UIColliders of every UI tree
// whose camera takes input, from the front: trees of higher camera depth first, then within a
// tree by panel depth, widget depth and, last, tree order (later nodes are in front). The hit
// object becomes `lastHit`; screens identify the control that was clicked by its name.
//
// Named actions (installControlHandler): "click NAME", "press NAME" and "release NAME" act on the
// frontmost active control with that name through the same path as a touch at its centre: a
// control that a touch could not reach there (its tree takes no input, or another control lies
// in front) is not pressed, and the action reports that there is no such control.
#include "engine/input/Input.h"
#include "engine/scene/Component.h"
#include "engine/scene/Node.h"
#include "engine/scene/Object.h"
#include <glm/glm.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class UICollider;
class UIRoot;

class UICamera final : public Component {
public:
    bool useTouch = true;  // input switches: the pointer is taken while either is on
    bool useMouse = true;
    int depth = 0;         // trees of higher depth are in front

    bool takesInput() const { return useTouch || useMouse; }
    UIRoot* root() const;

    // The object the camera last hit (none before any hit, or once it is destroyed).
    static Node* lastHit() { return s_lastHit.get(); }
    static void setLastHit(Node* n) { s_lastHit = n; }
    static std::string lastHitName();
    // The pointer's position in UI units at the last event.
    static glm::vec2 lastTouchPosition() { return s_touchUi; }
    // The control the pointer holds down, or none.
    static Node* pressedObject() { return s_pressed.get(); }

    // The frontmost control under a point in window pixels, among the trees taking input.
    static UICollider* raycast(const glm::vec2& pixels);
    // The frontmost active control named `name` in any tree; `blocked` tells whether its tree
    // takes no input (the control is on screen but covered).
    static UICollider* findControl(std::string_view name, bool* blocked = nullptr);
    // Every active, enabled UI collider of one tree, frontmost first.
    static void collidersOf(const UIRoot* root, std::vector<UICollider*>& out);
    // The UI trees of the loaded scenes with their cameras, frontmost first.
    static void cameras(std::vector<UICamera*>& out);

    // Sends the events of a control: press or release, click.
    static void notifyPress(Node* control, bool pressed);
    static void notifyClick(Node* control);
    static void notifyDrag(Node* control, const glm::vec2& uiPoint);

    // Installs the named-action handler with engine::Input (idempotent; done when a UI camera wakes).
    static void installControlHandler();
    static bool handleControlAction(const ControlAction& action);

    void awake() override;
    void update() override;

    // Forgets the pointer's state (tests).
    static void resetState();

private:
    static void processPointer();
    static inline Ref<Node> s_lastHit;
    static inline Ref<Node> s_pressed;  // held by the pointer
    static inline std::vector<Ref<Node>> s_scriptHeld;  // held by "press NAME"
    static inline glm::vec2 s_touchUi{0.0f};
    static inline bool s_processedThisFrame = false;  // cleared at the end of every frame
    friend struct UIFrameEnd;
};

}  // namespace engine
