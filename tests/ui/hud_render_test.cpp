// The HUD drawn offscreen over a small scene: its labels, the nitro and pause buttons and the
// speed bar are on screen where the layout puts them.
#include "persistence/PersistFixture.h"
#include "render/RenderTestScene.h"
#include "content/ui/HudContent.h"
#include "content/ui/UIBuild.h"
#include "engine/render/Canvas2D.h"
#include "engine/render/Display.h"
#include "engine/render/Fonts.h"
#include "engine/ui/UI.h"
#include "game/screens/GameUI.h"
#include "game/screens/Notifications.h"
#include "game/world/Global.h"

using namespace engine;

namespace {

class HudRender : public PersistFixture {
protected:
    static void SetUpTestSuite() {
        Log::setQuiet(true);
        s_open = Display::open(DisplayOptions{false, 540, 960, "hud render test"});
    }
    static void TearDownTestSuite() { Display::close(); }
    void SetUp() override {
        PersistFixture::SetUp();
        if (!s_open) GTEST_SKIP() << "no offscreen GL context could be created (SDL offscreen driver, EGL, Mesa)";
        Display::setRenderEveryFrame(true);
    }
    void TearDown() override {
        game::NotificationHub::Instance().clear();
        UICamera::resetState();
        Canvas2D::reset();
        RenderSettings::reset();
        game::Global::resetShared();
        PersistFixture::TearDown();
    }
    static inline bool s_open = false;
};

// Pixel (top-left origin) of a node's UI position.
glm::ivec2 pixelOf(const Node* n, glm::vec2 offsetUnits = glm::vec2(0.0f)) {
    const glm::vec2 p = UIRoot::uiToScreen(UIRoot::uiPosition(n) + offsetUnits);
    return glm::ivec2(static_cast<int>(p.x), static_cast<int>(p.y));
}

glm::vec3 colourAt(const rendertest::Image& img, glm::ivec2 p) {
    return img.at(static_cast<float>(p.x), static_cast<float>(img.height - 1 - p.y));  // at() counts from the bottom
}

// Pixels in a box (top-left origin) that pass a test.
template <class F> int countIn(const rendertest::Image& img, glm::ivec2 from, glm::ivec2 to, F test) {
    int n = 0;
    for (int y = std::max(0, from.y); y < std::min(img.height, to.y); ++y)
        for (int x = std::max(0, from.x); x < std::min(img.width, to.x); ++x) {
            const unsigned char* p = &img.rgba[(static_cast<size_t>(y) * img.width + x) * 4];
            n += test(p[0], p[1], p[2]) ? 1 : 0;
        }
    return n;
}

}  // namespace

TEST_F(HudRender, LabelsAndButtonsAreDrawnWhereTheLayoutPutsThem) {
    rendertest::build();
    Node* root = content::ui::buildUIRoot("GameUIRoot", "GameUIRoot");
    Node* hudNode = content::buildHud(root);
    Engine::runFrame(1.0 / 30);  // the HUD starts and the anchors place its parts
    auto* hud = hudNode->getComponent<game::GameUI>();
    hud->selectCar = 0;
    hud->setScore(88888);
    hud->setSpeed(190.0f);  // a full bar
    hud->setLife(3);
    const rendertest::Image img = rendertest::draw();
    ASSERT_EQ(img.width, 540);

    // The nitro button: orange around a pale flame, bottom right.
    Node* nitro = hudNode->find("NitroBtn");
    const glm::ivec2 nitroCentre = pixelOf(nitro);
    EXPECT_GT(nitroCentre.x, 540 * 3 / 4);
    EXPECT_GT(nitroCentre.y, 960 * 4 / 5);
    const glm::vec3 ring = colourAt(img, pixelOf(nitro, {-72, 0}));
    EXPECT_GT(ring.r, 0.8f);
    EXPECT_GT(ring.g, 0.25f);
    EXPECT_LT(ring.g, 0.7f);
    EXPECT_LT(ring.b, 0.3f);

    // The pause button: a white bar on a dark disc, top right.
    Node* pause = hudNode->find("PauseBtn");
    EXPECT_GT(colourAt(img, pixelOf(pause, {-11, 0})).r, 0.85f);
    EXPECT_LT(colourAt(img, pixelOf(pause, {0, 30})).r, 0.35f);

    // The speed bar full: red at its right end, green at its left.
    Node* bar = hudNode->find("SpeedPanel/AccBar");
    const glm::vec3 right = colourAt(img, pixelOf(bar, {140, 0}));
    const glm::vec3 left = colourAt(img, pixelOf(bar, {-140, 0}));
    EXPECT_GT(right.r, 0.7f);
    EXPECT_LT(right.g, 0.5f);
    EXPECT_GT(left.g, 0.6f);
    EXPECT_LT(left.r, 0.5f);

    // Three hearts: red at the third, none at the fourth.
    Node* life = hudNode->find("Life");
    auto redAt = [&](float unitsRight) {
        const glm::vec3 c = colourAt(img, pixelOf(life, {unitsRight, -2}));
        return c.r > 0.7f && c.g < 0.3f;
    };
    EXPECT_TRUE(redAt(24 + 2 * 48));
    EXPECT_FALSE(redAt(24 + 3 * 48));

    if (Fonts::available()) {
        // The score's white glyphs with their dark outline, on the panel at the top left.
        Node* score = hudNode->find("ScorePanel/ScoreTxt");
        const glm::ivec2 s = pixelOf(score);
        const int white = countIn(img, {s.x, s.y - 20}, {s.x + 150, s.y + 20},
                                  [](int r, int g, int b) { return r > 230 && g > 230 && b > 230; });
        const int dark = countIn(img, {s.x, s.y - 20}, {s.x + 150, s.y + 20},
                                 [](int r, int g, int b) { return r < 40 && g < 40 && b < 40; });
        EXPECT_GT(white, 150) << "the score's digits";
        EXPECT_GT(dark, 60) << "their outline";
        // Nothing white where the score does not reach.
        EXPECT_EQ(countIn(img, {s.x + 200, s.y - 10}, {s.x + 210, s.y + 10},
                          [](int r, int g, int b) { return r > 230 && g > 230 && b > 230; }),
                  0);
    }
}
