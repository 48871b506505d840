// A race drawn offscreen: the HUD is on screen over the road.
#include "render/DrawnRaceFixture.h"
#include "engine/render/Canvas2D.h"
#include "engine/render/Display.h"
#include "engine/render/Fonts.h"
#include "engine/ui/UI.h"

namespace {

class HudRaceRender : public rendertest::DrawnRaceFixture {};

glm::vec3 colourAtUi(const rendertest::Image& img, const engine::Node* n, glm::vec2 offset) {
    const glm::vec2 p = engine::UIRoot::uiToScreen(engine::UIRoot::uiPosition(n) + offset);
    return img.at(p.x, static_cast<float>(img.height) - 1.0f - p.y);
}

}  // namespace

TEST_F(HudRaceRender, TheRaceShowsItsHud) {
    loadRace();
    startRacing();
    frames(60);
    const rendertest::Image img = rendertest::draw();
    ASSERT_EQ(img.width, 540);
    engine::Node* hud = ui()->node();
    // The nitro button's orange ring at the bottom right, over the road.
    const glm::vec3 ring = colourAtUi(img, hud->find("NitroBtn"), {-72, 0});
    EXPECT_GT(ring.r, 0.8f);
    EXPECT_LT(ring.b, 0.3f);
    // The pause button's white bar at the top right.
    EXPECT_GT(colourAtUi(img, hud->find("PauseBtn"), {-11, 0}).g, 0.85f);
    // The first heart of the lives bar.
    const glm::vec3 heart = colourAtUi(img, hud->find("Life"), {24, -2});
    EXPECT_GT(heart.r, 0.7f);
    EXPECT_LT(heart.g, 0.3f);
    if (engine::Fonts::available()) {
        // The time's white digits on their panel at the top right.
        const engine::Node* time = hud->find("TimePanel/TimeTxt");
        const glm::vec2 p = engine::UIRoot::uiToScreen(engine::UIRoot::uiPosition(time));
        int white = 0;
        for (int y = static_cast<int>(p.y) - 15; y < static_cast<int>(p.y) + 15; ++y)
            for (int x = static_cast<int>(p.x) - 160; x < static_cast<int>(p.x); ++x) {
                const unsigned char* px = &img.rgba[(static_cast<size_t>(y) * img.width + x) * 4];
                white += px[0] > 230 && px[1] > 230 && px[2] > 230;
            }
        EXPECT_GT(white, 150);
    }
    // NITRO_RACE_PNG=file writes the frame, to look at.
    if (const char* out = std::getenv("NITRO_RACE_PNG")) engine::Display::writePng(out, img.width, img.height, img.rgba);
}
