#pragma once
// The three weather set-ups of a race: a clear bright day, an orange-purple dusk and a dark-blue
// night in which the cars' headlight beams are switched on.
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include <glm/glm.hpp>
#include <string>

namespace engine {
class Node;
class MeshRenderer;
}  // namespace engine

namespace content::models {

enum class Weather { Day = 0, Dusk = 1, Night = 2 };

struct WeatherSetup {
    glm::vec3 ambient;
    glm::vec3 fogColor;
    float fogStart, fogEnd;
    glm::vec3 skyTop, skyHorizon;
    glm::vec3 lightColor;
    float lightIntensity;
    glm::vec3 lightEuler;  // degrees; the light shines along the node's forward axis
    glm::vec4 clearColor;
};

// The values of one set-up.
const WeatherSetup& weatherSetup(Weather w);
const char* weatherName(Weather w);  // "Day", "Dusk", "Night"

// Sets the scene's ambient light, fog and sky, the directional light on lightNode (its colour,
// intensity and direction; a missing node or light is logged and skipped) and the main camera's
// clear colour, and remembers the weather for the headlight switches.
void applyWeather(Weather w, engine::Node* lightNode);
// The weather applied last (Day before any).
Weather currentWeather();
// Back to Day without touching the scene (tests, a fresh race scene).
void resetWeather();

// Applies its weather whenever its node is enabled. The race scene holds one node per weather,
// built inactive, and lists them in Game::weather; the race controller enables one at random.
class WeatherLook : public engine::Component {
public:
    Weather weather = Weather::Day;
    engine::Ref<engine::Node> light;  // the scene's directional light
    void onEnable() override;
};

// An inactive node "Weather_<name>" under parent (a scene root when null) with a WeatherLook.
engine::Node* weatherNode(engine::Node* parent, Weather w, engine::Node* lightNode);

// Shows a headlight beam's renderer only while the weather is Night; with fromDusk, at dusk too,
// dimmed (its tint's alpha) to the dusk's share of the night's light.
class HeadlightSwitch : public engine::Component {
public:
    engine::Ref<engine::MeshRenderer> beams;
    bool fromDusk = false;
    static constexpr float DUSK_SHARE = 0.6f;
    void onEnable() override { refresh(); }
    void update() override { refresh(); }

private:
    void refresh();
    int m_tinted = -1;  // the weather the tint was last set for
};

}  // namespace content::models
