/*
 * Keeps current and previous key and pointer states, so that presses and releases show as
 * differences between the two. beginFrame() rolls current into previous, later calls write the new
 * state, and dispatchControlActions() lets the front layer act before the control handler.
 */
#include "engine/input/Input.h"
#include "engine/core/Log.h"

namespace engine {

void Input::setKey(Key k, bool down) { s_keys[idx(k)] = down; }

void Input::pressKeyOnce(Key k) {
    s_keys[idx(k)] = true;
    // Clearing the previous state gives a fresh press even if the key was already held.
    s_prevKeys[idx(k)] = false;
    s_onceKeys[idx(k)] = true;
}

void Input::takeKey(Key k) { s_takenKeys[idx(k)] = true; }

void Input::tap(const glm::vec2& pixels) {
    s_pointer = pixels;
    s_tapThisFrame = true;
}

void Input::beginFrame() {
    for (size_t i = 0; i < static_cast<size_t>(Key::Count); ++i) {
        if (s_onceKeys[i]) {  // a one-frame press is released now
            // Released before the copy below, so a one-frame press never reports a key-up.
            s_keys[i] = false;
            s_onceKeys[i] = false;
        }
        s_prevKeys[i] = s_keys[i];
        s_takenKeys[i] = false;
    }
    s_pointerTaken = false;
    s_prevPointerDown = s_pointerDown;
    s_tapThisFrame = false;
    s_typed.clear();
}

void Input::dispatchControlActions() {
    if (s_frontLayer) s_frontLayer->filterInput();
    if (s_actions.empty()) return;
    std::vector<ControlAction> actions;
    // Actions queued while these run land in the emptied list and wait for the next dispatch.
    actions.swap(s_actions);
    for (auto& a : actions) {
        const FrontLayer::Claim claim = s_frontLayer ? s_frontLayer->controlAction(a) : FrontLayer::Claim::NotMine;
        if (claim != FrontLayer::Claim::NotMine) continue;  // the layer said what it did with it
        const bool handled = s_controlHandler && s_controlHandler(a);
        if (!handled) Log::info("no active control named \"" + a.name + "\" on screen");
    }
}

// The front layer and control handler stay installed.
void Input::reset() {
    s_accel = glm::vec3(0.0f);
    for (size_t i = 0; i < static_cast<size_t>(Key::Count); ++i) s_keys[i] = s_prevKeys[i] = s_onceKeys[i] = false;
    s_pointer = glm::vec2(0.0f);
    s_pointerDown = s_prevPointerDown = s_tapThisFrame = s_pointerTaken = false;
    for (bool& t : s_takenKeys) t = false;
    s_typed.clear();
    s_actions.clear();
}

} // namespace engine
