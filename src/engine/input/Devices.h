#pragma once
// The physical devices mapped onto the engine's input state (Input.h): keyboard, mouse, touch,
// game controllers and an accelerometer. The window layer translates its events into these calls;
// update() runs once per frame in the input phase and writes Input.
//
// Devices write the input state only when they change it, so a script's held tilt or the
// autopilot's nitro is not overwritten by an idle keyboard.
#include <glm/glm.hpp>

namespace engine {

class Devices {
public:
    // Keyboard keys the game knows about.
    enum class KeyCode { Left, Right, A, D, Up, Down, W, S, Space, Escape, AndroidBack, Home, F11, Enter, Backspace, Tab, Other };
    enum class PadButton { A, B, Back, Start, DpadLeft, DpadRight, DpadUp, DpadDown, Other };
    enum class PadAxis { LeftX, LeftY, RightTrigger, Other };

    // The keyboard's tilt: full tilt and how long it takes to get there (and back).
    static constexpr float KEY_TILT = 0.5f;      // g
    static constexpr float KEY_TILT_TIME = 0.25f;  // seconds
    static constexpr float PAD_TILT = 0.5f;      // g at full stick
    static constexpr float PAD_DEADZONE = 0.15f;
    static constexpr float STANDARD_GRAVITY = 9.80665f;  // m/s² per g
    // The devices steer in steps of a hundredth of g (finer than a hand holds a phone still), so
    // a recorded race holds few and short tilt values.
    static constexpr float TILT_STEPS_PER_G = 100.0f;
    static float quantizeTilt(float g);

    static void keyEvent(KeyCode key, bool down, bool repeat = false);
    // Pointer in pixels from the top-left; the mouse's primary button or the first finger.
    static void pointerMoved(const glm::vec2& pixels);
    static void pointerButton(bool down, const glm::vec2& pixels);
    static void padButton(PadButton b, bool down);
    static void padAxis(PadAxis a, float value);  // sticks -1..1, triggers 0..1
    static void padRemoved();
    // A reading of the accelerometer in m/s², device axes, gravity included (pointing away
    // from the earth, as sensor APIs report it).
    static void accelerometer(const glm::vec3& metresPerSecond2);
    // The window lost focus: every held key and button is let go.
    static void releaseAll();

    // Writes this frame's changes into Input; dt is the real frame time.
    static void update(float dt);

    // F11 was pressed since the last call (the window layer toggles full screen).
    static bool takeFullScreenToggle();

    static float keyboardTilt() { return s_keyTilt; }
    static bool hasAccelerometer() { return s_haveSensor; }

    // While a replay plays, the devices write nothing into Input (the recording does); the
    // fast-forward key (Tab) is still read.
    static void setPlayback(bool on) { s_playback = on; }
    static bool playback() { return s_playback; }
    static bool fastForwardHeld() { return s_fastForward; }
    // Whether the player has a keyboard or a game controller at hand (screens list their
    // controls then). A desktop build always has a keyboard; on a phone or in a browser one
    // counts once a key has been pressed. A controller counts from padAdded to padRemoved.
    static bool keyboardPresent() { return KEYBOARD_BY_DEFAULT || s_keySeen; }
    static bool controllerPresent() { return s_padPresent; }
    static void padAdded() { s_padPresent = true; }
#if defined(__ANDROID__) || defined(__EMSCRIPTEN__)
    static constexpr bool KEYBOARD_BY_DEFAULT = false;
#else
    static constexpr bool KEYBOARD_BY_DEFAULT = true;
#endif
    static void reset();

private:
    static void setHeld(int slot, bool down);
    // Sources of the held keys, so that two holders of one key (Space and Up) combine.
    enum Slot { SlotLeftKey, SlotRightKey, SlotA, SlotD, SlotUp, SlotDown, SlotW, SlotS, SlotSpace,
                SlotPadA, SlotPadTrigger, SlotPadLeft, SlotPadRight, SlotPadUp, SlotPadDown, SlotCount };
    static inline bool s_held[SlotCount] = {};
    static inline bool s_pressedThisFrame[SlotCount] = {};
    static inline bool s_releasedThisFrame[SlotCount] = {};
    static inline bool s_backOnce = false, s_homeOnce = false, s_confirmOnce = false, s_fullScreenOnce = false;
    static inline bool s_fullScreenToggle = false;
    static inline bool s_pauseOnce = false;  // a controller in use went away
    static inline bool s_backspace = false;
    static inline float s_keyPhase = 0;   // -1..1, moves linearly; the tilt eases along it
    static inline float s_keyTilt = 0;
    static inline bool s_keyTiltActive = false;
    static inline float s_padX = 0;
    static inline bool s_padTiltActive = false;
    static inline bool s_haveSensor = false;
    static inline bool s_keySeen = false, s_padPresent = false;
    static inline bool s_sensorFresh = false;
    static inline glm::vec3 s_sensor{0.0f};
    static inline bool s_pointerChanged = false, s_pointerButtonChanged = false;
    static inline bool s_pointerDown = false, s_pointerClick = false;
    static inline glm::vec2 s_pointer{0.0f};
    static inline bool s_playback = false;
    static inline bool s_fastForward = false;
    static inline bool s_lastNitro = false, s_lastLeft = false, s_lastRight = false, s_lastUp = false, s_lastDown = false;
};

}  // namespace engine
