#pragma once
// One road segment: knows its kind, its length along the road and its starting position. The race
// scene holds two segments of each of the four kinds; GameScene lays them one after another.
#include "engine/scene/Component.h"
#include "game/world/Global.h"
#include <array>
#include <glm/glm.hpp>

namespace game {

class SceneObject : public engine::Component {
public:
    // Starting world position of each segment kind.
    static inline std::array<glm::vec3, Global::MAX_SCENE_NUM> InitPositions{};

    int idx = 0;          // segment kind 0..3, set in the scene; pool key P_SCENE + idx
    float _width = 0.0f;  // length along the road, measured on first use

    void awake() override;

    // Hides the segment, puts it into its pool and records its position as its kind's start.
    void Init();
    // Moves the segment to its kind's starting position.
    void Reset();
    // Hides the segment and puts it back into its pool (once).
    void Dispose();
    // Length along the road: the z size of its own mesh, or the sum over its "Road"/"Object" meshes.
    float Width();

    int poolKey() const { return Global::P_SCENE + idx; }
};

}  // namespace game
