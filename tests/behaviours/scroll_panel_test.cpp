// The drag scroll panel: the content follows the finger, coasts after a flick for a time that
// grows with the square of the release speed (at most 0.6 s), and springs back into the range,
// whose far end follows the number of rows that are switched on.
#include "behaviours/BehaviourFixture.h"
#include "engine/scene/Node.h"
#include "engine/scene/World.h"
#include "engine/ui/UI.h"
#include "game/behaviours/BrascScrollPanel.h"
#include "game/screens/BrascItemContainer.h"
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using engine::Node;
using game::BrascScrollPanel;

namespace {

class ScrollPanel : public behaviourtest::BehaviourFixture {
protected:
    // "UIRoot"/"Camera"/"Anchor"/"DragPanel" (collider 620 x 470 at the centre)/"ItemLayer" with
    // 20 rows laid out by a list layout.
    void build(bool horizontal, bool itemPosDecrease, int activeRows) {
        engine::World::beginBuild();
        Node* root = Node::create("UIRoot");
        root->addComponent<engine::UIRoot>();
        Node* cam = Node::create("Camera", root);
        cam->addComponent<engine::UICamera>();
        Node* anchor = Node::create("Anchor", cam);
        drag = Node::create("DragPanel", anchor);
        drag->addComponent<engine::UICollider>()->setSize(glm::vec3(620.0f, 470.0f, 0.0f));
        content = Node::create("ItemLayer", drag);
        auto* list = content->addComponent<game::BrascItemContainer>();
        list->ItemPrefix = "Item";
        list->sortByName = true;
        list->_ItemSize = horizontal ? glm::vec2(100.0f, 44.0f) : glm::vec2(620.0f, 44.0f);
        list->ItemPositionStyle = horizontal ? game::BrascItemContainer::POSITION_STYLE::HORIZONTAL
                                             : game::BrascItemContainer::POSITION_STYLE::VERTICAL;
        for (int i = 1; i <= 20; ++i) {
            Node* row = Node::create("Item" + std::to_string(i), content);
            row->setActive(i <= activeRows);
        }
        list->Reposition();
        panel = drag->addComponent<BrascScrollPanel>();
        panel->ScrollContent = content;
        panel->ScrollType = horizontal ? BrascScrollPanel::SCROLL_STYLE::HORIZONTAL
                                       : BrascScrollPanel::SCROLL_STYLE::VERTICAL;
        panel->itemPosDecrease = itemPosDecrease;
        panel->activeArea = horizontal ? glm::vec2(500.0f, 440.0f) : glm::vec2(620.0f, 440.0f);  // 5 or 10 rows
        panel->mouseEnabled = true;
        engine::World::endBuild();
        axis = horizontal ? 0 : 1;
        frames(1);
    }

    static glm::vec2 px(glm::vec2 ui) { return engine::UIRoot::uiToScreen(ui); }
    float coord() const { return content->localPosition()[axis]; }

    // Press at the centre, move `units` along the axis, let go 0.1 s after the press. Returns
    // where the content was just before the release.
    float dragBy(float units) {
        glm::vec2 to(0.0f);
        to[axis] = units;
        press(px({0.0f, 0.0f}));
        frames(1);
        moveTo(px(to));
        frames(2);
        const float held = coord();
        release();
        frames(1);
        return held;
    }

    Node* drag = nullptr;
    Node* content = nullptr;
    BrascScrollPanel* panel = nullptr;
    int axis = 1;
};

}  // namespace

