#pragma once
// The menu scene's main screen: "play" (car selection), "help", "rank", "rate" and the sound
// toggle. When it starts it registers the menu's mediator and decides what the player sees: the
// main menu on the first visit of the process, car selection on every return from a race.
#include "game/screens/BaseUI.h"

namespace engine {
class Node;
}

namespace game {

class MainMenu : public BaseUI {
public:
    // The switch for the offers by video (free gold, the revival, the extra-life box before a
    // race): shown when it is not 0, the box only when it is 1. Nothing in the game changes it.
    static inline int showFree = 0;
    // The menu scene has not yet started in this process.
    static inline bool firstEnter = true;

    void Show() override;
    // A free-gold button is shown only while the offers by video are on.
    static void ShowFreeCoin(engine::Node* btn);
    void OnClick();
    // The back key on the main menu asks to leave the game.
    void _OnBackCommand() override;

    void awake() override;
    void start() override;
};

}  // namespace game
