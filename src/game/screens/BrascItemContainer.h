#pragma once
// A list layout: lays the children of its node out one below the other (or side by side) at a
// fixed item size, and links them into a chain of BrascMoveItem that screens walk to find their
// rows. Only children whose names contain ItemPrefix take part (all when it is empty); with
// sortByName they are ordered by the number after the prefix ("Item2" before "Item10").
#include "engine/scene/Component.h"
#include "engine/scene/Node.h"
#include "engine/scene/Object.h"
#include "game/behaviours/CommonEnum.h"
#include "game/behaviours/IItemLayer.h"
#include <glm/glm.hpp>
#include <memory>
#include <string>
#include <vector>

namespace game {

class BrascMoveItem {
public:
    int Id = 0;
    engine::Ref<engine::Node> Trans;
    BrascMoveItem* Next = nullptr;
    BrascMoveItem* Prev = nullptr;
    float Width = 0.0f;
    float Height = 0.0f;
    glm::vec3 Offset{0.0f};
    CommonEnum::DIR dir = CommonEnum::DIR::DOWN;
    int Count = 0;

    // The ends of the chain (cached; followed again when the cached end gained a neighbour).
    BrascMoveItem* First();
    BrascMoveItem* Last();

private:
    BrascMoveItem* _first = nullptr;
    BrascMoveItem* _last = nullptr;
};

// Orders nodes by the decimal number that follows the first prefixLen characters of their
// names (0 when there is none).
class NameComparer {
public:
    explicit NameComparer(const std::string& prefix) : prefixLen(static_cast<int>(prefix.size())) {}
    int prefixLen;
    int Compare(const engine::Node* x, const engine::Node* y) const;
    long long numberOf(const engine::Node* n) const;
};

class BrascItemContainer : public engine::Component, public IItemLayer {
public:
    enum class POSITION_STYLE { HORIZONTAL = 0, VERTICAL = 1 };

    std::string ItemPrefix;
    bool sortByName = false;
    glm::vec2 _ItemSize{0.0f};
    glm::vec3 ItemRelativeOffset{0.0f};
    POSITION_STYLE ItemPositionStyle = POSITION_STYLE::VERTICAL;
    bool RepositionNow = false;

    glm::vec2 ItemSize() const override { return _ItemSize; }
    void setItemSize(const glm::vec2& size) override;
    // The last item of the chain (none before the first layout or with no children).
    BrascMoveItem* MoveItem() const override { return _MoveItem; }

    void Reposition() override;

    void start() override { RepositionNow = true; }
    void update() override {
        if (RepositionNow) Reposition();
    }

private:
    BrascMoveItem* _MoveItem = nullptr;
    std::vector<std::unique_ptr<BrascMoveItem>> m_items;  // owns the chain
};

}  // namespace game
