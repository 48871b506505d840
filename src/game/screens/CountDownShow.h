#pragma once
// The countdown before a race: a hint slides in and waits for a tap anywhere on the screen, then
// slides out, and the digits fall in one after another, each with the start sound (the last
// one rings higher), and fade.
// After the last digit it posts START_GAME (or, after a revival video, lets the race controller
// bring the car back in). A pause holds it where it is; the back key ends it at once.
#include "engine/scene/Node.h"
#include "engine/scene/Object.h"
#include "game/screens/BasePopupUI.h"
#include <glm/glm.hpp>
#include <vector>

namespace engine {
class AudioSource;
}

namespace game {

class CountDownShow : public BasePopupUI {
public:
    static inline const glm::vec3 HINT_START{1000.0f, 0.0f, 0.0f};  // slides in from the right
    static inline const glm::vec3 HINT_GONE{-2000.0f, 0.0f, 0.0f};  // and out to the left
    static inline const glm::vec3 DIGIT_START{0.0f, 1000.0f, 0.0f}; // digits fall from above
    static constexpr float HINT_IN_TIME = 0.4f;
    static constexpr float HINT_OUT_TIME = 0.3f;
    static constexpr float DIGIT_FALL_TIME = 0.6f;
    static constexpr float DIGIT_FADE_TIME = 0.3f;

    std::vector<engine::Ref<engine::Node>> nums;  // the digits in the order they are shown
    engine::Ref<engine::Node> hint;               // the child "Hint", found on each Show
    bool isTouchToGo = false;                     // the player has tapped
    bool startCountDown = false;                  // the next digit is due
    int idxNum = 0;                               // the digit being shown or due
    // Rings over the last digit's beep (its own source, set in the layout; optional), so the
    // last digit sounds higher; silent while the sound is switched off.
    engine::Ref<engine::AudioSource> lastBeep;

    void Show() override;
    void Hide() override;
    // Puts the countdown away without starting anything: the race it was for has been left.
    void Stop();
    void StartCountDown();
    void ShowNum();

    void update() override;

private:
    // Stops the hint's and the digits' tweens and puts the digits away, so that nothing of an
    // earlier run of the countdown goes on behind a new one.
    void stopAnimations();
};

}  // namespace game
