#pragma once
// The game's look: procedural low-poly models with flat, bright colours. Every model function
// adds child nodes carrying mesh renderers under the node it is given; the solids of one material
// are merged into one mesh, so a model costs a handful of draw calls. Models stand on the road
// (y = 0 is the ground), centred on x = 0, nose or face towards +z.
#include <glm/glm.hpp>
#include <array>

namespace engine {
class Node;
class ParticleSystem;
}  // namespace engine

namespace content::models {

inline constexpr int PLAYER_CAR_COUNT = 4;
inline constexpr int TRAFFIC_KIND_COUNT = 5;  // blue sedan, green van, oil tanker, pika, taxi
inline constexpr int ROAD_KIND_COUNT = 4;     // countryside, city, coast bridge, desert
inline constexpr float ROAD_HALF_WIDTH = 10.0f;    // asphalt from x = -10 to 10
inline constexpr float SCENERY_MIN_X = 11.0f;      // roadside scenery keeps |x| >= this
inline constexpr float GROUND_HALF_WIDTH = 130.0f; // the grounds beside every road reach this far out
inline constexpr float GROUND_LOWEST_Y = -6.0f;    // the lowest of them: the sea under the coast bridge
inline constexpr float LANE_LINE_X = 3.25f;        // dashed lines between the lanes

// What a car model made: the nodes a caller wires up (a wheel spinner, a hit box of `size`).
struct CarParts {
    engine::Node* body = nullptr;       // lit body, all colours in one mesh
    engine::Node* lamps = nullptr;      // head and tail lamps that glow
    engine::Node* wheelHolder = nullptr;  // "Wheels"
    std::array<engine::Node*, 4> wheels{};  // "WheelFL", "WheelFR", "WheelRL", "WheelRR", centred on their axles
    engine::Node* lightRay = nullptr;   // "LightRay": the headlight beams, lit at night only
    glm::vec3 size{0.0f};               // overall width, height, length of the model
};

// The four player cars, told apart at a glance: 0 a red compact hatch, 1 a blue sports coupe
// with a spoiler, 2 a yellow muscle car with black stripes, 3 a white-and-black supercar wedge.
// Under parent: "Meshes" (the body renderers; the caller puts the hit box there), "Wheels" and
// "LightRay". An index out of range logs and builds car 0.
CarParts playerCar(engine::Node* parent, int index);

// Traffic kinds 0..4: blue sedan, green van, oil tanker truck, small yellow-green "pika" city car,
// yellow taxi. Under parent: "Body", "Lamps", "Wheels", "LightRay". A kind out of range logs
// and builds kind 0.
CarParts trafficCar(engine::Node* parent, int kind);

// The police car: a white-and-black sedan with a roof light bar "LightBar" whose lights "Red"
// and "Blue" flash in turn (FlashingLights on the bar).
CarParts policeCar(engine::Node* parent);

// Wheels only: a "Wheels" holder with four wheels at (±halfTrack, radius, ±axleZ).
CarParts& carWheels(engine::Node* parent, CarParts& parts, float halfTrack, float axleZ, float radius, float width);

// Two translucent beams ahead of a car whose nose is at z = noseZ, lamps at height lampY and
// ±lampX: a child "LightRay" carrying the beams' mesh, the beam behaviour that turns and fades
// them towards the camera, and a switch that shows them only at night.
engine::Node* headlightBeams(engine::Node* parent, float noseZ = 2.3f, float lampY = 0.7f, float lampX = 0.7f);

// Where a car's lamps are: the head lamps' face, height and half spacing, the tail lamps' too.
struct CarLamps {
    float headZ, headY, headX;
    float tailZ, tailY, tailX;
};
// The lights a car shows after dark, in one child "NightLights" shown at dusk and at night: the
// soft cone its headlights throw on the road ahead, and halos round its head and tail lamps.
engine::Node* nightLights(engine::Node* parent, const CarLamps& lamps);

// Items (under parent, centred on it; the item node itself keeps its collider).
engine::Node* coin(engine::Node* parent);       // a gold disc standing upright, facing the car
engine::Node* magnet(engine::Node* parent);     // a red U with silver poles
engine::Node* shield(engine::Node* parent);     // a blue shield
engine::Node* heart(engine::Node* parent);      // a red heart
engine::Node* speedPad(engine::Node* parent);   // glowing chevrons lying on the road, 4 wide and 6 long
// A striped road-works barrier between two cones, about 4 wide; the road lies at y = groundY
// below the item's node (items float at their pickup height).
engine::Node* obstacle(engine::Node* parent, float groundY = -1.2f);

// Road. A segment of `length` along z, centred on the parent: the asphalt with three lanes,
// dashed lane lines at x = ±3.25, solid edge lines and kerbs ("Surface"), then the roadside
// scenery of the kind in "Scenery" (and "SceneryGlow" for lamps): 0 countryside, 1 city,
// 2 coast bridge, 3 desert. Scenery stays at |x| >= 11 and within the segment's length.
// `variant` changes the scatter so two segments of a kind differ.
void roadSegment(engine::Node* parent, int kind, float length, int variant = 0);
// The asphalt, lines and kerbs only, on the node itself (its mesh spans exactly `length` in z).
void roadSurface(engine::Node* node, float length);
// The roadside scenery only, as children of parent.
void roadScenery(engine::Node* parent, int kind, float length, int variant = 0);
// Whether the race camera never sees the triangle (corners in the order the renderer takes as
// its front, in the segment's space): the camera rides over the road (|x| <= ROAD_HALF_WIDTH),
// RACE_EYE_LOWEST or more above it, and looks down the road, so all it sees lies further along
// (greater z) than itself. A triangle whose back every such eye sees, or that lies behind it,
// is never drawn; the road's surface and scenery leave such triangles out.
inline constexpr float RACE_EYE_LOWEST = 4.0f;  // the camera rides 5 above the car
bool unseenFromTheRoad(const glm::vec3& a, const glm::vec3& b, const glm::vec3& c);

// Particle looks: soft sprites of the sprite sheet, short-lived, fading as they age.
void exhaust(engine::ParticleSystem& ps);       // a small orange flame out of the tail pipe (-z)
void nitroFlame(engine::ParticleSystem& ps);    // a long blue flame while boosting
void speedLines(engine::ParticleSystem& ps);    // pale streaks rushing back while boosting
void coinSparkle(engine::ParticleSystem& ps);   // a golden burst when a coin is taken
void powerUpBurst(engine::ParticleSystem& ps);  // a cyan ring of sparks when a power-up is taken
// A crash, played once at the point of impact: sparks thrown up and falling, a grey puff of
// smoke that rises and spreads, and a flash that is gone in a fifth of a second.
void crashSparks(engine::ParticleSystem& ps);
void crashSmoke(engine::ParticleSystem& ps);
void crashFlash(engine::ParticleSystem& ps);

}  // namespace content::models
