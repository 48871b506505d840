// The race after dark, drawn offscreen: the player's headlights light the road ahead, every car
// shows lit tail lamps, and the HUD panels stay legible on the darkest frame.
#include "render/DrawnRaceFixture.h"
#include "content/models/Weather.h"
#include "engine/render/Canvas2D.h"
#include "engine/render/Display.h"
#include "engine/scene/Node.h"
#include "engine/ui/UI.h"
#include "engine/ui/UIRoot.h"
#include <algorithm>
#include <string>
#include <vector>

namespace {

using content::models::Weather;
using game::Game;
using game::Global;

class NightLook : public rendertest::DrawnRaceFixture {
protected:
    // Switches the race scene's weather as the race controller does: one weather node enabled.
    void setWeather(Weather w) {
        enableWeather(w);
        frames(1);  // the lamps' switches follow the weather in their update
    }
    // A running race with an empty road.
    void startRace(Weather w) {
        game::PoliceCar::_lastDeactiveTime = 1e9f;
        loadRace();
        setWeather(w);
        startRacing();
        clearRoad();
        frames(2);
    }
    static float luminance(const glm::vec3& c) {
        auto lin = [](float v) { return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f); };
        return 0.2126f * lin(c.r) + 0.7152f * lin(c.g) + 0.0722f * lin(c.b);
    }
    static float contrast(const glm::vec3& a, const glm::vec3& b) {
        const float la = luminance(a), lb = luminance(b);
        return (std::max(la, lb) + 0.05f) / (std::min(la, lb) + 0.05f);
    }
    static glm::vec3 atWorld(const rendertest::Image& img, const glm::vec3& w) {
        return img.atWorld(*engine::Camera::main(), w);
    }
    // The centre of a car's tail lamp on one side, from the red vertices of its lamp mesh.
    static glm::vec3 tailLamp(engine::Node* carNode, float side) {
        engine::Node* lamps = carNode->find("Lamps");
        if (!lamps) return glm::vec3(0.0f);
        const engine::Mesh& m = *lamps->getComponent<engine::MeshRenderer>()->mesh;
        glm::vec3 sum(0.0f);
        int n = 0;
        for (size_t i = 0; i < m.positions.size(); ++i)
            if (m.colors[i].r > 0.9f && m.colors[i].g < 0.2f && m.positions[i].x * side > 0) sum += m.positions[i], ++n;
        return n ? glm::vec3(lamps->localToWorld() * glm::vec4(sum / static_cast<float>(n), 1.0f)) : glm::vec3(0.0f);
    }
};

}  // namespace

// The light on the road ahead of the player: none by day, some at dusk, most at night; beside
// the beam (the next lane, the same distance ahead) the road stays as it was.
TEST_F(NightLook, HeadlightsLightTheRoadAheadAtDuskAndAtNight) {
    startRace(Weather::Night);
    struct Case {
        Weather weather;
        float minGain, maxGain;  // how much brighter (sum of channels) the lit road is than beside it
    };
    const Case cases[] = {{Weather::Day, -0.05f, 0.05f}, {Weather::Dusk, 0.12f, 0.6f}, {Weather::Night, 0.25f, 1.2f}};
    float duskGain = 0.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(content::models::weatherName(c.weather));
        setWeather(c.weather);
        const glm::vec3 p = car()->position();
        const float beside = p.x <= 0.0f ? p.x + 6.5f : p.x - 6.5f;
        const rendertest::Image img = rendertest::draw();
        float gain = 0.0f;
        for (float ahead : {14.0f, 18.0f}) {  // beyond the car's roof as the camera sees it
            const glm::vec3 lit = atWorld(img, glm::vec3(p.x, 0.0f, p.z + ahead));
            const glm::vec3 dark = atWorld(img, glm::vec3(beside, 0.0f, p.z + ahead));
            gain = std::max(gain, (lit.r + lit.g + lit.b) - (dark.r + dark.g + dark.b));
        }
        EXPECT_GE(gain, c.minGain);
        EXPECT_LE(gain, c.maxGain);
        if (c.weather == Weather::Dusk) duskGain = gain;
        if (c.weather == Weather::Night) { EXPECT_GT(gain, duskGain) << "dusk is dimmer than night"; }
    }
}

// Every kind of traffic and the police car, ahead in the player's lane at night: the halo round
// each tail lamp glows red over the dark car body and road.
TEST_F(NightLook, EveryCarShowsLitTailLampsAtNight) {
    startRace(Weather::Night);
    const glm::vec3 p = car()->position();
    struct Car {
        int kind;
        engine::Node* node;
    };
    std::vector<Car> cars;
    for (int kind = 0; kind < 5; ++kind) {
        game::NpcCar* npc = game::NpcCar::CreateInstance(kind);
        ASSERT_NE(npc, nullptr) << kind;
        npc->transform->setPosition(glm::vec3(p.x, npc->transform->position().y, p.z + 1e4f));  // off stage
        cars.push_back({kind, npc->transform.get()});
    }
    engine::Node* police = game()->policeCar.get();
    ASSERT_NE(police, nullptr);
    police->setActive(true);
    cars.push_back({Global::POLICE_CAR_TYPE, police});
    frames(1);
    for (const Car& c : cars) {
        SCOPED_TRACE("kind " + std::to_string(c.kind));
        for (const Car& other : cars) other.node->setPosition(glm::vec3(p.x, other.node->position().y, p.z + 1e4f));
        c.node->setPosition(glm::vec3(p.x, c.node->position().y, p.z + 16.0f));
        const rendertest::Image img = rendertest::draw();
        engine::Node* lights = c.node->find("NightLights");
        ASSERT_NE(lights, nullptr);
        lights->setActive(false);
        const rendertest::Image unlit = rendertest::draw();
        lights->setActive(true);
        for (float side : {-1.0f, 1.0f}) {
            SCOPED_TRACE(side);
            const glm::vec3 lamp = tailLamp(c.node, side);
            ASSERT_NE(lamp, glm::vec3(0.0f));
            const glm::vec3 lampColour = atWorld(img, lamp);
            EXPECT_GT(lampColour.r, 0.6f);
            EXPECT_GT(lampColour.r, lampColour.g * 2.0f);
            // The halo beside the lamp, towards the car's middle and a little above: red light
            // added over whatever paint is there.
            const glm::vec3 at = lamp + glm::vec3(-side * 0.45f, 0.3f, -0.1f);
            const glm::vec3 gain = atWorld(img, at) - atWorld(unlit, at);
            EXPECT_GT(gain.r, 0.08f);
            EXPECT_GT(gain.r, gain.g * 3.0f);
        }
    }
}

