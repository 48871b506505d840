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

}  // namespace
