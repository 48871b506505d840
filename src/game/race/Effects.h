#pragma once
// Pooled one-shot effects: taken from the effect pools by type, shown at a position, and put back
// when they are done.
#include <glm/glm.hpp>
#include <vector>

namespace engine {
class Node;
}

namespace game {

class Effects {
public:
    static constexpr int E_COIN = 101;  // the coin effect (pool key P_EFFECT + 1)

    // An idle effect of the type; a coin effect is made from "Effects/E_COIN" when none is idle.
    static engine::Node* GetEffect(int type);
    // Shows an effect of the type at position; the coin effect rises for half a second, then
    // goes back to its pool. args are not read.
    static void Show(int type, const glm::vec3& position, const std::vector<float>& args = {});
    // Hides the effect and puts it into the pool of its type.
    static void Recover(int type, engine::Node* obj);
};

}  // namespace game
