#pragma once
// Small enumerations shared by the framework's components.
namespace game {

struct CommonEnum {
    // The direction a list lays its items out in.
    enum class DIR { UP = 0, DOWN = 1, LEFT = 2, RIGHT = 3 };
    // Collider kinds a component may ask its node for.
    enum class ColliderType { Box = 0, Sphere = 1, Capsule = 2, Mesh = 3, Wheel = 4, Terrain = 5 };
};

}  // namespace game
