// The car models: four player cars, five traffic kinds and the police car. A car is one lit body
// mesh (every colour in its vertices), one mesh of glowing lamps, four wheels that turn on their
// own axles, and the night-time headlight beams.
#include "content/models/FlashingLights.h"
#include "content/models/Geometry.h"
#include "content/models/Models.h"
#include "content/models/Palette.h"
#include "content/models/Sprites.h"
#include "content/models/Weather.h"
#include "engine/core/Log.h"
#include "engine/scene/Node.h"
#include "game/world/CarLightRay.h"
#include <algorithm>
#include <string>
#include <vector>

namespace content::models {

namespace pal = palette;
using engine::Node;
using glm::vec3;
using glm::vec4;

namespace {

// The proportions of a car body: a lower body (with an optional sloping hood), a glass cabin
// with windscreen and rear window slopes, and a painted roof.
struct BodySpec {
    float width = 2.1f, length = 4.4f;
    float sill = 0.3f;             // underside of the body
    float belt = 0.85f;            // top of the lower body
    float roof = 1.4f;             // top of the roof
    float cabinBack = -1.0f, cabinFront = 0.3f;  // z of the flat roof's ends
    float shieldLength = 0.6f;     // windscreen slope ahead of the roof
    float rearLength = 0.5f;       // rear window slope behind the roof (0: upright)
    float hoodDrop = 0.1f;         // how much lower the nose is than the belt
    float cabinInset = 0.14f;      // the cabin is this much narrower than the body
    vec4 paint = pal::sedanBlue;
    vec4 roofPaint = pal::sedanBlue;
    vec4 bumper = pal::black;
};

float nose(const BodySpec& s) { return s.length * 0.5f; }
float tail(const BodySpec& s) { return -s.length * 0.5f; }

// Lower body, hood, cabin, roof, pillars, bumpers, grille; lamps into `glow`.
void body(Geo& lit, Geo& glow, const BodySpec& s) {
    const float lowerH = s.belt - s.sill;
    const float hoodStart = s.cabinFront;
    // Rear part of the lower body up to the windscreen, then the hood sloping to the nose.
    const float rearLen = hoodStart - tail(s);
    lit.box(vec3(0, s.sill + lowerH * 0.5f, tail(s) + rearLen * 0.5f), vec3(s.width, lowerH, rearLen), s.paint);
    const float hoodLen = nose(s) - hoodStart;
    if (hoodLen > 0.01f)
        lit.wedge(vec3(0, s.sill + lowerH * 0.5f, hoodStart + hoodLen * 0.5f), vec3(s.width, lowerH, hoodLen),
                  lowerH - s.hoodDrop, s.paint);

    // Cabin glass and roof.
    const float cabinW = s.width - s.cabinInset * 2.0f;
    const float cabinH = s.roof - s.belt;
    const float roofLen = s.cabinFront - s.cabinBack;
    lit.box(vec3(0, s.belt + cabinH * 0.5f, s.cabinBack + roofLen * 0.5f), vec3(cabinW, cabinH, roofLen), pal::glass);
    if (s.shieldLength > 0.01f)
        lit.wedge(vec3(0, s.belt + cabinH * 0.5f, s.cabinFront + s.shieldLength * 0.5f),
                  vec3(cabinW, cabinH, s.shieldLength), 0.02f, pal::glass);
    if (s.rearLength > 0.01f)
        lit.wedge(vec3(0, s.belt + cabinH * 0.5f, s.cabinBack - s.rearLength * 0.5f), vec3(cabinW, cabinH, s.rearLength),
                  0.02f, vec3(0, 180, 0), pal::glass);
    lit.box(vec3(0, s.roof + 0.04f, s.cabinBack + roofLen * 0.5f), vec3(cabinW + 0.04f, 0.08f, roofLen + 0.04f),
            s.roofPaint);
    // Door pillars break the glass into windows.
    lit.box(vec3(0, s.belt + cabinH * 0.5f, s.cabinBack + roofLen * 0.45f), vec3(cabinW + 0.03f, cabinH, 0.14f), s.roofPaint);

    // Bumpers and grille.
    const float bumperY = s.sill + 0.09f;
    lit.box(vec3(0, bumperY, nose(s) + 0.04f), vec3(s.width * 0.98f, 0.18f, 0.12f), s.bumper);
    lit.box(vec3(0, bumperY, tail(s) - 0.04f), vec3(s.width * 0.98f, 0.18f, 0.12f), s.bumper);
    const float noseTop = s.belt - s.hoodDrop;
    const float lampY = s.sill + (noseTop - s.sill) * 0.62f;
    lit.box(vec3(0, lampY, nose(s) + 0.02f), vec3(s.width * 0.32f, 0.14f, 0.04f), pal::black);

    // Lamps glow: white-yellow at the nose, red at the tail.
    const float lampX = s.width * 0.5f - 0.32f;
    for (float x : {-lampX, lampX}) {
        glow.box(vec3(x, lampY, nose(s) + 0.03f), vec3(0.42f, 0.15f, 0.05f), pal::headLamp);
        glow.box(vec3(x, s.belt - 0.14f, tail(s) - 0.03f), vec3(0.48f, 0.15f, 0.05f), pal::tailLamp);
    }
}

void wheelGeometry(Geo& g, float radius, float width) {
    g.cylinder(vec3(0), radius, width, 0, 10, pal::tyre);
    g.cylinder(vec3(0), radius * 0.55f, width + 0.04f, 0, 8, pal::hub);
    // A spoke bar across the hub so the turning shows.
    g.box(vec3(0), vec3(width + 0.06f, radius * 0.9f, radius * 0.18f), pal::steelDark);
}

// A card showing the sheet's light cone, cut to the cone's outline so the empty corners of its
// cell are not drawn (less to fill). `at` is the middle of the lamp end, `across` and `along`
// unit axes, `width` and `length` the whole cell's size in the world. Corners and texture
// coordinates follow one map, so the cut does not bend the picture.
void coneCard(Geo& g, const vec3& at, const vec3& across, const vec3& along, float width, float length, const vec4& colour) {
    const vec4 cell = spriteRect(Sprite::Beam);
    auto place = [&](float x, float t) { return at + across * ((x - 0.5f) * width) + along * (t * length); };
    auto uv = [&](float x, float t) { return glm::vec2(cell.x + x * (cell.z - cell.x), cell.y + (1.0f - t) * (cell.w - cell.y)); };
    constexpr float t0 = 0.02f, t1 = 0.98f;
    const float n = std::min(beamHalfWidth(t0) + 0.02f, 0.5f), f = std::min(beamHalfWidth(t1) + 0.02f, 0.5f);
    g.card(place(0.5f - n, t0), place(0.5f - f, t1), place(0.5f + f, t1), place(0.5f + n, t0), uv(0.5f - n, t0),
           uv(0.5f - f, t1), uv(0.5f + f, t1), uv(0.5f + n, t0), colour);
}

// Hangs the body and lamp meshes and remembers the overall size.
void finish(Node* parent, CarParts& parts, Geo& lit, Geo& glow, const char* bodyName) {
    parts.body = meshChild(parent, bodyName, lit, Group::Lit);
    parts.lamps = meshChild(parent, "Lamps", glow, Group::Glow);
}

// Overall size of the renderers made so far, in the parent's own axes (beams and night lights
// excluded: they are light, not car).
vec3 measure(Node* parent) {
    std::vector<engine::MeshRenderer*> mrs;
    parent->getComponentsInChildren<engine::MeshRenderer>(mrs, true);
    const glm::mat4 toParent = glm::inverse(parent->localToWorld());
    bool any = false;
    engine::Bounds all;
    for (engine::MeshRenderer* mr : mrs) {
        if (!mr->mesh || mr->mesh->positions.empty() || !mr->node()) continue;
        if (mr->node()->name() == "LightRay" || mr->node()->name() == "NightLights") continue;
        const engine::Bounds local = mr->mesh->localBounds();
        const engine::Bounds b = engine::worldBoundsOfBox(toParent * mr->node()->localToWorld(), local.center, local.size());
        if (!any) {
            all = b;
            any = true;
        } else {
            all.encapsulate(b);
        }
    }
    return any ? all.size() : vec3(0.0f);
}

CarParts sedanCar(Node* parent, const BodySpec& s, float wheelR, float axleZ, const char* bodyName,
                  void (*extras)(Geo&, Geo&, const BodySpec&) = nullptr) {
    CarParts parts;
    Geo lit, glow;
    body(lit, glow, s);
    if (extras) extras(lit, glow, s);
    finish(parent, parts, lit, glow, bodyName);
    carWheels(parent, parts, s.width * 0.5f - 0.16f, axleZ, wheelR, 0.34f);
    const float lampY = s.sill + (s.belt - s.hoodDrop - s.sill) * 0.62f, lampX = s.width * 0.5f - 0.32f;
    parts.lightRay = headlightBeams(parent, nose(s), lampY, lampX);
    nightLights(parent, {nose(s), lampY, lampX, tail(s) - 0.03f, s.belt - 0.14f, lampX});
    parts.size = measure(parent);
    return parts;
}

// ---- Player cars ------------------------------------------------------------------------------

// 0: a red compact hatch — short, tall, upright tail, black roof rails.
BodySpec hatchSpec() {
    BodySpec s;
    s.width = 2.1f; s.length = 4.1f; s.sill = 0.3f; s.belt = 0.86f; s.roof = 1.42f;
    s.cabinBack = -1.95f; s.cabinFront = 0.2f; s.shieldLength = 0.7f; s.rearLength = 0.0f; s.hoodDrop = 0.12f;
    s.paint = pal::playerRed; s.roofPaint = pal::playerRed;
    return s;
}
void hatchExtras(Geo& lit, Geo&, const BodySpec& s) {
    for (float x : {-0.78f, 0.78f}) lit.box(vec3(x, s.roof + 0.12f, -0.9f), vec3(0.08f, 0.08f, 1.8f), pal::black);
    lit.box(vec3(0, s.roof + 0.02f, s.cabinBack - 0.12f), vec3(1.7f, 0.1f, 0.3f), pal::playerRed);  // roof lip
}

// 1: a blue sports coupe — low fastback, a rear spoiler on two posts.
BodySpec coupeSpec() {
    BodySpec s;
    s.width = 2.16f; s.length = 4.5f; s.sill = 0.28f; s.belt = 0.78f; s.roof = 1.2f;
    s.cabinBack = -0.95f; s.cabinFront = 0.05f; s.shieldLength = 1.0f; s.rearLength = 1.05f; s.hoodDrop = 0.16f;
    s.paint = pal::playerBlue; s.roofPaint = pal::playerBlue;
    return s;
}
void coupeExtras(Geo& lit, Geo&, const BodySpec& s) {
    const float z = -s.length * 0.5f + 0.3f;
    for (float x : {-0.7f, 0.7f}) lit.box(vec3(x, s.belt + 0.14f, z), vec3(0.1f, 0.28f, 0.14f), pal::black);
    lit.box(vec3(0, s.belt + 0.31f, z - 0.04f), vec3(2.06f, 0.07f, 0.46f), pal::playerBlue);
    for (float x : {-1.03f, 1.03f}) lit.box(vec3(x, s.belt + 0.26f, z - 0.04f), vec3(0.04f, 0.2f, 0.5f), pal::black);
    // White racing side line.
    for (float x : {-s.width * 0.5f - 0.01f, s.width * 0.5f + 0.01f})
        lit.box(vec3(x, s.sill + 0.3f, 0), vec3(0.02f, 0.08f, s.length * 0.8f), pal::kerbWhite);
}

// 2: a yellow muscle car — long flat hood with a scoop, two black stripes nose to tail.
BodySpec muscleSpec() {
    BodySpec s;
    s.width = 2.2f; s.length = 4.7f; s.sill = 0.3f; s.belt = 0.9f; s.roof = 1.32f;
    s.cabinBack = -1.25f; s.cabinFront = -0.25f; s.shieldLength = 0.7f; s.rearLength = 0.5f; s.hoodDrop = 0.0f;
    s.paint = pal::playerYellow; s.roofPaint = pal::playerYellow; s.bumper = pal::chrome;
    return s;
}
void muscleExtras(Geo& lit, Geo&, const BodySpec& s) {
    for (float x : {-0.32f, 0.32f}) {
        lit.box(vec3(x, s.belt + 0.006f, 0), vec3(0.26f, 0.02f, s.length + 0.01f), pal::black);
        lit.box(vec3(x, s.roof + 0.085f, (s.cabinBack + s.cabinFront) * 0.5f), vec3(0.26f, 0.02f, 1.05f), pal::black);
    }
    lit.box(vec3(0, s.belt + 0.09f, 1.35f), vec3(0.7f, 0.18f, 0.9f), pal::black);  // hood scoop
    lit.box(vec3(0, s.belt + 0.05f, -s.length * 0.5f + 0.15f), vec3(1.9f, 0.1f, 0.2f), pal::black);  // ducktail
}

// 3: a white-and-black supercar — very low wedge nose, black canopy, side intakes, big wing.
BodySpec superSpec() {
    BodySpec s;
    s.width = 2.24f; s.length = 4.6f; s.sill = 0.24f; s.belt = 0.72f; s.roof = 1.06f;
    s.cabinBack = -0.85f; s.cabinFront = -0.25f; s.shieldLength = 1.3f; s.rearLength = 1.2f; s.hoodDrop = 0.34f;
    s.cabinInset = 0.24f;
    s.paint = pal::playerWhite; s.roofPaint = pal::black;
    return s;
}
void superExtras(Geo& lit, Geo& glow, const BodySpec& s) {
    for (float x : {-s.width * 0.5f - 0.01f, s.width * 0.5f + 0.01f}) {
        lit.box(vec3(x, s.sill + 0.26f, -0.55f), vec3(0.03f, 0.3f, 1.0f), pal::black);      // side intake
        lit.box(vec3(x, s.sill + 0.04f, 0), vec3(0.03f, 0.08f, s.length * 0.9f), pal::black);  // skirt
    }
    const float z = -s.length * 0.5f + 0.25f;
    for (float x : {-0.8f, 0.8f}) lit.box(vec3(x, s.belt + 0.12f, z), vec3(0.12f, 0.24f, 0.16f), pal::black);
    lit.box(vec3(0, s.belt + 0.27f, z - 0.05f), vec3(2.2f, 0.06f, 0.5f), pal::black);
    lit.box(vec3(0, s.sill + 0.05f, -s.length * 0.5f - 0.05f), vec3(1.4f, 0.1f, 0.1f), pal::black);  // diffuser
    // A thin light strip across the tail.
    glow.box(vec3(0, s.belt - 0.08f, -s.length * 0.5f - 0.03f), vec3(s.width * 0.7f, 0.05f, 0.04f), pal::tailLamp);
}

// ---- Traffic ----------------------------------------------------------------------------------

BodySpec sedanSpec() { return BodySpec{}; }

BodySpec vanSpec() {
    BodySpec s;
    s.width = 2.2f; s.length = 4.8f; s.sill = 0.32f; s.belt = 1.0f; s.roof = 2.0f;
    s.cabinBack = -2.38f; s.cabinFront = 1.15f; s.shieldLength = 0.6f; s.rearLength = 0.0f; s.hoodDrop = 0.2f;
    s.cabinInset = 0.02f;
    s.paint = pal::vanGreen; s.roofPaint = pal::kerbWhite;
    return s;
}
void vanExtras(Geo& lit, Geo&, const BodySpec& s) {
    // Painted panels over the cargo windows, a white band along the side.
    const float cabinW = s.width - s.cabinInset * 2.0f;
    lit.box(vec3(0, (s.belt + s.roof) * 0.5f, -1.0f), vec3(cabinW + 0.02f, s.roof - s.belt, 2.7f), pal::vanGreen);
    for (float x : {-s.width * 0.5f - 0.02f, s.width * 0.5f + 0.02f})
        lit.box(vec3(x, s.belt - 0.1f, 0), vec3(0.03f, 0.12f, s.length * 0.9f), pal::kerbWhite);
}

BodySpec pikaSpec() {
    BodySpec s;
    s.width = 1.86f; s.length = 3.5f; s.sill = 0.3f; s.belt = 0.86f; s.roof = 1.55f;
    s.cabinBack = -1.55f; s.cabinFront = 0.3f; s.shieldLength = 0.55f; s.rearLength = 0.0f; s.hoodDrop = 0.15f;
    s.cabinInset = 0.1f;
    s.paint = pal::pika; s.roofPaint = pal::kerbWhite;
    return s;
}

BodySpec taxiSpec() {
    BodySpec s;
    s.width = 2.15f; s.length = 4.6f; s.belt = 0.86f; s.roof = 1.42f;
    s.cabinBack = -1.05f; s.cabinFront = 0.3f; s.shieldLength = 0.6f; s.rearLength = 0.55f;
    s.paint = pal::taxi; s.roofPaint = pal::taxi;
    return s;
}
void taxiExtras(Geo& lit, Geo& glow, const BodySpec& s) {
    // A checker band along both sides and a lit roof sign.
    for (float x : {-s.width * 0.5f - 0.01f, s.width * 0.5f + 0.01f})
        for (int i = 0; i < 10; ++i)
            lit.box(vec3(x, s.belt - 0.12f + (i % 2) * 0.1f, -1.8f + i * 0.4f), vec3(0.03f, 0.1f, 0.4f),
                    pal::black);
    glow.box(vec3(0, s.roof + 0.2f, (s.cabinBack + s.cabinFront) * 0.5f), vec3(0.8f, 0.25f, 0.35f), pal::lampGlow);
}

// The oil tanker: an orange cab ahead of a round steel tank on a black frame.
CarParts tanker(Node* parent) {
    CarParts parts;
    Geo lit, glow;
    const float w = 2.6f, len = 9.0f, front = len * 0.5f;
    lit.box(vec3(0, 0.7f, 0), vec3(w * 0.8f, 0.3f, len - 0.2f), pal::black);                   // frame
    lit.box(vec3(0, 1.55f, front - 1.15f), vec3(w, 1.8f, 2.3f), pal::tankerCab);               // cab
    lit.box(vec3(0, 2.72f, front - 1.35f), vec3(w * 0.9f, 0.55f, 1.9f), pal::tankerCab);       // cab roof
    lit.box(vec3(0, 2.1f, front + 0.01f), vec3(w * 0.84f, 0.7f, 0.04f), pal::glass);           // windscreen
    for (float x : {-w * 0.5f - 0.01f, w * 0.5f + 0.01f})
        lit.box(vec3(x, 2.1f, front - 0.8f), vec3(0.03f, 0.6f, 0.9f), pal::glass);             // side windows
    lit.box(vec3(0, 0.62f, front + 0.06f), vec3(w * 0.96f, 0.3f, 0.14f), pal::chrome);        // bumper
    lit.box(vec3(0, 1.1f, front + 0.02f), vec3(1.0f, 0.5f, 0.04f), pal::steelDark);           // grille
    const float tankLen = len - 2.9f, tankZ = -front + 0.2f + tankLen * 0.5f;
    lit.cylinder(vec3(0, 1.95f, tankZ), 1.12f, tankLen, 2, 14, pal::tankerTank);
    for (float dz : {-tankLen * 0.3f, 0.0f, tankLen * 0.3f})
        lit.cylinder(vec3(0, 1.95f, tankZ + dz), 1.16f, 0.18f, 2, 14, pal::tankerCab);        // bands
    lit.box(vec3(0, 3.12f, tankZ), vec3(0.5f, 0.08f, tankLen * 0.8f), pal::steelDark);         // walkway
    lit.box(vec3(0, 0.62f, -front - 0.02f), vec3(w * 0.9f, 0.2f, 0.1f), pal::black);
    for (float x : {-w * 0.5f + 0.35f, w * 0.5f - 0.35f}) {
        glow.box(vec3(x, 1.05f, front + 0.04f), vec3(0.45f, 0.2f, 0.05f), pal::headLamp);
        glow.box(vec3(x, 0.85f, -front - 0.04f), vec3(0.4f, 0.18f, 0.05f), pal::tailLamp);
    }
    glow.box(vec3(0, 3.04f, front - 0.4f), vec3(1.4f, 0.08f, 0.08f), pal::tankerCab);  // cab marker lights
    finish(parent, parts, lit, glow, "Body");
    carWheels(parent, parts, w * 0.5f - 0.2f, 3.1f, 0.52f, 0.4f);
    parts.lightRay = headlightBeams(parent, front, 1.05f, w * 0.5f - 0.35f);
    nightLights(parent, {front + 0.04f, 1.05f, w * 0.5f - 0.35f, -front - 0.04f, 0.85f, w * 0.5f - 0.35f});
    parts.size = measure(parent);
    return parts;
}

void policeExtras(Geo& lit, Geo&, const BodySpec& s) {
    // Black front and rear quarters, white doors; a blue band and the light bar's base.
    const float quarter = 1.05f;
    for (float z : {s.length * 0.5f - quarter * 0.5f, -s.length * 0.5f + quarter * 0.5f})
        lit.box(vec3(0, (s.sill + s.belt) * 0.5f, z), vec3(s.width + 0.02f, s.belt - s.sill + 0.01f, quarter + 0.01f),
                pal::black);
    for (float x : {-s.width * 0.5f - 0.02f, s.width * 0.5f + 0.02f})
        lit.box(vec3(x, s.belt - 0.16f, 0), vec3(0.03f, 0.1f, s.length - quarter * 2.0f), pal::sirenBlue);
    lit.box(vec3(0, s.roof + 0.12f, (s.cabinBack + s.cabinFront) * 0.5f), vec3(1.5f, 0.1f, 0.38f), pal::black);
}

}  // namespace

CarParts& carWheels(Node* parent, CarParts& parts, float halfTrack, float axleZ, float radius, float width) {
    if (!parent) return parts;
    Node* holder = Node::create("Wheels", parent);
    parts.wheelHolder = holder;
    static const char* const names[4] = {"WheelFL", "WheelFR", "WheelRL", "WheelRR"};
    const vec3 at[4] = {{-halfTrack, radius, axleZ}, {halfTrack, radius, axleZ},
                        {-halfTrack, radius, -axleZ}, {halfTrack, radius, -axleZ}};
    for (int i = 0; i < 4; ++i) {
        Geo g;
        wheelGeometry(g, radius, width);
        Node* w = meshChild(holder, names[i], g, Group::Lit);
        w->setLocalPosition(at[i]);
        parts.wheels[static_cast<size_t>(i)] = w;
    }
    return parts;
}

Node* headlightBeams(Node* parent, float noseZ, float lampY, float lampX) {
    if (!parent) return nullptr;
    // The beams are cards in the node's x-y plane reaching along its up axis; the node is turned
    // so that up points down the road, and the beam behaviour then rolls the cards about that
    // axis to face the camera, fading them when seen edge-on.
    // Each card shows the sheet's soft cone, narrow at the lamp and fading along its reach: a
    // faint haze in the air over the light the beams throw on the road (nightLights).
    constexpr float reach = 16.0f, width = 3.4f;
    const vec4 haze(pal::beam.r, pal::beam.g, pal::beam.b, 0.12f);
    Geo g;
    for (float x : {-lampX, lampX}) coneCard(g, vec3(x, 0, 0), vec3(1, 0, 0), vec3(0, 1, 0), width, reach, haze);
    Node* ray = meshChild(parent, "LightRay", g, Group::Light);
    ray->setLocalPosition(vec3(0, lampY, noseZ + 0.05f));
    ray->setLocalEulerAngles(vec3(90, 0, 0));
    auto* mr = ray->getComponent<engine::MeshRenderer>();
    if (auto m = mr->material()) {
        m->setColor(vec4(1, 1, 1, 1));
        m->setColor("_TintColor", vec4(1, 1, 1, 1));
    }
    auto* fade = ray->addComponent<game::CarLightRay>();
    fade->meshRenderer = mr;
    auto* sw = ray->addComponent<HeadlightSwitch>();
    sw->beams = mr;
    mr->setEnabled(currentWeather() == Weather::Night);
    return ray;
}

Node* nightLights(Node* parent, const CarLamps& l) {
    if (!parent) return nullptr;
    Geo g;
    // The light the headlights throw on the road: a soft cone from the nose to 21 units ahead,
    // a little above the asphalt and its paint.
    constexpr float ground = 0.06f, reach = 21.0f, half = 4.2f;
    coneCard(g, vec3(0, ground, l.headZ + 0.2f), vec3(1, 0, 0), vec3(0, 0, 1), half * 2.0f, reach - 0.2f,
             vec4(1.0f, 0.86f, 0.55f, 0.6f));
    // Halos round the lamps: red behind, warm white ahead, each card facing out from its end.
    // Each card covers only the part of the sprite's cell that is not clear (spriteOutline).
    const vec4 cell = spriteRect(Sprite::Glow);
    const std::vector<glm::vec2> lit = spriteOutline(Sprite::Glow);
    const float left = lit[1].x, top = lit[1].y, right = lit[3].x, bottom = lit[3].y;
    const glm::vec2 uvTopLeft(cell.x + left * (cell.z - cell.x), cell.y + top * (cell.w - cell.y));
    const glm::vec2 uvBottomRight(cell.x + right * (cell.z - cell.x), cell.y + bottom * (cell.w - cell.y));
    const vec4 tail(1.0f, 0.12f, 0.06f, 0.9f), head(1.0f, 0.95f, 0.8f, 0.7f);
    auto halo = [&](float x, float y, float z, float hw, float hh, const vec4& colour) {
        // The cell's x runs from x - hw to x + hw, its y from the top (y + hh) down.
        const float x0 = x - hw + 2.0f * hw * left, x1 = x - hw + 2.0f * hw * right;
        const float y0 = y + hh - 2.0f * hh * bottom, y1 = y + hh - 2.0f * hh * top;
        g.card(vec3(x0, y0, z), vec3(x0, y1, z), vec3(x1, y1, z), vec3(x1, y0, z), glm::vec2(uvTopLeft.x, uvBottomRight.y), uvTopLeft,
               glm::vec2(uvBottomRight.x, uvTopLeft.y), uvBottomRight, colour);
    };
    for (float side : {-1.0f, 1.0f}) {
        halo(side * l.tailX, l.tailY, l.tailZ - 0.12f, 1.0f, 0.6f, tail);
        halo(side * l.headX, l.headY, l.headZ + 0.12f, 0.9f, 0.55f, head);
    }
    Node* n = meshChild(parent, "NightLights", g, Group::Light);
    auto* sw = n->addComponent<HeadlightSwitch>();
    sw->beams = n->getComponent<engine::MeshRenderer>();
    sw->fromDusk = true;
    sw->beams->setEnabled(currentWeather() != Weather::Day);
    return n;
}

CarParts playerCar(Node* parent, int index) {
    if (!parent) {
        engine::Log::error("playerCar: no parent node");
        return {};
    }
    if (index < 0 || index >= PLAYER_CAR_COUNT) {
        engine::Log::error("playerCar: no player car " + std::to_string(index) + "; building car 0");
        index = 0;
    }
    // The body goes under "Meshes" (the race finds the car's renderers and hit box there);
    // wheels and beams hang from the car itself.
    Node* meshes = Node::create("Meshes", parent);
    BodySpec s;
    void (*extras)(Geo&, Geo&, const BodySpec&) = nullptr;
    float wheelR = 0.4f, axle = 1.3f;
    switch (index) {
        case 0: s = hatchSpec(); extras = hatchExtras; wheelR = 0.4f; axle = 1.3f; break;
        case 1: s = coupeSpec(); extras = coupeExtras; wheelR = 0.4f; axle = 1.45f; break;
        case 2: s = muscleSpec(); extras = muscleExtras; wheelR = 0.45f; axle = 1.5f; break;
        default: s = superSpec(); extras = superExtras; wheelR = 0.38f; axle = 1.45f; break;
    }
    CarParts parts;
    Geo lit, glow;
    body(lit, glow, s);
    extras(lit, glow, s);
    finish(meshes, parts, lit, glow, "Body");
    carWheels(parent, parts, s.width * 0.5f - 0.16f, axle, wheelR, 0.34f);
    const float lampY = s.sill + (s.belt - s.hoodDrop - s.sill) * 0.62f, lampX = s.width * 0.5f - 0.32f;
    parts.lightRay = headlightBeams(parent, nose(s), lampY, lampX);
    nightLights(parent, {nose(s), lampY, lampX, tail(s) - 0.03f, s.belt - 0.14f, lampX});
    parts.size = measure(parent);
    return parts;
}

CarParts trafficCar(Node* parent, int kind) {
    if (!parent) {
        engine::Log::error("trafficCar: no parent node");
        return {};
    }
    if (kind < 0 || kind >= TRAFFIC_KIND_COUNT) {
        engine::Log::error("trafficCar: no traffic kind " + std::to_string(kind) + "; building kind 0");
        kind = 0;
    }
    switch (kind) {
        case 1: return sedanCar(parent, vanSpec(), 0.42f, 1.55f, "Body", vanExtras);
        case 2: return tanker(parent);
        case 3: return sedanCar(parent, pikaSpec(), 0.36f, 1.12f, "Body");
        case 4: return sedanCar(parent, taxiSpec(), 0.4f, 1.45f, "Body", taxiExtras);
        default: return sedanCar(parent, sedanSpec(), 0.4f, 1.4f, "Body");
    }
}

CarParts policeCar(Node* parent) {
    if (!parent) {
        engine::Log::error("policeCar: no parent node");
        return {};
    }
    BodySpec s;
    s.width = 2.2f; s.length = 4.8f; s.belt = 0.86f; s.roof = 1.42f;
    s.cabinBack = -1.1f; s.cabinFront = 0.3f; s.shieldLength = 0.6f; s.rearLength = 0.55f;
    s.paint = pal::policeWhite; s.roofPaint = pal::policeWhite;
    CarParts parts = sedanCar(parent, s, 0.4f, 1.5f, "Body", policeExtras);

    // The light bar: two lamps that take turns.
    Node* bar = Node::create("LightBar", parent);
    bar->setLocalPosition(vec3(0, s.roof + 0.17f, (s.cabinBack + s.cabinFront) * 0.5f));
    auto lamp = [bar](const char* name, float x, const vec4& color) {
        Geo g;
        g.box(vec3(x, 0.1f, 0), vec3(0.7f, 0.2f, 0.34f), vec4(1.0f));
        Node* n = meshChild(bar, name, g, Group::Glow);
        auto* mr = n->getComponent<engine::MeshRenderer>();
        mr->material()->setColor(color);
        return mr;
    };
    auto* flash = bar->addComponent<FlashingLights>();
    flash->red = lamp("Red", -0.37f, flash->redOn);
    flash->blue = lamp("Blue", 0.37f, flash->blueOff);
    parts.size = measure(parent);
    return parts;
}

}  // namespace content::models
