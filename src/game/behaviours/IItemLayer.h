#pragma once
// What a scroll panel needs of the list it scrolls: the list-layout component on the scrolled
// node implements this (the rank screen's BrascItemContainer does).
#include <glm/glm.hpp>
#include <vector>

namespace engine {
class Node;
}

namespace game {

class BrascMoveItem;

class IItemLayer {
public:
    virtual ~IItemLayer() = default;

    // The nodes of the items that are switched on, walking the item chain from its first item.
    // By default read from MoveItem(); a layout with its own idea of "active" may override it.
    virtual std::vector<engine::Node*> ActiveItems() const;
    // Width and height of one item, in the list's units.
    virtual glm::vec2 ItemSize() const = 0;
    virtual void setItemSize(const glm::vec2& size) = 0;
    // The layout's chain of items (any link of it; none before the first layout).
    virtual BrascMoveItem* MoveItem() const = 0;
    // Lays the items out again.
    virtual void Reposition() = 0;
};

}  // namespace game
