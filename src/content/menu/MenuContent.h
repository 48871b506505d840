#pragma once
// Scene data of the menu: the showroom with the four cars on a turntable, the main menu, help,
// rank and car-selection screens on the base layer, and the loading screen and small dialogs on
// the popup layer. The same scene is registered as "MainMenu" (the start-up scene) and "Menu"
// (where a race returns to).
#include <array>

namespace engine {
class Node;
}

namespace content {

inline constexpr const char* MENU_SCENE_NAMES[] = {"MainMenu", "Menu"};

// The car models under "ShowCars", one child per car in car order.
inline constexpr std::array<const char*, 4> SHOWCASE_CAR_NAMES{"Car0", "Car1", "Car2", "Car3"};

// Builds the menu scene into the scene being loaded.
void buildMenuScreens();

// Registers "MainMenu" and "Menu" (idempotent).
void registerMenuScenes();

}  // namespace content
