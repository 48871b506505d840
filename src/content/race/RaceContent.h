#pragma once
// Scene data of the race: the player cars, the pickup effects and the race scene "Game".
#include <array>

namespace engine {
class Node;
}

namespace content {

// Resource paths of the four player-car templates, in car order.
inline constexpr std::array<const char*, 4> PLAYER_CAR_PATHS{"Car/MyCar0", "Car/MyCar1", "Car/MyCar2",
                                                             "Car/MyCar3"};
// Names shown for the four cars.
inline constexpr std::array<const char*, 4> PLAYER_CAR_NAMES{"Comet", "Breeze", "Viper", "Thunder"};

engine::Node* buildPlayerCar0(engine::Node* parent);
engine::Node* buildPlayerCar1(engine::Node* parent);
engine::Node* buildPlayerCar2(engine::Node* parent);
engine::Node* buildPlayerCar3(engine::Node* parent);
engine::Node* buildCarEffect(engine::Node* parent);
engine::Node* buildCoinEffect(engine::Node* parent);

// Registers the player cars, "Effects/CarEffect" and "Effects/E_COIN" (idempotent).
void registerRacePrefabs();

// Gives the persistent Global (made now if there is none) the car lists of the scene set-up.
void configureGlobal();

// Builds the race scene "Game" into the scene being loaded.
void buildRaceScene();

}  // namespace content
