#pragma once
// The engine's input state for one frame, filled by devices (keyboard, pointer, sensor, gamepad)
// and by scripts. Game code reads it; nothing else.
#include <glm/glm.hpp>
#include <functional>
#include <string>
#include <vector>

namespace engine {

// Pause: the device the player plays with went away (a controller unplugged); down for one frame.
enum class Key { Back, Home, Nitro, Left, Right, Up, Down, Confirm, FullScreen, Pause, Count };

struct ControlAction {
    enum class Kind { Click, Press, Release };
    Kind kind;
    std::string name;
};

class Input {
public:
    // Sideways tilt in g, and the whole acceleration reading (x sideways, y up the screen, z out).
    static float tiltX() { return s_accel.x; }
    static glm::vec3 acceleration() { return s_accel; }
    static void setTilt(float x) { s_accel.x = x; }
    static void setAcceleration(const glm::vec3& a) { s_accel = a; }

    static bool getKey(Key k) { return s_keys[idx(k)] && !s_takenKeys[idx(k)]; }
    static bool getKeyDown(Key k) { return s_keys[idx(k)] && !s_prevKeys[idx(k)] && !s_takenKeys[idx(k)]; }
    static bool getKeyUp(Key k) { return !s_keys[idx(k)] && s_prevKeys[idx(k)] && !s_takenKeys[idx(k)]; }
    // Devices and scripts set a key's state; a press and release in one frame still counts as down.
    static void setKey(Key k, bool down);
    static void pressKeyOnce(Key k);  // down for this frame only
    static bool keyPressedOnce(Key k) { return s_onceKeys[idx(k)]; }

    // Pointer in window pixels, origin at the top-left; primary button or touch.
    static glm::vec2 pointerPosition() { return s_pointer; }
    static void setPointerPosition(const glm::vec2& p) { s_pointer = p; }
    static bool pointerHeld() { return s_pointerDown && !s_pointerTaken; }
    static bool pointerDown() { return !s_pointerTaken && ((s_pointerDown && !s_prevPointerDown) || s_tapThisFrame); }
    static bool pointerUp() { return !s_pointerTaken && ((!s_pointerDown && s_prevPointerDown) || s_tapThisFrame); }
    static void setPointerButton(bool down) { s_pointerDown = down; }
    static void tap(const glm::vec2& pixels);  // pressed and released within this frame
    static bool tappedThisFrame() { return s_tapThisFrame; }

    // Text typed this frame into the focused text input.
    static const std::string& typedText() { return s_typed; }
    static void typeText(const std::string& t) { s_typed += t; }

    // Named control actions from scripts and the autopilot; the UI layer executes them.
    using ControlHandler = std::function<bool(const ControlAction&)>;  // false: no such control
    static void setControlHandler(ControlHandler h) { s_controlHandler = std::move(h); }
    static void queueControlAction(ControlAction a) { s_actions.push_back(std::move(a)); }
    // Lets the front layer see the frame's input, then hands the queued actions to it and to the
    // control handler (the frame loop calls it after devices and scripts, before the game's frame).
    static void dispatchControlActions();
    static const std::vector<ControlAction>& pendingControlActions() { return s_actions; }

    // A layer drawn above every scene (the advertising plugin's) sees each frame's input before
    // the game: it may take the pointer and keys for the frame, and named control actions.
    class FrontLayer {
    public:
        enum class Claim { NotMine, Done, Refused };  // Refused: a control of the game it covers
        virtual ~FrontLayer() = default;
        virtual void filterInput() = 0;
        virtual Claim controlAction(const ControlAction& action) = 0;
    };
    static void setFrontLayer(FrontLayer* layer) { s_frontLayer = layer; }
    static FrontLayer* frontLayer() { return s_frontLayer; }
    // The game sees no pointer this frame (no press, hold or release), and key k as up.
    static void takePointer() { s_pointerTaken = true; }
    static void takeKey(Key k);

    // Called by the frame loop before this frame's devices and scripts are read.
    static void beginFrame();
    static void reset();

private:
    static size_t idx(Key k) { return static_cast<size_t>(k); }
    static inline glm::vec3 s_accel{0.0f};
    static inline bool s_keys[static_cast<size_t>(Key::Count)] = {};
    static inline bool s_prevKeys[static_cast<size_t>(Key::Count)] = {};
    static inline bool s_onceKeys[static_cast<size_t>(Key::Count)] = {};
    static inline glm::vec2 s_pointer{0.0f};
    static inline bool s_pointerDown = false;
    static inline bool s_prevPointerDown = false;
    static inline bool s_tapThisFrame = false;
    static inline bool s_pointerTaken = false;
    static inline bool s_takenKeys[static_cast<size_t>(Key::Count)] = {};
    static inline FrontLayer* s_frontLayer = nullptr;
    static inline std::string s_typed;
    static inline ControlHandler s_controlHandler;
    static inline std::vector<ControlAction> s_actions;
};

} // namespace engine
