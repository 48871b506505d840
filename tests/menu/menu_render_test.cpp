// The menu drawn offscreen: the main menu's buttons where the layout puts them, and on car
// selection the car on show standing in the open space between its name and its figures.
#include "menu/MenuFixture.h"
#include "render/RenderTestScene.h"
#include "engine/render/Canvas2D.h"
#include "engine/render/Display.h"
#include "engine/ui/UI.h"

namespace {

class MenuRender : public menutest::MenuFixture {
protected:
    static void SetUpTestSuite() {
        engine::Log::setQuiet(true);
        s_open = engine::Display::open(engine::DisplayOptions{false, 540, 960, "menu render test"});
    }
    static void TearDownTestSuite() { engine::Display::close(); }
    void SetUp() override {
        MenuFixture::SetUp();
        if (!s_open) GTEST_SKIP() << "no offscreen GL context could be created (SDL offscreen driver, EGL, Mesa)";
        engine::Display::setRenderEveryFrame(true);
    }
    void TearDown() override {
        engine::Canvas2D::reset();
        engine::RenderSettings::reset();
        MenuFixture::TearDown();
    }
    // Pixels of a UI-unit box that pass a test.
    template <class F> static int count(const rendertest::Image& img, glm::vec2 uiMin, glm::vec2 uiMax, F test) {
        const glm::vec2 a = engine::UIRoot::uiToScreen(glm::vec2(uiMin.x, uiMax.y));
        const glm::vec2 b = engine::UIRoot::uiToScreen(glm::vec2(uiMax.x, uiMin.y));
        int n = 0;
        for (int y = std::max(0, static_cast<int>(a.y)); y < std::min(img.height, static_cast<int>(b.y)); ++y)
            for (int x = std::max(0, static_cast<int>(a.x)); x < std::min(img.width, static_cast<int>(b.x)); ++x) {
                const unsigned char* p = &img.rgba[(static_cast<size_t>(y) * img.width + x) * 4];
                n += test(p[0], p[1], p[2]) ? 1 : 0;
            }
        return n;
    }
    static inline bool s_open = false;
};

bool green(int r, int g, int b) { return g > 140 && r < 100 && b < 120; }
bool red(int r, int g, int b) { return r > 120 && g < 60 && b < 60; }
bool blue(int r, int g, int b) { return b > r + 50 && b > g + 25; }

TEST_F(MenuRender, MainMenuAndTheCarsOnTheTurntable) {
    saved(0, 0b0001);
    loadMenu();
    rendertest::Image menu = rendertest::draw();
    ASSERT_GT(menu.width, 0);
    // The "play" button, 440 x 150 units at (0, 20): mostly its green face.
    const int playArea = count(menu, {-200, -50}, {200, 90}, [](int, int, int) { return true; });
    EXPECT_GT(count(menu, {-200, -50}, {200, 90}, green), playArea / 2);

    // Car selection: car 0 (red) on the turntable, in the space above the figures panel.
    click("play", 20);
    rendertest::Image cars = rendertest::draw();
    const glm::vec2 showMin{-240, -60}, showMax{240, 330};
    EXPECT_GT(count(cars, showMin, showMax, red), 3000);
    EXPECT_EQ(count(menu, showMin, showMax, red), 0);  // nothing of it behind the main menu

    click("RightBtn", 10);  // car 1 is blue
    rendertest::Image next = rendertest::draw();
    EXPECT_GT(count(next, showMin, showMax, blue), 3000);
    EXPECT_LT(count(next, showMin, showMax, red), 300);
}

// The rank column shows 19 of its 20 rows and scrolls; rows beyond its edges are cut there:
// nothing of a row is drawn over the title and the header when the column is dragged up, nor
// under the column above the back button, and the button stands clear inside the frame.
TEST_F(MenuRender, TheRankColumnCutsItsRowsAtItsEdges) {
    for (int i = 0; i < 20; ++i) game::LocalDB::addScore("WWWWWWWWWWWWWWWW", 999999999 - i);
    loadMenu();
    click("rank");
    ASSERT_TRUE(shown("RankDlg"));
    engine::Node* screen = baseLayer()->find("RankDlg");
    auto rectOf = [&](const char* name) {
        engine::Node* n = screen->find(name);
        const auto* s = n ? n->getComponent<engine::UISprite>() : nullptr;
        return s ? s->uiRect() : engine::UIRect{};
    };
    const engine::UIRect frame = rectOf("Frame/Face"), back = rectOf("backBtn");
    ASSERT_GT(frame.size().y, 0.0f);
    ASSERT_GT(back.size().y, 0.0f);
    const float columnTop = 420.0f, columnBottom = columnTop - 19 * 44.0f;
    EXPECT_GE(back.min.y - frame.min.y, 20.0f) << "the back button keeps off the frame's bottom edge";
    EXPECT_GE(columnBottom - back.max.y, 20.0f) << "and off the last row shown";

    auto bright = [](int r, int g, int b) { return r + g + b > 450; };  // row text, white or gold
    const glm::vec2 headMin{-330, columnTop + 2}, headMax{330, 600};
    const glm::vec2 gapMin{-320, back.max.y + 4}, gapMax{320, columnBottom - 4};
    rendertest::Image rest = rendertest::draw();
    EXPECT_GT(count(rest, headMin, headMax, bright), 200) << "the title and the header are drawn";
    EXPECT_EQ(count(rest, gapMin, gapMax, bright), 0) << "row 20 waits below the column's edge";

    // Held a third of the screen higher: rows 2 to 9 would lie over the header.
    act("down 0.5 0.6");
    act("move 0.5 0.45");
    act("move 0.5 0.3");
    frames(2);
    ASSERT_GT(screen->find("DragPanel/ItemLayer")->localPosition().y, 300.0f);
    rendertest::Image dragged = rendertest::draw();
    int changed = 0;
    const glm::vec2 a = engine::UIRoot::uiToScreen(glm::vec2(headMin.x, headMax.y));
    const glm::vec2 b = engine::UIRoot::uiToScreen(glm::vec2(headMax.x, headMin.y));
    for (int y = static_cast<int>(a.y); y < static_cast<int>(b.y); ++y)
        for (int x = static_cast<int>(a.x); x < static_cast<int>(b.x); ++x)
            for (int c = 0; c < 3; ++c) {
                const size_t i = (static_cast<size_t>(y) * rest.width + x) * 4 + c;
                changed += rest.rgba[i] != dragged.rgba[i] ? 1 : 0;
            }
    EXPECT_EQ(changed, 0) << "the title and the header look the same with the column dragged up";
    const float row20 = engine::UIRoot::uiPosition(screen->find("DragPanel/ItemLayer/Item20")).y;
    ASSERT_LT(row20, columnTop - 44.0f);
    EXPECT_GT(count(dragged, {-320, row20 - 16}, {320, row20 + 16}, bright), 100) << "row 20 has come up into the column";
}

}  // namespace
