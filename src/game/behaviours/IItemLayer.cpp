#include "game/behaviours/IItemLayer.h"
#include "engine/scene/Node.h"
#include "game/screens/BrascItemContainer.h"

namespace game {

std::vector<engine::Node*> IItemLayer::ActiveItems() const {
    std::vector<engine::Node*> out;
    BrascMoveItem* link = MoveItem();
    if (!link) return out;
    // A chain is a list; the step limit only guards against a broken link making a ring.
    int steps = 0;
    for (BrascMoveItem* it = link->First(); it && steps < 100000; it = it->Next, ++steps) {
        engine::Node* n = it->Trans.get();
        if (n && n->activeSelf()) out.push_back(n);
    }
    return out;
}

}  // namespace game
