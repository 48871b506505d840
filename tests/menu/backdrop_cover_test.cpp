// The menu's pictures cover the whole window on a phone and in wide or tall windows, with or
// without the ad banner's strip: the dusk backdrop of the main menu, the help and the rank
// screens keeps its proportions and is never shown short of an edge (nothing of the showroom
// behind it shows at the sides), and the garage's top bar runs from edge to edge.
#include "menu/MenuFixture.h"
#include "content/menu/MenuArt.h"
#include "engine/platform/Screen.h"
#include "engine/ui/UI.h"
#include "engine/ui/UIDraw.h"
#include <algorithm>

namespace {

class MenuCover : public menutest::MenuFixture {
protected:
    void TearDown() override {
        engine::Screen::setReservedBottom(0);
        engine::Screen::setSize(540, 960);
        MenuFixture::TearDown();
    }
    // The draw command of a screen's node, or none.
    static const engine::UIDrawCommand* drawnOf(const std::vector<engine::UIDrawCommand>& cmds, const char* path) {
        const engine::Node* n = baseLayer()->find(path);
        const auto it = std::find_if(cmds.begin(), cmds.end(), [&](const engine::UIDrawCommand& c) { return c.node == n; });
        return n && it != cmds.end() ? &*it : nullptr;
    }
};

struct Shape {
    int w, h, banner;  // pixels
};

TEST_F(MenuCover, TheBackdropsCoverEveryWindowAndKeepTheirProportions) {
    const Shape shapes[] = {{540, 960, 0}, {1280, 720, 0}, {1920, 1080, 0}, {540, 1300, 0}, {720, 1280, 110}, {2560, 1080, 90}};
    struct Screen {
        const char* open;      // the main menu's button that opens it ("" for the main menu)
        const char* backdrop;  // its backdrop's node
    };
    const Screen screens[] = {{"", "MainMenu/Backdrop"}, {"help", "HelpDlg/Backdrop"}, {"rank", "RankDlg/Backdrop"}};
    const float aspect = content::menu::BACKDROP_WIDTH / content::menu::BACKDROP_HEIGHT;
    for (const Screen& s : screens) {
        resetMenuState();
        loadMenu();
        if (*s.open) click(s.open);
        for (const Shape& sh : shapes) {
            engine::Screen::setSize(sh.w, sh.h);
            engine::Screen::setReservedBottom(sh.banner);
            frames(1);
            std::vector<engine::UIDrawCommand> cmds;
            engine::UIDraw::collect(cmds);
            const engine::UIDrawCommand* c = drawnOf(cmds, s.backdrop);
            const std::string where = std::string(s.backdrop) + " at " + std::to_string(sh.w) + "x" +
                                      std::to_string(sh.h) + " banner " + std::to_string(sh.banner);
            ASSERT_NE(c, nullptr) << where;
            EXPECT_LE(c->pos.x, 0.5f) << where;
            EXPECT_LE(c->pos.y, 0.5f) << where;
            EXPECT_GE(c->pos.x + c->size.x, sh.w - 0.5f) << where;
            EXPECT_GE(c->pos.y + c->size.y, sh.h - sh.banner - 0.5f) << where;
            EXPECT_NEAR(c->size.x / c->size.y, aspect, 0.01f) << where << ": not stretched";
            // Centred, so a phone sees the middle of the picture (its road and its sun).
            EXPECT_NEAR(c->pos.x + c->size.x * 0.5f, sh.w * 0.5f, 0.5f) << where;
        }
        engine::Screen::setReservedBottom(0);
        engine::Screen::setSize(540, 960);
        frames(1);
    }
}

TEST_F(MenuCover, TheGaragesTopBarRunsFromEdgeToEdge) {
    loadMenu();
    click("play");
    ASSERT_TRUE(shown("SelectCarDlg"));
    for (const Shape& sh : {Shape{540, 960, 0}, Shape{1280, 720, 0}, Shape{2560, 1080, 0}}) {
        engine::Screen::setSize(sh.w, sh.h);
        frames(1);
        std::vector<engine::UIDrawCommand> cmds;
        engine::UIDraw::collect(cmds);
        const engine::UIDrawCommand* c = drawnOf(cmds, "SelectCarDlg/TopBar/Shade");
        ASSERT_NE(c, nullptr) << sh.w;
        EXPECT_LE(c->pos.x, 0.5f) << sh.w;
        EXPECT_GE(c->pos.x + c->size.x, sh.w - 0.5f) << sh.w;
        EXPECT_NEAR(c->pos.y, 0.0f, 0.5f) << sh.w << ": at the top";
    }
}

}  // namespace
