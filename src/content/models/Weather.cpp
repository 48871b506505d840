/*
 * Turns a weather into scene state: a row of a constant table is copied into the global render
 * settings, the directional light and the main camera. applyWeather also records the choice in a
 * file-wide variable. WeatherLook triggers it when its node is enabled, and HeadlightSwitch
 * compares that variable with its own state on every update, so the beams follow without being
 * told.
 */
#include "content/models/Weather.h"
#include "engine/core/Log.h"
#include "engine/render/Components.h"
#include "engine/scene/Node.h"

namespace content::models {

namespace {

// Day: high white sun, pale blue haze far away. Dusk: a low orange sun under a purple sky, warm
// fog closing in. Night: a faint blue moon light, dark fog that swallows the road early, so the
// beams and lamps carry the picture.
const WeatherSetup kSetups[3] = {
    {{0.55f, 0.56f, 0.62f},
     {0.74f, 0.85f, 0.96f}, 140.0f, 480.0f,
     {0.22f, 0.5f, 0.95f}, {0.74f, 0.86f, 0.98f},
     {1.0f, 0.97f, 0.9f}, 1.0f, {50.0f, -30.0f, 0.0f},
     {0.74f, 0.86f, 0.98f, 1.0f}},
    {{0.48f, 0.36f, 0.44f},
     {0.86f, 0.5f, 0.42f}, 100.0f, 400.0f,
     {0.3f, 0.16f, 0.48f}, {1.0f, 0.55f, 0.28f},
     {1.0f, 0.62f, 0.35f}, 0.8f, {12.0f, -55.0f, 0.0f},
     {1.0f, 0.55f, 0.28f, 1.0f}},
    {{0.2f, 0.22f, 0.36f},
     {0.04f, 0.06f, 0.14f}, 60.0f, 300.0f,
     {0.01f, 0.02f, 0.07f}, {0.06f, 0.09f, 0.2f},
     {0.55f, 0.65f, 1.0f}, 0.35f, {60.0f, 30.0f, 0.0f},
     {0.06f, 0.09f, 0.2f, 1.0f}},
};

Weather g_current = Weather::Day;

// Anything outside the three values falls back to row 0, so a cast such as 7 reads Day instead of
// running past the tables. The rows of kSetups and the names must stay in the enum's order.
int indexOf(Weather w) {
    const int i = static_cast<int>(w);
    return i >= 0 && i < 3 ? i : 0;
}

}  // namespace

const WeatherSetup& weatherSetup(Weather w) { return kSetups[indexOf(w)]; }

const char* weatherName(Weather w) {
    static const char* const names[3] = {"Day", "Dusk", "Night"};
    return names[indexOf(w)];
}

void applyWeather(Weather w, engine::Node* lightNode) {
    const int i = indexOf(w);
    if (i != static_cast<int>(w)) engine::Log::error("applyWeather: unknown weather " + std::to_string(static_cast<int>(w)) + "; using Day");
    const WeatherSetup& s = kSetups[i];
    // Stores the corrected index, not w, so currentWeather() can only give one of the three.
    g_current = static_cast<Weather>(i);

    engine::RenderSettings::ambient = s.ambient;
    engine::RenderSettings::fog = true;
    engine::RenderSettings::fogColor = s.fogColor;
    engine::RenderSettings::fogStart = s.fogStart;
    engine::RenderSettings::fogEnd = s.fogEnd;
    engine::RenderSettings::sky = true;
    engine::RenderSettings::skyTop = s.skyTop;
    engine::RenderSettings::skyHorizon = s.skyHorizon;

    engine::Light* light = lightNode ? lightNode->getComponent<engine::Light>() : nullptr;
    if (light) {
        light->color = s.lightColor;
        light->intensity = s.lightIntensity;
        lightNode->setEulerAngles(s.lightEuler);
    } else {
        engine::Log::error(std::string("applyWeather: no directional light to set for ") + weatherName(w));
    }

    if (engine::Camera* cam = engine::Camera::main()) cam->clearColor = s.clearColor;
}

Weather currentWeather() { return g_current; }

void resetWeather() { g_current = Weather::Day; }

void WeatherLook::onEnable() { applyWeather(weather, light.get()); }

engine::Node* weatherNode(engine::Node* parent, Weather w, engine::Node* lightNode) {
    engine::Node* n = engine::Node::create(std::string("Weather_") + weatherName(w), parent);
    // Switched off before the component is added, so onEnable cannot run until weather and light
    // are filled in; otherwise it would apply Day with no light.
    n->setActive(false);
    auto* look = n->addComponent<WeatherLook>();
    look->weather = w;
    look->light = lightNode;
    return n;
}

void HeadlightSwitch::refresh() {
    engine::MeshRenderer* mr = beams.get();
    if (!mr) return;
    const bool lit = g_current == Weather::Night || (fromDusk && g_current == Weather::Dusk);
    if (mr->enabled() != lit) mr->setEnabled(lit);
    // Retints only when the lit weather differs from the last one tinted: from Dusk to Night the
    // alpha goes from 0.6 to 1. The initial -1 matches no weather, so the first lit refresh sets
    // it.
    if (fromDusk && lit && m_tinted != static_cast<int>(g_current)) {
        m_tinted = static_cast<int>(g_current);
        if (auto m = mr->material()) m->setColor("_TintColor", glm::vec4(1, 1, 1, g_current == Weather::Dusk ? DUSK_SHARE : 1.0f));
    }
}

}  // namespace content::models
