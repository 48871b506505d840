#pragma once
// The scene data: every scene builder and prefab of the game, registered by name.
#include <nlohmann/json.hpp>
#include <string>

namespace content {

// Registers every scene and prefab builder with the engine (idempotent).
void registerAll();
// The scene a run starts with when --scene is not given.
std::string startupScene();
// Adds the race's result fields to the run summary (null where there is no race).
void fillSummary(nlohmann::ordered_json& summary);

}  // namespace content
