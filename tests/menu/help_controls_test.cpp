// The help screen lists the controls of what the player has at hand: a keyboard column, a
// controller column, or the touch controls when there is neither.
#include "menu/MenuFixture.h"
#include "engine/input/Devices.h"
#include "engine/render/Canvas2D.h"
#include "engine/render/Fonts.h"
#include "engine/ui/UI.h"
#include "engine/ui/UIDraw.h"
#include "game/screens/HelpDlg.h"

using engine::Devices;
using game::HelpDlg;

namespace {

class HelpControls : public menutest::MenuFixture {
protected:
    void TearDown() override {
        Devices::reset();
        MenuFixture::TearDown();
    }
    static HelpDlg* help() {
        engine::Node* n = baseLayer() ? baseLayer()->find("HelpDlg") : nullptr;
        return n ? n->getComponent<HelpDlg>() : nullptr;
    }
    // The columns shown, left to right, each as "NAME: steer / nitro / pause".
    static std::vector<std::string> columnsShown() {
        engine::Node* table = help()->node()->find(HelpDlg::CONTROLS);
        std::vector<std::pair<float, std::string>> shown;
        for (const char* name : {"Keyboard", "Controller", "Touch"}) {
            engine::Node* c = table->find(name);
            if (!c || !c->activeInHierarchy()) continue;
            std::string rows = c->find("Heading")->getComponent<engine::UILabel>()->text() + ":";
            const char* sep = " ";
            for (size_t i = 0; i < c->childCount(); ++i)
                if (c->child(i)->name() == "Text") {
                    rows += sep + c->child(i)->getComponent<engine::UILabel>()->text();
                    sep = " / ";
                }
            shown.emplace_back(c->localPosition().x, rows);
        }
        std::sort(shown.begin(), shown.end());
        std::vector<std::string> out;
        for (size_t i = 0; i < shown.size(); ++i) {
            // Side by side from the first column's place.
            EXPECT_FLOAT_EQ(shown[i].first, HelpDlg::FIRST_COLUMN_X + HelpDlg::COLUMN_STEP * static_cast<float>(i));
            out.push_back(shown[i].second);
        }
        return out;
    }
};

const std::string kKeyboard = "KEYBOARD: \u2190 \u2192 or A D / Space or \u2191 / Esc";
const std::string kController = "CONTROLLER: Stick or D-pad / A or RT / B or Back";
const std::string kTouch = "TOUCH: Tilt the phone / NITRO button / Back key";

TEST_F(HelpControls, ShowsAColumnForEachDeviceAtHand) {
    struct Case {
        bool keyboard, controller;
        std::vector<std::string> columns;
    };
    const Case cases[] = {{true, false, {kKeyboard}},
                          {true, true, {kKeyboard, kController}},
                          {false, true, {kController}},
                          {false, false, {kTouch}}};
    loadMenu();
    click("help");
    ASSERT_TRUE(shown("HelpDlg"));
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "keyboard " << c.keyboard << ", controller " << c.controller);
        help()->ShowControls(c.keyboard, c.controller);
        EXPECT_EQ(columnsShown(), c.columns);
    }
}

TEST_F(HelpControls, AControllerConnectedShowsItsColumnTheNextTimeTheScreenOpens) {
    ASSERT_TRUE(Devices::keyboardPresent());  // a desktop build
    loadMenu();
    click("help");
    EXPECT_EQ(columnsShown(), std::vector<std::string>{kKeyboard});
    click("backBtn");
    Devices::padAdded();
    click("help");
    EXPECT_EQ(columnsShown(), (std::vector<std::string>{kKeyboard, kController}));
    click("backBtn");
    Devices::padRemoved();
    click("help");
    EXPECT_EQ(columnsShown(), std::vector<std::string>{kKeyboard});
}

// However many columns it shows, the table stands in the middle of the frame: its drawn text,
// from the action names to the end of the longest line of its last column, is as far from the
// left as from the right, and its title "CONTROLS" stays in the middle above it.
bool under(const engine::Node* n, const engine::Node* ancestor) {
    for (; n; n = n->parent())
        if (n == ancestor) return true;
    return false;
}

TEST_F(HelpControls, TheTableStandsInTheMiddleWithItsTitle) {
    if (!engine::Fonts::available()) GTEST_SKIP() << "no fonts: text is not drawn";
    loadMenu();
    click("help");
    ASSERT_TRUE(shown("HelpDlg"));
    engine::Node* table = help()->node()->find(HelpDlg::CONTROLS);
    const float middle = engine::UIRoot::uiToScreen(glm::vec2(0.0f)).x;
    const std::pair<bool, bool> devices[] = {{true, false}, {true, true}, {false, true}, {false, false}};
    for (const auto& [keyboard, controller] : devices) {
        SCOPED_TRACE(::testing::Message() << "keyboard " << keyboard << ", controller " << controller);
        help()->ShowControls(keyboard, controller);
        frames(1);
        std::vector<engine::UIDrawCommand> cmds;
        engine::UIDraw::collect(cmds);
        float left = 1e9f, right = -1e9f, title = 0.0f;
        for (const engine::UIDrawCommand& c : cmds) {
            if (c.kind != engine::UIDrawCommand::Kind::Text || !under(c.node, table)) continue;
            const float w = engine::Canvas2D::measureText(c.text, c.fontPx, c.bold).x;
            if (c.node->name() == "Title") {
                title = c.pos.x + c.size.x * 0.5f;
                continue;
            }
            ASSERT_EQ(c.align, engine::UILabel::Alignment::Left) << c.text;
            left = std::min(left, c.pos.x);
            right = std::max(right, c.pos.x + w);
        }
        ASSERT_LT(left, right);
        EXPECT_NEAR((left + right) * 0.5f, middle, 30.0f) << "from " << left << " to " << right;
        EXPECT_NEAR(title, middle, 0.5f);
    }
}

}  // namespace
