/*
 * Builds a linked chain from the matching children of a node and places them at even steps.
 * Reposition does the whole job: it collects the children, optionally sorts them through
 * NameComparer, rebuilds the items and then walks the chain from First to set positions. The
 * container owns the items, while the chain's links are plain pointers into that storage.
 */
#include "game/screens/BrascItemContainer.h"
#include <algorithm>
#include <cctype>

namespace game {

BrascMoveItem* BrascMoveItem::First() {
    // The cached end holds only while nothing precedes it; otherwise the walk starts again from
    // this item.
    if (_first && !_first->Prev) return _first;
    BrascMoveItem* cur = this;
    while (cur->Prev) cur = cur->Prev;
    _first = cur;
    return cur;
}

BrascMoveItem* BrascMoveItem::Last() {
    if (_last && !_last->Next) return _last;
    BrascMoveItem* cur = this;
    while (cur->Next) cur = cur->Next;
    _last = cur;
    return cur;
}

// Skips the prefix by length without comparing its text. With the prefix "Item", "Item10" gives
// 10, while "Item" and "Item2b" both give 0.
long long NameComparer::numberOf(const engine::Node* n) const {
    if (!n) return 0;
    const std::string& name = n->name();
    if (prefixLen >= static_cast<int>(name.size())) return 0;
    const std::string rest = name.substr(static_cast<size_t>(prefixLen));
    // The whole rest must be a decimal number (an optional sign, then digits).
    size_t i = 0;
    if (i < rest.size() && (rest[i] == '-' || rest[i] == '+')) ++i;
    if (i >= rest.size()) return 0;
    for (size_t k = i; k < rest.size(); ++k)
        if (!std::isdigit(static_cast<unsigned char>(rest[k]))) return 0;
    try {
        return std::stoll(rest);
    } catch (...) {
        // A number too large for long long makes stoll throw, and the name then sorts as 0.
        return 0;
    }
}

int NameComparer::Compare(const engine::Node* x, const engine::Node* y) const {
    const long long a = numberOf(x), b = numberOf(y);
    return a < b ? -1 : (a > b ? 1 : 0);
}

void BrascItemContainer::setItemSize(const glm::vec2& size) {
    if (size == _ItemSize) return;
    _ItemSize = size;
    Reposition();
}

void BrascItemContainer::Reposition() {
    RepositionNow = false;
    engine::Node* n = node();
    if (!n) return;
    n->setLocalPosition(glm::vec3(0.0f));
    n->setLocalScale(glm::vec3(1.0f));
    n->setLocalRotation(glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    if (n->childCount() == 0) return;  // the chain stays as it was

    // Cleared before the old items are destroyed below, and left null when no child matches the
    // prefix.
    _MoveItem = nullptr;
    std::vector<engine::Node*> nodes;
    for (size_t i = 0; i < n->childCount(); ++i) {
        engine::Node* c = n->child(i);
        if (ItemPrefix.empty() || c->name().find(ItemPrefix) != std::string::npos) nodes.push_back(c);
    }
    if (sortByName && nodes.size() > 1) {
        const NameComparer cmp(ItemPrefix);
        // The stable sort keeps nodes with equal numbers, such as those without one, in child
        // order.
        std::stable_sort(nodes.begin(), nodes.end(),
                         [&cmp](const engine::Node* a, const engine::Node* b) { return cmp.Compare(a, b) < 0; });
    }

    // This destroys the previous items, so a BrascMoveItem pointer taken before a layout must not
    // be used after it.
    m_items.clear();
    const CommonEnum::DIR dir =
        ItemPositionStyle == POSITION_STYLE::VERTICAL ? CommonEnum::DIR::DOWN : CommonEnum::DIR::RIGHT;
    BrascMoveItem* prev = nullptr;
    for (size_t k = 0; k < nodes.size(); ++k) {
        auto item = std::make_unique<BrascMoveItem>();
        item->Trans = nodes[k];
        item->Id = static_cast<int>(k);
        item->Width = _ItemSize.x;
        item->Height = _ItemSize.y;
        item->Offset = ItemRelativeOffset;
        item->dir = dir;
        item->Prev = prev;
        if (prev) prev->Next = item.get();
        prev = item.get();
        // Moves along with each new item and so ends on the last one.
        _MoveItem = item.get();
        m_items.push_back(std::move(item));
    }

    // Lay the chain out from its first item.
    const int count = static_cast<int>(m_items.size());
    int k = 0;
    for (BrascMoveItem* it = _MoveItem ? _MoveItem->First() : nullptr; it; it = it->Next, ++k) {
        const float f = static_cast<float>(k);
        glm::vec3 p = it->Offset;
        switch (it->dir) {
            // With Height 100 and a zero Offset, the items land at y = 0, -100 and -200.
            case CommonEnum::DIR::DOWN: p += glm::vec3(0.0f, -it->Height * f, 0.0f); break;
            case CommonEnum::DIR::UP: p += glm::vec3(0.0f, it->Height * f, 0.0f); break;
            case CommonEnum::DIR::LEFT: p += glm::vec3(-it->Width * f, 0.0f, 0.0f); break;
            case CommonEnum::DIR::RIGHT: p += glm::vec3(it->Width * f, 0.0f, 0.0f); break;
        }
        it->Count = count;
        if (engine::Node* t = it->Trans.get()) t->setLocalPosition(p);
    }
}

}  // namespace game
