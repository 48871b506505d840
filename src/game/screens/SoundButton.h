#pragma once
// The sound on/off toggle of the main menu and the pause dialog: two buttons, "SoundOn" shown
// while sound is on and "SoundOff" while it is off. Setting it saves the switch and tells the
// scene's sound player (SOUND_OFF).
#include "engine/scene/Component.h"
#include "engine/scene/Node.h"
#include "engine/scene/Object.h"
#include <vector>

namespace game {

class SoundButton : public engine::Component {
public:
    // Entry 0: the button shown while sound is on ("SoundOn"); entry 1: while off ("SoundOff").
    std::vector<engine::Ref<engine::Node>> btns;

    SoundButton() { btns.reserve(3); }

    void setSoundOff(bool value);
    void OnClick();

    void awake() override { setEnabled(true); }
    // The first frame after waking shows the saved switch, then the component rests.
    void update() override;
};

}  // namespace game
