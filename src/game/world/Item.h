#pragma once
// An item on the road: a coin, a magnet, invincibility or an extra life. Spins every frame and,
// while a magnet is active, flies to the node that claimed it.
#include "engine/math/Bounds.h"
#include "game/world/DeObject.h"
#include "game/world/Global.h"
#include <array>
#include <glm/glm.hpp>

namespace engine {
class BoxCollider;
}

namespace game {

class Item : public DeObject {
public:
    static constexpr float rotate_speed = 3.0f;   // degrees per frame
    static constexpr float moving_speed = 45.0f;  // units per second of the magnet pull

    // World position of each kind's template, recorded by the first item of the kind placed.
    static inline std::array<glm::vec3, Global::ITEM_NAME.size()> InitPositions{};

    Item(int type, const glm::vec3& pos, engine::Node* trans);

    int Type = 0;
    float item_rotate_angle = 0.0f;
    bool _isMoving = false;
    engine::Ref<engine::Node> _moveTarget;
    engine::Ref<engine::BoxCollider> collider;

    bool isMoving() const { return _isMoving; }
    void setIsMoving(bool v) { _isMoving = v; }

    bool HitTest(const engine::Bounds& bounds) const;
    // As DeObject; hiding also returns the node to its pool.
    void SetActive(bool value, bool recursively = false) override;
    void MoveTo(engine::Node* target);
    void Update();
    void RemoveItemCollider();
    void Dispose() override;

    // Makes the item pools (once per race scene).
    static void Init();
    // An item of the kind on a pooled node at pos; none when that pool is empty.
    static Item* CreateInstance(int type, const glm::vec3& pos);
    // Adds a box collider shaped like the kind's template when the node has none.
    static engine::BoxCollider* EnsureCollider(engine::Node* node, int type);

    // Every item wrapper made so far (they are reused once disposed or cleared).
    static size_t WrapperCount();

private:
    Item() : DeObject(nullptr) {}
    void bind(int type, const glm::vec3& pos, engine::Node* trans);
    friend class GameScene;
    bool released_ = true;  // not on the road: free for reuse
};

}  // namespace game
