#pragma once
// The help screen of the menu scene: how to play, and "backBtn" back to the main menu. Its
// "Controls" table shows a column for each way of playing at hand: "Keyboard" when there is a
// keyboard, "Controller" when a game controller is connected, "Touch" when there is neither.
#include "game/screens/BaseUI.h"

namespace game {

class HelpDlg : public BaseUI {
public:
    static constexpr const char* CONTROLS = "Controls";
    static constexpr float FIRST_COLUMN_X = -150.0f;  // local x of the first column shown
    static constexpr float COLUMN_STEP = 225.0f;      // and of each further one

    void Show() override;
    void OnClick();
    void _OnBackCommand() override;
    // Shows the columns for these devices, side by side from the first column's place, and
    // moves the table sideways so that it stands in the middle with its title.
    void ShowControls(bool keyboard, bool controller);
};

}  // namespace game