// On the darkest of a few night frames: every panel's figures and captions stand out from the
// panel (contrast at least 4.5:1), and each panel's rim from the dark road or sky around it
// (2:1), so the panels keep their shape.
TEST_F(NightLook, HudPanelsStayLegibleOnTheDarkestNightFrame) {
    startRace(Weather::Night);
    engine::Node* hud = ui()->node();
    struct Text {
        const char* path;
        const char* panel;
    };
    const Text texts[] = {{"ScorePanel/ScoreTxt", "ScorePanel"}, {"ScorePanel/ScoreCaption", "ScorePanel"},
                          {"GoldPanel/GoldTxt", "GoldPanel"},    {"TimePanel/TimeTxt", "TimePanel"},
                          {"TimePanel/TimeCaption", "TimePanel"}, {"SpeedPanel/SpeedTxt", "SpeedPanel"}};
    const float scale = engine::UIRoot::scale();
    float worstText = 1e9f, worstRim = 1e9f;
    std::string worstTextName, worstRimName;
    for (int shot = 0; shot < 4; ++shot) {
        frames(20);
        const rendertest::Image img = rendertest::draw();
        for (const Text& t : texts) {
            const engine::Node* label = hud->find(t.path);
            ASSERT_NE(label, nullptr) << t.path;
            const auto* l = label->getComponent<engine::UILabel>();
            // The label's glyphs: the brightest of the pixels round its anchor; the panel: its
            // pixels that are neither text nor rim (their median).
            const glm::vec2 c = engine::UIRoot::uiToScreen(engine::UIRoot::uiPosition(label));
            const float half = l->fontSize * scale * 0.35f;
            std::vector<std::pair<float, glm::vec3>> inside;
            const int x0 = static_cast<int>(c.x - 140 * scale), x1 = static_cast<int>(c.x + 140 * scale);
            for (int y = static_cast<int>(c.y - half); y <= static_cast<int>(c.y + half); ++y)
                for (int x = std::max(x0, 0); x < std::min(x1, img.width); ++x) {
                    const unsigned char* q = &img.rgba[(static_cast<size_t>(y) * img.width + x) * 4];
                    const glm::vec3 col(q[0] / 255.0f, q[1] / 255.0f, q[2] / 255.0f);
                    inside.push_back({luminance(col), col});
                }
            std::sort(inside.begin(), inside.end(), [](auto& a, auto& b) { return a.first < b.first; });
            ASSERT_GT(inside.size(), 100u);
            const glm::vec3 glyph = inside[inside.size() - 1 - inside.size() / 50].second;
            const glm::vec3 ground = inside[inside.size() / 4].second;
            const float k = contrast(glyph, ground);
            if (k < worstText) worstText = k, worstTextName = t.path;
        }
        for (const char* panelName : {"ScorePanel", "GoldPanel", "TimePanel", "SpeedPanel"}) {
            const engine::Node* panel = hud->find(panelName);
            const auto* sprite = panel->getComponent<engine::UISprite>();
            const glm::vec2 c = engine::UIRoot::uiToScreen(engine::UIRoot::uiPosition(panel));
            const float top = c.y - sprite->uiRect().size().y * 0.5f * scale;
            // Across the middle of the top edge: the rim is the brightest pixel within three
            // pixels of it, the road or sky five pixels above it is outside.
            auto pixel = [&](int x, int y) {
                const unsigned char* q = &img.rgba[(static_cast<size_t>(y) * img.width + x) * 4];
                return glm::vec3(q[0] / 255.0f, q[1] / 255.0f, q[2] / 255.0f);
            };
            // Nine places along the edge; where the scene just outside is darkest (the three
            // darkest of them), the rim must stand out from it. Over a lit car or a lamp the
            // panel is not lost anyway.
            const float halfWidth = sprite->uiRect().size().x * 0.5f * scale;
            std::vector<std::pair<float, float>> edge;  // luminance outside, contrast of the rim
            for (int i = 0; i < 9; ++i) {
                const int x = static_cast<int>(c.x - halfWidth * 0.7f + halfWidth * 1.4f * static_cast<float>(i) / 8.0f);
                glm::vec3 rimColour(0.0f);
                for (int y = static_cast<int>(top) - 3; y <= static_cast<int>(top) + 3; ++y)
                    if (luminance(pixel(x, y)) > luminance(rimColour)) rimColour = pixel(x, y);
                const glm::vec3 outside = pixel(x, static_cast<int>(top) - 5);
                edge.push_back({luminance(outside), contrast(rimColour, outside)});
            }
            std::sort(edge.begin(), edge.end());
            const float k = std::min({edge[0].second, edge[1].second, edge[2].second});
            if (k < worstRim) worstRim = k, worstRimName = panelName;
        }
    }
    EXPECT_GE(worstText, 4.5f) << worstTextName;
    EXPECT_GE(worstRim, 2.0f) << worstRimName;
}
