#pragma once
// The pause dialog: its buttons slide in one after another ("Continue", "Menu", "Restart" and
// the sound toggle "SoundBtn"), and the race waits while it is open. It never joins the
// back-key list: the race controller itself pauses on the back key.
#include "engine/scene/Node.h"
#include "engine/scene/Object.h"
#include "game/screens/BasePopupUI.h"
#include <glm/glm.hpp>
#include <optional>
#include <vector>

namespace game {

class PauseDlg : public BasePopupUI {
public:
    static constexpr float SLIDE_FROM = 1000.0f;      // first button's start, left of its place
    static constexpr float SLIDE_FROM_STEP = 500.0f;  // each later one starts further out
    static constexpr float SLIDE_TIME = 0.3f;
    static constexpr float SLIDE_TIME_STEP = 0.1f;    // and takes longer

    std::vector<engine::Ref<engine::Node>> btns;               // in the order they slide in
    std::optional<std::vector<glm::vec3>> originPositions;     // their laid-out world positions

    PauseDlg() { addShowList = false; }

    void Show() override;
    void Hide() override;
    bool IsShow() const;
    void OnClick();

    void awake() override;
};

}  // namespace game
