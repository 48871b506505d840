// The help screen lists the controls of what the player has at hand: a keyboard column, a
// controller column, or the touch controls when there is neither.
#include "menu/MenuFixture.h"
#include "engine/input/Devices.h"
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

}  // namespace
