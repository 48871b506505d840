#pragma once
// The menu scene's main screen. Only its process-wide switch is here so far: the offers by video
// (free gold, revival) are shown only when showFree is not 0, and nothing in the game changes it.
namespace game {

class MainMenu {
public:
    static inline int showFree = 0;
};

}  // namespace game
