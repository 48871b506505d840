#pragma once
// Scene data of the road and its population: the traffic, item and speed-pad templates, the
// streamed road with its segments, and the police car.
namespace engine {
class Node;
}

namespace content {

// Registers the templates "Car/Car_Blue" ... "Car/Car_Yellow", "Item/Coin", "Item/Magnet",
// "Item/Hiding", "Item/Life", "Item/Obstacle" and "Item/Speed" (idempotent).
void registerWorldPrefabs();

// A node "GameScene" under parent carrying the GameScene component, with two segments of each of
// the four kinds (flat roads with ground colliders) listed in its scenes.
engine::Node* buildRoad(engine::Node* parent);

// The police car node "PoliceCar" under parent: model, box collider and a looping siren source.
engine::Node* buildPoliceCar(engine::Node* parent);

// The traffic templates in kind order, for Global::npcCarTemplates.
const char* const* npcCarTemplatePaths(int& count);

}  // namespace content
