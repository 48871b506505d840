// Positions and scales in UI units through nested, offset and scaled parents, and an anchor
// placed under such a parent.
#include "ui/UiFixture.h"

using namespace engine;
using uitest::UiFixture;

// These tests build small node trees and compare the positions and scales UIRoot reports with
// values worked out by hand. A node's position is its parent's position plus the parent's scale
// times its own local place, and scales multiply down the tree, starting from the origin and 1 at
// the UI root. Anchored nodes are checked after a frame has run, against a corner of the visible
// area plus the anchor's offset.
TEST_F(UiFixture, PositionsAndScalesAddUpThroughScaledParents) {
    Node* root = Node::create("UIRoot");
    root->addComponent<UIRoot>();
    root->setLocalPosition(glm::vec3(999, 999, 0));  // the root's own place never counts
    root->setLocalScale(glm::vec3(7, 7, 1));
    Node* a = Node::create("A", root);
    a->setLocalPosition(glm::vec3(10, 20, 0));
    a->setLocalScale(glm::vec3(2, 3, 1));
    Node* b = Node::create("B", a);
    b->setLocalPosition(glm::vec3(5, -4, 0));
    b->setLocalScale(glm::vec3(0.5f, 2, 1));
    Node* c = Node::create("C", b);
    c->setLocalPosition(glm::vec3(1, 1, 0));

    // The expected values are small and exact in binary floating point, so they can be compared
    // with plain equality. The null row pins the answer for no node: the origin and scale 1.
    struct Case {
        const Node* node;
        glm::vec2 pos, scale;
    } cases[] = {
        {root, {0, 0}, {1, 1}},
        {a, {10, 20}, {2, 3}},
        {b, {20, 8}, {1, 6}},    // (10, 20) + (2, 3) x (5, -4)
        {c, {21, 14}, {1, 6}},   // (20, 8) + (1, 6) x (1, 1)
        {nullptr, {0, 0}, {1, 1}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.node ? k.node->name() : "none");
        EXPECT_EQ(UIRoot::uiPosition(k.node), k.pos);
        EXPECT_EQ(UIRoot::uiScale(k.node), k.scale);
    }

    // Outside any UI root the top node's place counts, and its scale scales its children.
    Node* top = Node::create("Top");
    top->setLocalPosition(glm::vec3(3, 4, 0));
    top->setLocalScale(glm::vec3(2, 2, 1));
    Node* child = Node::create("Child", top);
    child->setLocalPosition(glm::vec3(1, 1, 0));
    // (3, 4) + (2, 2) x (1, 1) = (5, 6).
    EXPECT_EQ(UIRoot::uiPosition(child), glm::vec2(5, 6));
    EXPECT_EQ(UIRoot::uiScale(child), glm::vec2(2, 2));

    // An anchor under the scaled parents still lands on its corner of the visible area.
    Node* corner = Node::create("Corner", c);
    auto* anchor = corner->addComponent<UIAnchor>();
    anchor->side = UIAnchor::Side::TopRight;
    // The origin is the centre of the visible area and y points up, so negative offsets move
    // inward from the top right.
    anchor->offset = {-40, -30};
    frames(1);
    const glm::vec2 h = UIRoot::visibleHalfSize();
    const glm::vec2 at = UIRoot::uiPosition(corner);
    // C sits at (21, 14) with scale (1, 6), so the local place behind this result involves a
    // division by 6; hence a tolerance instead of equality.
    EXPECT_NEAR(at.x, h.x - 40, 1e-3f);
    EXPECT_NEAR(at.y, h.y - 30, 1e-3f);
}

TEST_F(UiFixture, AnAnchorFollowsWhateverMovesItsCornerAndOnlyThat) {
    Node* root = Node::create("UIRoot");
    root->addComponent<UIRoot>();
    Node* panel = Node::create("Panel", root);
    panel->setLocalPosition(glm::vec3(30, 50, 0));
    Node* corner = Node::create("Corner", panel);
    auto* anchor = corner->addComponent<UIAnchor>();
    anchor->side = UIAnchor::Side::BottomLeft;
    anchor->offset = {20, 10};
    auto expectAt = [&](const char* after, glm::vec2 want) {
        frames(1);
        const glm::vec2 at = UIRoot::uiPosition(corner);
        EXPECT_NEAR(at.x, want.x, 1e-3f) << after;
        EXPECT_NEAR(at.y, want.y, 1e-3f) << after;
    };
    glm::vec2 h = UIRoot::visibleHalfSize();
    expectAt("start", {-h.x + 20, -h.y + 10});
    // Taken once the first frame has settled the node, so a later change of the stamp would mean
    // an idle frame wrote to the transform again.
    const uint64_t stamp = corner->transformStamp();
    frames(3);
    EXPECT_EQ(corner->transformStamp(), stamp) << "nothing moved: the node is not touched again";

    struct Change {
        const char* what;
        std::function<void()> change;
        glm::vec2 offset;
    };
    // The changes build on each other, so their order matters: the panel stays moved and scaled,
    // and the offset (-15, 40) and the top right side carry on until a later row replaces them.
    // The lambdas refer to the locals above and run in the loop below.
    const Change changes[] = {
        {"the parent moved", [&] { panel->setLocalPosition(glm::vec3(-70, 5, 0)); }, {20, 10}},
        {"the parent scaled", [&] { panel->setLocalScale(glm::vec3(2, 0.5f, 1)); }, {20, 10}},
        {"the parent went under another node", [&] { panel->setParent(Node::create("Holder", root)); }, {20, 10}},
        {"the node itself was moved", [&] { corner->setLocalPosition(glm::vec3(300, 300, 0)); }, {20, 10}},
        {"the offset changed", [&] { anchor->offset = {-15, 40}; }, {-15, 40}},
        {"the side changed", [&] { anchor->side = UIAnchor::Side::TopRight; }, {-15, 40}},
        {"the screen changed", [&] { Screen::setSize(1080, 1200); }, {-15, 40}},
        {"the screen turned tall", [&] { Screen::setSize(540, 1600); }, {-15, 40}},
        {"a banner took the bottom", [&] { Screen::setReservedBottom(150); }, {-15, 40}},
        {"the banner went away", [&] { Screen::setReservedBottom(0); }, {-15, 40}},
        {"a banner at the bottom corner", [&] { anchor->side = UIAnchor::Side::BottomLeft; Screen::setReservedBottom(150); }, {-15, 40}},
    };
    for (const Change& c : changes) {
        c.change();
        // Read again after each change, because the screen's size and the reserved strip can alter
        // the visible area.
        h = UIRoot::visibleHalfSize();
        // Only the two sides used in the table are handled; any other would be taken for the
        // bottom left.
        const glm::vec2 corner2 = anchor->side == UIAnchor::Side::TopRight ? glm::vec2(h.x, h.y) : glm::vec2(-h.x, -h.y);
        expectAt(c.what, corner2 + c.offset);
    }
    // The last row leaves 150 reserved, and Screen is no object of this test, so the value is put
    // back.
    Screen::setReservedBottom(0);
}