TEST_F(ScrollPanel, FlicksCoastAndSpringBackIntoTheRange) {
    struct Case {
        const char* name;
        bool horizontal, itemPosDecrease;
        int activeRows;
        float drag;      // units moved in 0.1 s: the release speed is ten times that
        float coast;     // seconds
        float peak;      // where the coasting ends
        float rest;      // where the content comes to rest
        float springBack;  // seconds
    };
    const Case cases[] = {
        // 1000 units/s: (1000 x 0.01)^2 capped at 0.6 s, 1000 x 3 x 0.6 = 1800 further; the
        // range is 20 - 10 rows of 44 = 0..440.
        {"quick flick up", false, true, 20, 100.0f, 0.6f, 1900.0f, 440.0f, 0.3f},
        {"quick flick down past the start", false, true, 20, -100.0f, 0.6f, -1900.0f, 0.0f, 0.3f},
        // 50 units/s: (0.5)^2 = 0.25 s over 50 x 3 x 0.25 = 37.5 units, inside the range.
        {"slow release", false, true, 20, 5.0f, 0.25f, 42.5f, 42.5f, 0.0f},
        // Five rows fit in the area: the range is a single point.
        {"few rows", false, true, 5, 5.0f, 0.25f, 42.5f, 0.0f, 0.3f},
        // Items going the other way: the range runs from 0 down to -440.
        {"reversed, below the end", false, false, 20, -100.0f, 0.6f, -1900.0f, -440.0f, 0.3f},
        {"reversed, above the start", false, false, 20, 5.0f, 0.25f, 42.5f, 0.0f, 0.3f},
        // Horizontal: 20 - 5 columns of 100 to the left; the spring-back takes 3 x 0.3 s.
        {"horizontal", true, false, 20, -100.0f, 0.6f, -1900.0f, -1500.0f, 0.9f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        build(c.horizontal, c.itemPosDecrease, c.activeRows);
        EXPECT_NEAR(dragBy(c.drag), c.drag, 0.01f) << "the content follows the finger one to one";
        EXPECT_FALSE(panel->mouseDown);
        // The release frame already took the first step of the coasting.
        std::vector<float> trace{coord()};
        for (int f = 0; f < 60; ++f) {
            frames(1);
            trace.push_back(coord());
        }
        const auto far = std::max_element(trace.begin(), trace.end(),
                                          [](float a, float b) { return std::fabs(a) < std::fabs(b); });
        EXPECT_NEAR(*far, c.peak, 0.05f);
        const int peakFrame = static_cast<int>(far - trace.begin()) + 1;  // frames of coasting
        EXPECT_NEAR(peakFrame, c.coast * 30.0f, 1.01f);
        EXPECT_NEAR(trace.back(), c.rest, 0.01f);
        int restFrame = static_cast<int>(trace.size()) - 1;  // the first frame at rest, counted likewise
        while (restFrame > 0 && std::fabs(trace[static_cast<size_t>(restFrame - 1)] - c.rest) < 0.01f) --restFrame;
        EXPECT_NEAR(restFrame + 1, (c.coast + c.springBack) * 30.0f, 2.01f);
        engine::Engine::reset();
    }
}

TEST_F(ScrollPanel, ReleaseWithoutMovementLeavesTheContentWhereItIs) {
    build(false, true, 20);
    dragBy(-100.0f);  // coasting down, below the start of the range
    frames(5);
    const float held = coord();
    ASSERT_LT(held, -200.0f);
    // Press while it coasts and let go where the press began: the coasting stops, and with no
    // release speed there is no spring-back either.
    press(px({0.0f, 0.0f}));
    frames(1);
    EXPECT_TRUE(panel->mouseDown);
    frames(2);
    release();
    frames(30);
    EXPECT_FALSE(panel->mouseDown);
    EXPECT_NEAR(coord(), held, 0.01f);
}

TEST_F(ScrollPanel, PressesOutsideOrBehindThePanelDoNothing) {
    build(false, true, 20);
    // Outside the collider.
    press(px({0.0f, 400.0f}));
    frames(1);
    moveTo(px({0.0f, 500.0f}));
    frames(2);
    release();
    frames(30);
    EXPECT_FALSE(panel->mouseDown);
    EXPECT_FLOAT_EQ(coord(), 0.0f);

    // Behind a dialog of a tree in front.
    Node* front = Node::create("DialogRoot");
    front->addComponent<engine::UIRoot>();
    Node* cam = Node::create("Camera", front);
    cam->addComponent<engine::UICamera>()->depth = 5;
    Node* dialog = Node::create("Dialog", cam);
    dialog->addComponent<engine::UICollider>()->setSize(glm::vec3(720.0f, 1280.0f, 0.0f));
    frames(1);
    dragBy(100.0f);
    frames(30);
    EXPECT_FALSE(panel->mouseDown);
    EXPECT_FLOAT_EQ(coord(), 0.0f);
}

TEST_F(ScrollPanel, TheRangeFollowsTheRowsSwitchedOnAtEachPress) {
    build(false, true, 20);
    dragBy(0.0f);
    EXPECT_FLOAT_EQ(panel->scrollContentEnd.y, 440.0f);
    for (size_t i = 15; i < content->childCount(); ++i) content->child(i)->setActive(false);
    dragBy(0.0f);
    EXPECT_FLOAT_EQ(panel->scrollContentEnd.y, 220.0f) << "15 rows on, 10 visible";
}

TEST_F(ScrollPanel, MissingContentOrLayoutIsLogged) {
    engine::World::beginBuild();
    Node* a = Node::create("NoContent");
    a->addComponent<engine::UICollider>();
    a->addComponent<BrascScrollPanel>()->mouseEnabled = true;
    Node* b = Node::create("NoLayout");
    b->addComponent<engine::UICollider>();
    auto* p = b->addComponent<BrascScrollPanel>();
    p->ScrollContent = Node::create("Plain", b);
    p->mouseEnabled = true;
    engine::World::endBuild();
    press({270.0f, 480.0f});
    frames(3);
    EXPECT_NE(std::find(errors.begin(), errors.end(), "You mast first set the scroll content object!"), errors.end());
    EXPECT_NE(std::find(errors.begin(), errors.end(),
                        "The scroll content object must add the component that implements the interface IItemLayer !"),
              errors.end());
    EXPECT_EQ(p->layer(), nullptr);
    p->setS_Y(std::nanf(""));
    EXPECT_FLOAT_EQ(p->S_Y(), 0.0f) << "a value that is not a number becomes 0";
}

TEST_F(ScrollPanel, AutoScrollMovesTheRowsAndBringsThemRound) {
    build(false, true, 20);
    panel->mouseEnabled = false;
    panel->autoScroll = true;
    panel->scrollSpeed = 4.0f;
    Node* first = content->child(0);
    const float limit = (440.0f + 44.0f) * 0.5f;
    frames(1);
    EXPECT_FLOAT_EQ(first->localPosition().y, 4.0f);
    float lowest = 1e9f;
    for (int f = 0; f < 300; ++f) {
        frames(1);
        for (size_t i = 0; i < content->childCount(); ++i) {
            const float y = content->child(i)->localPosition().y;
            EXPECT_LE(y, limit + 4.0f);
            lowest = std::min(lowest, y);
        }
    }
    EXPECT_LT(first->localPosition().y, 0.0f) << "the first row went round to the bottom";
    EXPECT_GT(lowest, -20.0f * 44.0f) << "the rows stay one list long";
}
