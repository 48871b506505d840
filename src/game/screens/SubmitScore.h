#pragma once
// The name panel of the game-over dialog: the race's score and the name to put into the rank
// list, which starts as the last name submitted ("playName"), or the placeholder "ENTER NAME".
#include "game/screens/HighScore.h"
#include <string>

namespace engine {
class UIInput;
}

namespace game {

class SubmitScore : public HighScore {
public:
    static constexpr const char* PLACEHOLDER = "ENTER NAME";
    static constexpr const char* PLAY_NAME = "playName";  // settings key of the last name submitted

    using HighScore::HighScore;

    void setActive(bool value) override;
    // The text of the name input.
    std::string name() const;
    void ClearEnterField();

    engine::UIInput* input() const;
};

}  // namespace game
