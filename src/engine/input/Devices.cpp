#include "engine/input/Devices.h"
#include "engine/input/Input.h"
#include <algorithm>
#include <cmath>

namespace engine {

void Devices::setHeld(int slot, bool down) {
    if (down && !s_held[slot]) s_pressedThisFrame[slot] = true;
    if (!down && s_held[slot]) s_releasedThisFrame[slot] = true;
    s_held[slot] = down;
}

float Devices::quantizeTilt(float g) { return std::round(g * TILT_STEPS_PER_G) / TILT_STEPS_PER_G; }

void Devices::keyEvent(KeyCode key, bool down, bool repeat) {
    if (repeat) return;  // held keys stay held; auto-repeat adds nothing
    if (key == KeyCode::Tab) s_fastForward = down;
    if (s_playback) return;
    s_keySeen = true;
    switch (key) {
        case KeyCode::Left: setHeld(SlotLeftKey, down); break;
        case KeyCode::Right: setHeld(SlotRightKey, down); break;
        case KeyCode::A: setHeld(SlotA, down); break;
        case KeyCode::D: setHeld(SlotD, down); break;
        case KeyCode::Up: setHeld(SlotUp, down); break;
        case KeyCode::Down: setHeld(SlotDown, down); break;
        case KeyCode::W: setHeld(SlotW, down); break;
        case KeyCode::S: setHeld(SlotS, down); break;
        case KeyCode::Space: setHeld(SlotSpace, down); break;
        case KeyCode::Escape:
        case KeyCode::AndroidBack:
            if (down) s_backOnce = true;
            break;
        case KeyCode::Home:
            if (down) s_homeOnce = true;
            break;
        case KeyCode::Enter:
            if (down) s_confirmOnce = true;
            break;
        case KeyCode::F11:
            if (down) {
                s_fullScreenOnce = true;
                s_fullScreenToggle = true;
            }
            break;
        case KeyCode::Backspace:
            if (down) s_backspace = true;
            break;
        case KeyCode::Tab:
        case KeyCode::Other: break;
    }
}

void Devices::pointerMoved(const glm::vec2& pixels) {
    s_pointer = pixels;
    s_pointerChanged = true;
}

void Devices::pointerButton(bool down, const glm::vec2& pixels) {
    s_pointer = pixels;
    s_pointerChanged = true;
    if (down && !s_pointerDown) s_pointerClick = true;  // remembered, so a press and release in one frame is a tap
    if (down != s_pointerDown) s_pointerButtonChanged = true;
    s_pointerDown = down;
}

void Devices::padButton(PadButton b, bool down) {
    switch (b) {
        case PadButton::A: setHeld(SlotPadA, down); break;
        case PadButton::B:
        case PadButton::Back:
            if (down) s_backOnce = true;
            break;
        case PadButton::Start:
            if (down) s_confirmOnce = true;
            break;
        case PadButton::DpadLeft: setHeld(SlotPadLeft, down); break;
        case PadButton::DpadRight: setHeld(SlotPadRight, down); break;
        case PadButton::DpadUp: setHeld(SlotPadUp, down); break;
        case PadButton::DpadDown: setHeld(SlotPadDown, down); break;
        case PadButton::Other: break;
    }
}

void Devices::padAxis(PadAxis a, float value) {
    switch (a) {
        case PadAxis::LeftX: s_padX = std::clamp(value, -1.0f, 1.0f); break;
        case PadAxis::RightTrigger: setHeld(SlotPadTrigger, value > 0.5f); break;
        default: break;
    }
}

void Devices::padRemoved() {
    // As a phone pauses when it loses focus: the race stops for the player to pick up a keyboard
    // or plug the controller in again, rather than driving on without them.
    if (s_padPresent) s_pauseOnce = true;
    s_padPresent = false;
    s_padX = 0;
    for (int s : {SlotPadA, SlotPadTrigger, SlotPadLeft, SlotPadRight, SlotPadUp, SlotPadDown}) setHeld(s, false);
}

void Devices::accelerometer(const glm::vec3& v) {
    // Sensors report the reaction to gravity (up, away from the earth); the game reads the pull
    // itself in g, so a phone tilted to the right reads a positive x.
    s_sensor = -v / STANDARD_GRAVITY;
    s_haveSensor = true;
    s_sensorFresh = true;
}

void Devices::releaseAll() {
    for (int i = 0; i < SlotCount; ++i) setHeld(i, false);
    s_padX = 0;
    if (s_pointerDown) {
        s_pointerDown = false;
        s_pointerButtonChanged = true;
    }
}

bool Devices::takeFullScreenToggle() {
    const bool t = s_fullScreenToggle;
    s_fullScreenToggle = false;
    return t;
}

namespace {
// One composite key over several holders: writes Input only when it changes, and turns a press
// and release within one frame into a one-frame press.
void applyKey(Key k, bool held, bool pressedThisFrame, bool& last) {
    if (held != last) {
        Input::setKey(k, held);
        last = held;
    } else if (!held && pressedThisFrame) {
        Input::pressKeyOnce(k);
    }
}
float easeInOut(float t) { return t * t * (3.0f - 2.0f * t); }
}  // namespace

void Devices::update(float dt) {
    if (s_playback) {  // what the devices saw is dropped; the replay gives the input
        const bool ff = s_fastForward, keySeen = s_keySeen, pad = s_padPresent;
        reset();
        s_playback = true;
        s_fastForward = ff;
        s_keySeen = keySeen;
        s_padPresent = pad;
        return;
    }
    auto any = [](std::initializer_list<int> slots, const bool* arr) {
        for (int s : slots)
            if (arr[s]) return true;
        return false;
    };
    const std::initializer_list<int> nitro = {SlotSpace, SlotUp, SlotPadA, SlotPadTrigger};
    const std::initializer_list<int> left = {SlotLeftKey, SlotA, SlotPadLeft};
    const std::initializer_list<int> right = {SlotRightKey, SlotD, SlotPadRight};
    const std::initializer_list<int> up = {SlotUp, SlotW, SlotPadUp};
    const std::initializer_list<int> down = {SlotDown, SlotS, SlotPadDown};
    applyKey(Key::Nitro, any(nitro, s_held), any(nitro, s_pressedThisFrame), s_lastNitro);
    applyKey(Key::Left, any(left, s_held), any(left, s_pressedThisFrame), s_lastLeft);
    applyKey(Key::Right, any(right, s_held), any(right, s_pressedThisFrame), s_lastRight);
    applyKey(Key::Up, any(up, s_held), any(up, s_pressedThisFrame), s_lastUp);
    applyKey(Key::Down, any(down, s_held), any(down, s_pressedThisFrame), s_lastDown);
    if (s_backOnce) Input::pressKeyOnce(Key::Back);
    if (s_homeOnce) Input::pressKeyOnce(Key::Home);
    if (s_confirmOnce) Input::pressKeyOnce(Key::Confirm);
    if (s_fullScreenOnce) Input::pressKeyOnce(Key::FullScreen);
    if (s_pauseOnce) Input::pressKeyOnce(Key::Pause);
    if (s_backspace) Input::typeText("\b");
    s_backOnce = s_homeOnce = s_confirmOnce = s_fullScreenOnce = s_pauseOnce = s_backspace = false;

    // Keyboard tilt: a phase runs linearly towards the held side (or back to 0) in
    // KEY_TILT_TIME; the tilt follows it through an ease, as a hand tilting a phone would.
    // A tap of the key, pressed and released in one frame, still nudges the tilt.
    const bool l = any(left, s_held) || any(left, s_pressedThisFrame);
    const bool r = any(right, s_held) || any(right, s_pressedThisFrame);
    const float target = (r ? 1.0f : 0.0f) - (l ? 1.0f : 0.0f);
    const float step = KEY_TILT_TIME > 0 ? std::max(dt, 0.0f) / KEY_TILT_TIME : 1.0f;
    if (s_keyPhase < target) s_keyPhase = std::min(target, s_keyPhase + step);
    else if (s_keyPhase > target) s_keyPhase = std::max(target, s_keyPhase - step);
    s_keyTilt = KEY_TILT * (s_keyPhase < 0 ? -1.0f : 1.0f) * easeInOut(std::fabs(s_keyPhase));

    const float padMag = std::fabs(s_padX);
    const float padTilt = padMag <= PAD_DEADZONE ? 0.0f
                                                 : (s_padX < 0 ? -1.0f : 1.0f) * (padMag - PAD_DEADZONE) /
                                                       (1.0f - PAD_DEADZONE) * PAD_TILT;
    if (target != 0 || s_keyPhase != 0) {
        Input::setTilt(quantizeTilt(s_keyTilt));
        s_keyTiltActive = true;
    } else if (s_keyTiltActive) {
        Input::setTilt(0);  // back to level once; after that the keyboard leaves the tilt alone
        s_keyTiltActive = false;
    } else if (padTilt != 0) {
        Input::setTilt(quantizeTilt(padTilt));
        s_padTiltActive = true;
    } else if (s_padTiltActive) {
        Input::setTilt(0);
        s_padTiltActive = false;
    } else if (s_sensorFresh) {
        Input::setAcceleration(glm::vec3(quantizeTilt(s_sensor.x), s_sensor.y, s_sensor.z));
    }
    s_sensorFresh = false;

    // Pointer: a press and release within one frame is a tap.
    if (s_pointerChanged) Input::setPointerPosition(s_pointer);
    if (s_pointerClick && !s_pointerDown) {
        Input::tap(s_pointer);
        Input::setPointerButton(false);
    } else if (s_pointerButtonChanged) {
        Input::setPointerButton(s_pointerDown);
    }
    s_pointerChanged = s_pointerButtonChanged = s_pointerClick = false;

    for (int i = 0; i < SlotCount; ++i) s_pressedThisFrame[i] = s_releasedThisFrame[i] = false;
}

void Devices::reset() {
    for (int i = 0; i < SlotCount; ++i) s_held[i] = s_pressedThisFrame[i] = s_releasedThisFrame[i] = false;
    s_backOnce = s_homeOnce = s_confirmOnce = s_fullScreenOnce = s_fullScreenToggle = s_pauseOnce = s_backspace = false;
    s_keyPhase = s_keyTilt = 0;
    s_keyTiltActive = s_padTiltActive = false;
    s_padX = 0;
    s_haveSensor = s_sensorFresh = false;
    s_keySeen = s_padPresent = false;
    s_sensor = glm::vec3(0.0f);
    s_pointerChanged = s_pointerButtonChanged = s_pointerDown = s_pointerClick = false;
    s_pointer = glm::vec2(0.0f);
    s_lastNitro = s_lastLeft = s_lastRight = s_lastUp = s_lastDown = false;
    s_playback = s_fastForward = false;
}

}  // namespace engine
