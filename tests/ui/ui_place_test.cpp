// Positions and scales in UI units through nested, offset and scaled parents, and an anchor
// placed under such a parent.
#include "ui/UiFixture.h"

using namespace engine;
using uitest::UiFixture;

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
    EXPECT_EQ(UIRoot::uiPosition(child), glm::vec2(5, 6));
    EXPECT_EQ(UIRoot::uiScale(child), glm::vec2(2, 2));

    // An anchor under the scaled parents still lands on its corner of the visible area.
    Node* corner = Node::create("Corner", c);
    auto* anchor = corner->addComponent<UIAnchor>();
    anchor->side = UIAnchor::Side::TopRight;
    anchor->offset = {-40, -30};
    frames(1);
    const glm::vec2 h = UIRoot::visibleHalfSize();
    const glm::vec2 at = UIRoot::uiPosition(corner);
    EXPECT_NEAR(at.x, h.x - 40, 1e-3f);
    EXPECT_NEAR(at.y, h.y - 30, 1e-3f);
}
