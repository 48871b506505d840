/*
 * Paints the emblem in code and builds the splash scene around it. registerSplashScene hands the
 * builder to the scene manager under the splash's name; when the builder runs, it creates the
 * app-wide service nodes first, then a UI tree whose "Splash" node carries the loader and the
 * script, with the backdrop, emblem and title as its children.
 */
#include "content/splash/SplashContent.h"
#include "content/ads/AdContent.h"
#include "content/ui/UIBuild.h"
#include "engine/core/Time.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"
#include "engine/ui/UIPainter.h"
#include "game/services/AsyncLoader.h"
#include "game/services/InitZelmi.h"
#include "game/services/SplashScript.h"
#include "game/world/Global.h"
#include <vector>

namespace content {

namespace {

const glm::vec4 BACKDROP{0.04f, 0.05f, 0.09f, 1.0f};
const glm::vec4 BADGE_EDGE{0.98f, 0.62f, 0.1f, 1.0f};
const glm::vec4 BADGE{0.08f, 0.12f, 0.24f, 1.0f};
const glm::vec4 SKY{0.14f, 0.24f, 0.46f, 1.0f};
const glm::vec4 ROAD{0.3f, 0.3f, 0.34f, 1.0f};
const glm::vec4 LANE{0.96f, 0.96f, 0.9f, 1.0f};
const glm::vec4 BOLT{1.0f, 0.82f, 0.15f, 1.0f};
const glm::vec4 BOLT_CORE{1.0f, 0.97f, 0.75f, 1.0f};
const glm::vec4 TITLE{1.0f, 1.0f, 1.0f, 1.0f};
const glm::vec4 TITLE_OUTLINE{0.95f, 0.45f, 0.05f, 0.95f};

}  // namespace

engine::TexturePtr paintPublisherLogo() {
    constexpr float S = 420.0f;
    // The painter draws into this image with y running down, and later shapes cover earlier ones,
    // so the order is rim, face, sky, road, bolt.
    auto img = engine::makeUIImage(static_cast<int>(S), static_cast<int>(S));
    engine::UIPainter p(*img);
    // The badge: an orange rim round a night-blue face.
    p.fillRoundedRect(0, 0, S, S, 80, BADGE_EDGE);
    p.fillRoundedRect(14, 14, S - 14, S - 14, 68, BADGE);
    p.fillRoundedRect(34, 34, S - 34, 250, 48, SKY);
    // The road, narrowing to the horizon, with its two lane lines.
    const float horizon = 170.0f, bottom = S - 34.0f;
    // 40 pixels wide at the horizon (y 170) and 332 at the bottom (y 386).
    p.fillPolygon({{190, horizon}, {230, horizon}, {S - 44, bottom}, {44, bottom}}, ROAD);
    for (float side : {-1.0f, 1.0f}) {
        for (int k = 0; k < 4; ++k) {
            // Four dashes with gaps of 0.1 between them: 0.12 to 0.24, then on to 0.78 to 0.90, so
            // the last stops short of the road's end.
            const float t0 = 0.12f + 0.22f * static_cast<float>(k), t1 = t0 + 0.12f;
            auto at = [&](float t) {
                const float y = horizon + (bottom - horizon) * t;
                // The road's half width at t, 20 at the horizon and 166 at the bottom, matching
                // the polygon above. A third of it puts the lines about 7 and 55 pixels from the
                // centre, so they converge with the road.
                const float half = 20.0f + (S / 2 - 44.0f - 20.0f) * t;
                return glm::vec2(S / 2 + side * half / 3.0f, y);
            };
            p.line(at(t0), at(t1), 3.0f + 7.0f * t0, LANE);
        }
    }
    // The nitro bolt across the sky and the road.
    const std::vector<glm::vec2> bolt{{248, 40}, {150, 210}, {205, 210}, {160, 330}, {285, 170}, {228, 170}, {268, 40}};
    p.fillPolygon(bolt, BOLT);
    const std::vector<glm::vec2> core{{250, 62}, {172, 198}, {219, 198}, {186, 292}, {262, 182}, {214, 182}, {256, 62}};
    p.fillPolygon(core, BOLT_CORE);
    // Comes last so that the shading covers every layer.
    p.shadeVertical(1.08f, 0.86f);
    return img;
}

void buildSplashScene() {
    engine::Time::setTargetFrameRate(game::Global::FRAME_RATE);

    // The app-wide services: the first scene of a run brings them, later scenes reuse them.
    engine::Node::create("Global")->addComponent<game::Global>();
    engine::Node::create("InitZelmi")->addComponent<game::InitZelmi>();
    buildAdBridge();

    engine::Node* root = ui::buildUIRoot("SplashUIRoot", "SplashUIRoot", SPLASH_CAMERA_DEPTH);
    ui::UINode splash = ui::UINode(ui::anchorOf(root)).child("Splash");
    splash.node()->addComponent<game::AsyncLoader>();
    auto* script = splash.node()->addComponent<game::SplashScript>();
    script->EntrySceneName = SPLASH_ENTRY_SCENE;

    // A backdrop over the whole screen that also keeps touches from the menu behind it.
    splash.child("Backdrop").box(4000.0f, 4000.0f, BACKDROP, 0.0f, 0).collider(4000.0f, 4000.0f);
    splash.child("Logo").at(0.0f, 110.0f).image(paintPublisherLogo(), 5);
    ui::UINode label = splash.child("Label");
    label.at(0.0f, -200.0f).label("NITRO LANES", 84.0f, TITLE).outline(TITLE_OUTLINE, 4.0f);
    // A child of the label, so its offset counts from the title. The dots are written as UTF-8
    // bytes; the space after each ends the hex escape, which would otherwise swallow a following
    // letter such as b.
    label.child("Tagline").at(0.0f, -80.0f).label("tilt  \xC2\xB7  boost  \xC2\xB7  dodge", 36.0f,
                                                   glm::vec4(0.75f, 0.82f, 0.95f, 1.0f));
}

void registerSplashScene() {
    if (!engine::SceneManager::hasScene(SPLASH_SCENE_NAME))
        engine::SceneManager::registerScene(SPLASH_SCENE_NAME, buildSplashScene);
}

}  // namespace content
