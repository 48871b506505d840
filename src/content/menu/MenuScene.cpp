// The menu scene: a showroom whose turntable carries the four cars, and two UI trees. The base
// layer "UIRoot" (tagged "BaseUIRoot") holds the screens under "Camera/Anchor/MainUI"; the popup
// layer "PopupUIRoot" (tagged so, its camera in front) holds "Camera/Anchor/Panel" with the
// shared "Background", the loading screen and the dialogs. Opening a popup switches the base
// layer's camera off, so only the popup takes input.
#include "content/ads/AdContent.h"
#include "content/audio/AudioContent.h"
#include "content/menu/MenuArt.h"
#include "content/menu/MenuContent.h"
#include "content/models/Models.h"
#include "content/models/Weather.h"
#include "content/race/RaceContent.h"
#include "content/ui/UIBuild.h"
#include "content/ui/ScreenCover.h"
#include "content/ui/UIIcons.h"
#include "engine/core/Log.h"
#include "engine/physics/Physics.h"
#include "engine/render/Components.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"
#include "engine/ui/UI.h"
#include "game/behaviours/BrascScrollPanel.h"
#include "game/behaviours/DragRotate.h"
#include "game/behaviours/UIEventTrigger.h"
#include "game/screens/AdToolDlg.h"
#include "game/screens/BrascItemContainer.h"
#include "game/screens/HelpDlg.h"
#include "game/screens/Loading.h"
#include "game/screens/MainMenu.h"
#include "game/screens/NotEnoughGoldDlg.h"
#include "game/screens/QuitDlg.h"
#include "game/screens/RankDlg.h"
#include "game/screens/RateDlg.h"
#include "game/screens/SelectCarDlg.h"
#include "game/screens/SoundButton.h"
#include "game/world/Global.h"
#include <cmath>
#include <memory>
#include <string>

namespace content {

namespace {

using engine::Node;
using engine::UIButton;
using engine::UILabel;
using engine::UISprite;
using Align = engine::UILabel::Alignment;
using Side = engine::UIAnchor::Side;

namespace palette {
// Colours are red, green, blue and alpha from 0 to 1. The alpha matters as much as the hue here:
// PANEL, SHADE and BAR_BACK are darkening veils that let what lies behind show through, while the
// button colours are opaque.
inline const glm::vec4 TEXT{1.0f, 1.0f, 1.0f, 1.0f};
inline const glm::vec4 DIM{0.74f, 0.8f, 0.93f, 1.0f};
inline const glm::vec4 GOLD{1.0f, 0.82f, 0.2f, 1.0f};
inline const glm::vec4 PANEL{0.06f, 0.08f, 0.17f, 0.86f};
inline const glm::vec4 PANEL_EDGE{1.0f, 0.66f, 0.16f, 1.0f};
// White at 7% alpha lightens the dark panel behind it instead of covering it, so the row stripes
// follow if the panel's colour changes.
inline const glm::vec4 ROW{1.0f, 1.0f, 1.0f, 0.07f};
inline const glm::vec4 SHADE{0.0f, 0.0f, 0.0f, 0.6f};
inline const glm::vec4 GREEN{0.16f, 0.7f, 0.3f, 1.0f};
inline const glm::vec4 BLUE{0.2f, 0.47f, 0.92f, 1.0f};
inline const glm::vec4 ORANGE{0.97f, 0.52f, 0.1f, 1.0f};
inline const glm::vec4 PURPLE{0.55f, 0.32f, 0.88f, 1.0f};
inline const glm::vec4 RED{0.86f, 0.24f, 0.22f, 1.0f};
inline const glm::vec4 GREY{0.36f, 0.4f, 0.52f, 1.0f};
inline const glm::vec4 BAR_BACK{0.0f, 0.0f, 0.0f, 0.45f};
}  // namespace palette

// Depths within a tree: backdrops, panels, button faces, texts.
constexpr int D_BACKDROP = -10;
// The values are spaced on purpose. A panel's coloured edge uses D_PANEL - 1, and things lying on
// a panel, such as row stripes and bar backs, use D_PANEL + 1, which must stay below D_FACE. With
// 1 and 3 there is exactly one free step between them.
constexpr int D_PANEL = 1;
constexpr int D_FACE = 3;
constexpr int D_TEXT = 6;

// Every UI element below starts from such a plain node. The position is relative to the parent and
// z stays 0, as layering is done by widget depth and not by distance.
Node* group(Node* parent, const std::string& name, float x = 0.0f, float y = 0.0f) {
    Node* n = Node::create(name, parent);
    n->setLocalPosition(glm::vec3(x, y, 0.0f));
    return n;
}

// Makes a node of its own for each label and returns the widget, so a caller can store it in a
// screen or pass it on to fitTo(). Texts are placed at D_TEXT, above panels and button faces.
UILabel* text(Node* parent, const std::string& name, float x, float y, const std::string& value, float size,
              const glm::vec4& color = palette::TEXT, Align align = Align::Center) {
    ui::UINode n(group(parent, name, x, y));
    // The dark outline keeps light text readable over the backdrop and the 3D showroom. It grows
    // with the text: a size of 54 gets 2 units, a size of 60 or more gets 3.
    n.label(value, size, color, align, D_TEXT).outline(glm::vec4(0.0f, 0.0f, 0.0f, 0.85f), size >= 60.0f ? 3.0f : 2.0f);
    return n.labelWidget();
}

// Player data in a label of this width: shrinks down to minSize, then is cut with an ellipsis.
UILabel* fitTo(UILabel* l, float width, float minSize) {
    // Returns the label it was given, so that a call can be wrapped around text() in a single
    // expression.
    l->setWidth(width);
    l->minFontSize = minSize;
    return l;
}

// A plain coloured rectangle on a new node. It returns the sprite; callers that want to hang
// children on the box go through its node(), and those children then sit relative to the box's
// centre.
UISprite* box(Node* parent, const std::string& name, float x, float y, float w, float h, const glm::vec4& color,
              float radius = 0.0f, int depth = D_PANEL) {
    ui::UINode n(group(parent, name, x, y));
    n.box(w, h, color, radius, depth);
    return n.sprite();
}

// The menu's dusk backdrop on a node: over the whole screen of a phone or of a wide window.
void picture(const ui::UINode& n) {
    // The size is set after the image, because the picture is far smaller than the area it covers.
    // 2280 / 540 and 1352 / 320 both come to about 4.22, so it is enlarged evenly; changing one of
    // the four constants alone would distort it.
    n.image(menu::art(menu::Art::Backdrop), D_BACKDROP).sprite()->setSize(menu::BACKDROP_WIDTH, menu::BACKDROP_HEIGHT);
    n.node()->addComponent<ui::ScreenCover>()->fit = ui::ScreenCover::Fit::Cover;
}

// A framed panel: a coloured edge around a dark face.
Node* framedPanel(Node* parent, const std::string& name, float x, float y, float w, float h) {
    // The edge is 10 units larger than the face both ways, which leaves a 5-unit border on each
    // side. Its corner radius is 4 larger and its depth one lower, so the face covers all but that
    // border. The edge's node is returned, not the face's; both share a centre, so children can be
    // placed from the middle of the panel.
    UISprite* edge = box(parent, name, x, y, w + 10.0f, h + 10.0f, palette::PANEL_EDGE, 34.0f, D_PANEL - 1);
    box(edge->node(), "Face", 0.0f, 0.0f, w, h, glm::vec4(0.07f, 0.09f, 0.19f, 0.97f), 30.0f, D_PANEL);
    return edge->node();
}

// A rounded button with a caption; its click goes to `screen`'s click operation.
template <class T>
UIButton* textButton(Node* parent, const std::string& name, float x, float y, float w, float h,
                     const glm::vec4& color, const std::string& caption, float fontSize, T* screen,
                     void (T::*onClick)()) {
    // The corner radius follows the height, so tall and flat buttons keep the same look: a height
    // of 150 gives 48, a height of 100 gives 32.
    UISprite* face = box(parent, name, x, y, w, h, color, h * 0.32f, D_FACE);
    ui::UINode n(face->node());
    UIButton* b = n.button(w, h);
    // A null screen leaves the button without a handler. The handler takes no argument, and most
    // screens bind the same one to several buttons, so nothing in the binding itself tells it
    // which button was pressed.
    if (screen) b->bindClick<T>(screen, onClick);
    text(face->node(), "Label", 0.0f, 0.0f, caption, fontSize);
    return b;
}

// The counterpart of textButton() for pictures: no caption, and no size is passed for either the
// image or the button. The null rule for the screen is the same.
template <class T>
UIButton* imageButton(Node* parent, const std::string& name, float x, float y, const engine::TexturePtr& image,
                      T* screen, void (T::*onClick)()) {
    ui::UINode n(group(parent, name, x, y));
    n.image(image, D_FACE);
    UIButton* b = n.button();
    if (screen) b->bindClick<T>(screen, onClick);
    return b;
}

// Makes a new material on each call. Meshes therefore never share one, and a change to one mesh's
// material, as done for the neon lines, leaves the rest of the room as it is.
engine::MaterialPtr diffuse(const glm::vec4& color) {
    auto m = std::make_shared<engine::Material>(engine::Shader::find("Mobile/Diffuse"));
    m->setColor(color);
    return m;
}

// Gives the mesh exactly one material, which is what lets buildShowroom() reach it with
// materials.front(). Note the order of the arguments: name first, then parent, the reverse of
// group().
Node* meshNode(const std::string& name, Node* parent, engine::MeshPtr mesh, const glm::vec4& color) {
    Node* n = Node::create(name, parent);
    auto* r = n->addComponent<engine::MeshRenderer>();
    r->mesh = std::move(mesh);
    r->materials.push_back(diffuse(color));
    return n;
}

// ---- The showroom -----------------------------------------------------------------------------

constexpr float TURNTABLE_TOP = 0.3f;

// Light, camera, floor and turntable, and "ShowCars" with one model per car. Returns the
// turntable's node ("ShowCars"), which carries the rigid body and the drag turntable.
Node* buildShowroom() {
    // The light has to exist before the weather is applied, as applyWeather() is handed this node
    // to work on.
    Node* light = Node::create("Directional Light");
    light->addComponent<engine::Light>();
    models::applyWeather(models::Weather::Dusk, light);

    Node* camNode = Node::create("Main Camera");
    camNode->setTag("MainCamera");
    // Looking down at the turntable, which shows above the middle of the screen, between the
    // car's name and its figures.
    camNode->setPosition(glm::vec3(0.0f, 6.0f, -14.0f));
    // Tilted down by 24 degrees from 6 units up and 14 back, the middle of the view has dropped by
    // 14 * tan(24), about 6.2, when it reaches the turntable's centre. That is just below the
    // floor, so the cars appear above the middle of the screen. Height, distance and tilt have to
    // be changed together.
    camNode->setEulerAngles(glm::vec3(24.0f, 0.0f, 0.0f));
    auto* cam = camNode->addComponent<engine::Camera>();
    cam->fieldOfView = 50.0f;
    cam->farClip = 400.0f;

    Node* room = Node::create("Showroom");
    engine::MeshBuilder floor;
    // The box is given by its centre and full size: centred at -0.25 and 0.5 thick, its top lies
    // at y = 0. The turntable, wall and floor lines are all measured from that level.
    floor.box(glm::vec3(0.0f, -0.25f, 20.0f), glm::vec3(80.0f, 0.5f, 80.0f), glm::vec4(1.0f));
    meshNode("Floor", room, floor.build(), glm::vec4(0.16f, 0.14f, 0.24f, 1.0f));
    engine::MeshBuilder ring;
    // The ring is 0.3 wider in radius than the disc and reaches only 0.2 up against the disc's
    // 0.3, so what remains visible is a low bright step around the turntable.
    ring.cylinder(glm::vec3(0.0f, 0.1f, 0.0f), 3.9f, 0.2f, 1, 40, glm::vec4(1.0f));
    meshNode("TurntableRing", room, ring.build(), glm::vec4(1.0f, 0.66f, 0.16f, 1.0f));
    engine::MeshBuilder disc;
    // Centred at 0.15 and 0.3 high, the disc ends at y = 0.3, the value of TURNTABLE_TOP where the
    // cars are placed. If the disc's height changes, the constant has to follow, or the cars float
    // or sink.
    disc.cylinder(glm::vec3(0.0f, 0.15f, 0.0f), 3.6f, 0.3f, 1, 40, glm::vec4(1.0f));
    meshNode("Turntable", room, disc.build(), glm::vec4(0.32f, 0.34f, 0.44f, 1.0f));
    // The back wall with a neon strip, and light lines on the floor leading to the turntable.
    engine::MeshBuilder wall;
    // The wall stands on the floor, from y = 0 to 10. Its front face is at z = 16 - 0.25 = 15.75.
    wall.box(glm::vec3(0.0f, 5.0f, 16.0f), glm::vec3(60.0f, 10.0f, 0.5f), glm::vec4(1.0f));
    meshNode("BackWall", room, wall.build(), glm::vec4(0.2f, 0.17f, 0.3f, 1.0f));
    engine::MeshBuilder lines;
    // The strip is 0.2 deep around z = 15.7, so it runs from 15.6 to 15.8: its back is sunk into
    // the wall and its front stands 0.15 clear of it, which keeps the two surfaces from
    // coinciding.
    lines.box(glm::vec3(0.0f, 3.0f, 15.7f), glm::vec3(60.0f, 0.25f, 0.2f), glm::vec4(1.0f));
    // Runs twice, with side = -1 and then 1, for lines at x = -5.5 and 5.5, outside the ring's
    // radius of 3.9. On each side one piece covers z = 0 to 16, up to the wall, and another z =
    // -12 to -4. They rise 0.02 above the floor, as a line exactly level with it would flicker
    // against it.
    for (int side = -1; side <= 1; side += 2) {
        lines.box(glm::vec3(static_cast<float>(side) * 5.5f, 0.01f, 8.0f), glm::vec3(0.18f, 0.02f, 16.0f), glm::vec4(1.0f));
        lines.box(glm::vec3(static_cast<float>(side) * 5.5f, 0.01f, -8.0f), glm::vec3(0.18f, 0.02f, 8.0f), glm::vec4(1.0f));
    }
    Node* glow = meshNode("NeonLines", room, lines.build(), glm::vec4(0.45f, 0.85f, 1.0f, 1.0f));
    // The unlit shader shows the colour at full strength whatever the dusk light does, which makes
    // the lines look as if they glow. Only this mesh's own material is changed.
    glow->getComponent<engine::MeshRenderer>()->materials.front()->setShader(engine::Shader::find("Unlit/Color"));

    // The cars are children of this node, so turning it turns whichever car is showing. Its origin
    // is at the top of the disc and on the disc's axis, so the cars spin about the middle of the
    // turntable.
    Node* showCars = Node::create("ShowCars");
    showCars->setPosition(glm::vec3(0.0f, TURNTABLE_TOP, 0.0f));
    showCars->setEulerAngles(glm::vec3(0.0f, 150.0f, 0.0f));  // a three-quarter view to start with
    for (size_t i = 0; i < SHOWCASE_CAR_NAMES.size(); ++i) {
        Node* car = Node::create(SHOWCASE_CAR_NAMES[i], showCars);
        models::playerCar(car, static_cast<int>(i));
        // All four models are built at the same spot, so each starts hidden; with two of them
        // active they would be drawn through each other.
        car->setActive(false);
    }
    auto* body = showCars->addComponent<engine::Rigidbody>();
    // Without gravity, and with its position and its tilt about x and z locked, the body has a
    // single freedom left: turning about the vertical axis. Releasing any of these would let a
    // drag push or tip the cars off the turntable.
    body->setUseGravity(false);
    body->setAngularDrag(1.5f);  // a flick coasts for a second or two
    body->setConstraints(engine::Rigidbody::FreezePosition | engine::Rigidbody::FreezeRotationX |
                         engine::Rigidbody::FreezeRotationZ);
    auto* turn = showCars->addComponent<game::DragRotate>();
    turn->minAngularSpeed = 0.5f;
    showCars->setActive(false);  // car selection shows it
    return showCars;
}

// ---- Main menu ----------------------------------------------------------------------------

void buildMainMenu(Node* layer) {
    // The one screen under "MainUI" that is left active when its builder ends, so it is what the
    // player sees first. The screen component is added before the buttons because they need its
    // pointer to bind their clicks.
    Node* n = group(layer, "MainMenu");
    auto* menu = n->addComponent<game::MainMenu>();

    // A full-screen picture at the lowest depth, which hides the showroom behind this screen. Car
    // selection has no such backdrop, so the cars can be seen through it.
    ui::UINode backdrop(group(n, "Backdrop"));
    picture(backdrop);

    text(n, "Title", 0.0f, 440.0f, "NITRO", 150.0f, palette::GOLD);
    text(n, "Title2", 0.0f, 320.0f, "LANES", 120.0f, palette::TEXT);
    text(n, "Tagline", 0.0f, 225.0f, "Dodge the traffic. Outrun the police.", 32.0f, palette::DIM);

    textButton<game::MainMenu>(n, "play", 0.0f, 20.0f, 440.0f, 150.0f, palette::GREEN, "PLAY", 80.0f, menu,
                               &game::MainMenu::OnClick);
    textButton<game::MainMenu>(n, "rank", 0.0f, -150.0f, 440.0f, 112.0f, palette::BLUE, "TOP 20", 54.0f, menu,
                               &game::MainMenu::OnClick);
    // The two half-width buttons line up with the 440-wide ones above. At x = -114 and 114 with a
    // width of 212 they cover -220 to -8 and 8 to 220, leaving a gap of 16 in between.
    textButton<game::MainMenu>(n, "help", -114.0f, -294.0f, 212.0f, 104.0f, palette::PURPLE, "HELP", 46.0f, menu,
                               &game::MainMenu::OnClick);
    textButton<game::MainMenu>(n, "rate", 114.0f, -294.0f, 212.0f, 104.0f, palette::ORANGE, "RATE", 46.0f, menu,
                               &game::MainMenu::OnClick);

    // The sound toggle, top right: "SoundOn" while sound is on, "SoundOff" while it is off.
    Node* soundNode = group(n, "SoundBtn");
    // The anchor ties the node to the corner of the window rather than to the middle of the
    // layout. The negative offset moves it left and down from there, back into view.
    soundNode->addComponent<engine::UIAnchor>()->side = Side::TopRight;
    soundNode->getComponent<engine::UIAnchor>()->offset = glm::vec2(-72.0f, -72.0f);
    auto* sound = soundNode->addComponent<game::SoundButton>();
    // Both states are complete buttons in the same place with the same handler, and which one is
    // active tells the player the state. They must not be active together, or they would overlap.
    UIButton* on = imageButton<game::SoundButton>(soundNode, "SoundOn", 0.0f, 0.0f, menu::art(menu::Art::SoundOn),
                                                  sound, &game::SoundButton::OnClick);
    UIButton* off = imageButton<game::SoundButton>(soundNode, "SoundOff", 0.0f, 0.0f,
                                                   menu::art(menu::Art::SoundOff), sound, &game::SoundButton::OnClick);
    // The position in the list carries the meaning: index 0 is the button for sound on, index 1
    // the one for sound off.
    sound->btns.emplace_back(on->node());
    sound->btns.emplace_back(off->node());
    // Starts in the "on" state; this is only the initial picture.
    off->node()->setActive(false);
}

// ---- Help ---------------------------------------------------------------------------------

void helpLine(Node* parent, float y, const engine::TexturePtr& icon, const std::string& line) {
    // The text starts at -200 with or without an icon, so all lines share one left edge. An icon
    // 64 wide, centred at -246, ends at -214 and leaves 14 units before the text.
    Node* row = group(parent, "Line", 0.0f, y);
    if (icon) {
        ui::UINode i(group(row, "Icon", -246.0f, 0.0f));
        i.image(icon, D_FACE);
        if (UISprite* s = i.sprite()) s->setSize(64.0f, 64.0f);
    }
    text(row, "Text", -200.0f, 0.0f, line, 31.0f, palette::TEXT, Align::Left);
}

// One column of the controls table: a heading and the three rows (steer, nitro, pause).
void controlsColumn(Node* table, const char* name, const char* heading, const char* steer, const char* nitro,
                    const char* pause) {
    // Every column is created at the same first place, so they lie on top of each other until the
    // help screen arranges them.
    Node* column = group(table, name, game::HelpDlg::FIRST_COLUMN_X, 0.0f);
    // The text may be 14 units narrower than the step between columns, so neighbouring columns
    // keep a gap even when a text fills its width.
    fitTo(text(column, "Heading", 0.0f, 0.0f, heading, 28.0f, palette::DIM, Align::Left), game::HelpDlg::COLUMN_STEP - 14.0f, 18.0f);
    // The rows lie at -58, -112 and -166. The start, the step of 54 and the order steer, nitro,
    // pause are repeated for the action names in buildHelp(); a change here has to be made there
    // as well, or the entries no longer stand beside their action.
    float y = -58.0f;
    for (const char* line : {steer, nitro, pause}) {
        fitTo(text(column, "Text", 0.0f, y, line, 30.0f, palette::TEXT, Align::Left), game::HelpDlg::COLUMN_STEP - 14.0f,
              20.0f);
        y -= 54.0f;
    }
}

// Like the other screens it is built whole and then switched off, so opening it later only means
// activating the node.
void buildHelp(Node* layer) {
    Node* n = group(layer, "HelpDlg");
    auto* help = n->addComponent<game::HelpDlg>();
    ui::UINode backdrop(group(n, "Backdrop"));
    picture(backdrop);
    framedPanel(n, "Frame", 0.0f, 0.0f, 640.0f, 1170.0f);
    text(n, "Title", 0.0f, 520.0f, "HOW TO PLAY", 66.0f, palette::GOLD);
    // Lines with an icon are 72 units apart, enough for icons 64 high. The two plain lines at the
    // end form one sentence and stand only 40 apart.
    helpLine(n, 430.0f, ui::icon(ui::Icon::Nitro), "Hold NITRO to boost.");
    helpLine(n, 358.0f, ui::icon(ui::Icon::Coin), "A coin is 5 gold.");
    helpLine(n, 286.0f, ui::icon(ui::Icon::Magnet), "Magnet: coins fly to you.");
    helpLine(n, 214.0f, ui::icon(ui::Icon::Shield), "Shield: ram through cars.");
    helpLine(n, 142.0f, ui::icon(ui::Icon::Heart), "Heart: one more life.");
    helpLine(n, 76.0f, nullptr, "Dodge traffic and the police,");
    helpLine(n, 36.0f, nullptr, "buy faster cars with gold.");

    // How to steer, boost and pause with what the player has at hand (the screen picks the
    // columns when it opens).
    Node* table = group(n, game::HelpDlg::CONTROLS, 0.0f, -100.0f);
    text(table, "Title", 0.0f, 56.0f, "CONTROLS", 40.0f, palette::GOLD);
    Node* actions = group(table, "Actions", -295.0f, 0.0f);
    // Must match the row positions in controlsColumn(), as these names label the rows of every
    // column.
    float y = -58.0f;
    for (const char* action : {"STEER", "NITRO", "PAUSE"}) {
        text(actions, "Text", 0.0f, y, action, 28.0f, palette::DIM, Align::Left);
        y -= 54.0f;
    }
    // The escapes are the left, right and up arrows, written as code points so that the source
    // file's encoding does not matter.
    controlsColumn(table, "Keyboard", "KEYBOARD", "\u2190 \u2192 or A D", "Space or \u2191", "Esc");
    controlsColumn(table, "Controller", "CONTROLLER", "Stick or D-pad", "A or RT", "B or Back");
    controlsColumn(table, "Touch", "TOUCH", "Tilt the phone", "NITRO button", "Back key");

    textButton<game::HelpDlg>(n, "backBtn", 0.0f, -490.0f, 320.0f, 110.0f, palette::BLUE, "BACK", 52.0f, help,
                              &game::HelpDlg::OnClick);
    n->setActive(false);
}

// ---- Rank ---------------------------------------------------------------------------------

constexpr float RANK_ROW_HEIGHT = 44.0f;
// 836 / 44 is exactly 19, so no row is cut in half while the list is at rest at the top. A longer
// list is reached by scrolling.
constexpr float RANK_COLUMN_HEIGHT = 836.0f;  // 19 rows fit above the back button
// The first row is centred at 398 and the column starts half a row higher, at 420. It therefore
// ends at 420 - 836 = -416.
constexpr float RANK_COLUMN_TOP = 398.0f + RANK_ROW_HEIGHT * 0.5f;
// The frame's face runs from -5 + 595 = 590 down to -5 - 595 = -600. With the column ending at
// -416, RANK_BACK_Y comes to (-416 - 600) / 2 = -508.
constexpr float RANK_FRAME_Y = -5.0f, RANK_FRAME_HEIGHT = 1190.0f;
// Centred at -508, the button covers -458 to -558 and so keeps 42 units clear of both the column
// and the edge of the face. A button higher than 184 would no longer fit.
constexpr float RANK_BACK_HEIGHT = 100.0f;
// Midway between the bottom of the column and the bottom of the frame's face.
constexpr float RANK_BACK_Y =
    (RANK_COLUMN_TOP - RANK_COLUMN_HEIGHT + RANK_FRAME_Y - RANK_FRAME_HEIGHT * 0.5f) * 0.5f;

// Builds the table with empty rows. The fixed parts, such as header, clip and press area, belong
// to the screen or to "DragPanel"; only "ItemLayer" moves when the list is scrolled.
void buildRank(Node* layer) {
    Node* n = group(layer, "RankDlg");
    auto* rank = n->addComponent<game::RankDlg>();
    ui::UINode backdrop(group(n, "Backdrop"));
    picture(backdrop);
    // The frame reaches below the back button, which sits midway between the column and the
    // frame's bottom edge.
    framedPanel(n, "Frame", 0.0f, RANK_FRAME_Y, 660.0f, RANK_FRAME_HEIGHT);
    text(n, "Title", 0.0f, 520.0f, "TOP 20", 72.0f, palette::GOLD);
    Node* header = group(n, "Header", 0.0f, 448.0f);
    // The three headings use the same x positions and alignment as the cells of the rows below:
    // -250, -190 and 280. They are separate numbers, so a column has to be moved in both places.
    text(header, "Place", -250.0f, 0.0f, "#", 30.0f, palette::DIM);
    text(header, "Name", -190.0f, 0.0f, "NAME", 30.0f, palette::DIM, Align::Left);
    text(header, "Score", 280.0f, 0.0f, "SCORE", 30.0f, palette::DIM, Align::Right);

    // The rows, laid out by the container from the top of the column downwards.
    Node* drag = group(n, "DragPanel", 0.0f, RANK_COLUMN_TOP - RANK_ROW_HEIGHT * 0.5f);
    // The parent's origin is the centre of the first row and not the top of the column. That is
    // why the press area and the clip below need an offset while the rows do not.
    Node* items = group(drag, "ItemLayer");
    auto* container = items->addComponent<game::BrascItemContainer>();
    container->ItemPrefix = "Item";
    container->sortByName = true;
    container->_ItemSize = glm::vec2(620.0f, RANK_ROW_HEIGHT);
    container->ItemPositionStyle = game::BrascItemContainer::POSITION_STYLE::VERTICAL;
    // Numbered from 1, so that a row's number is also its place in the ranking.
    for (int i = 1; i <= game::Global::MAX_RANK_SIZE; ++i) {
        Node* row = group(items, "Item" + std::to_string(i));
        // Only odd rows get a stripe. It is 4 units lower than the row, which leaves a thin space
        // above and below it.
        if (i % 2 == 1) box(row, "Stripe", 0.0f, 0.0f, 620.0f, RANK_ROW_HEIGHT - 4.0f, palette::ROW, 10.0f, D_PANEL + 1);
        // The place number is gold for row 1, pale silver for rows 2 and 3 and dim for the others.
        const glm::vec4 place = i == 1 ? palette::GOLD : (i <= 3 ? glm::vec4(0.85f, 0.88f, 0.95f, 1.0f) : palette::DIM);
        text(row, "idx", -250.0f, 0.0f, "", 32.0f, place);
        // A name of 16 wide letters and a long score stay in their columns.
        fitTo(text(row, "namefield", -190.0f, 0.0f, "", 32.0f, palette::TEXT, Align::Left), 300.0f, 18.0f);
        // Right-aligned at 280 and at most 160 wide, the score starts no further left than 120.
        // The name starts at -190 and is at most 300 wide, so it ends by 110, and 10 units always
        // remain between them.
        fitTo(text(row, "score", 280.0f, 0.0f, "", 32.0f, palette::GOLD, Align::Right), 160.0f, 18.0f);
    }
    // Called once all rows exist, since it places the container's present children; a row added
    // later would need another call.
    container->Reposition();
    // The column can be dragged up and down and flicked; it springs back inside the rows shown.
    // The pressable area runs from the top of the column down to the back button.
    auto* area = drag->addComponent<engine::UICollider>();
    // The collider, the clip and the scroll panel's active area all use the column's height, so
    // the part that shows is also the part that can be dragged.
    area->setSize(glm::vec3(620.0f, RANK_COLUMN_HEIGHT, 0.0f));
    // Moves the area from the first row's centre to the middle of the column: (44 - 836) / 2 =
    // -396. With half the height, 418, on each side it covers 22 to -814 from the panel's origin,
    // which is 420 to -416 on the screen.
    area->setCenter(glm::vec3(0.0f, (RANK_ROW_HEIGHT - RANK_COLUMN_HEIGHT) * 0.5f, 0.0f));
    // Rows scrolled out of the column are cut at its edges, never drawn over the header or the
    // back button.
    auto* clip = drag->addComponent<engine::UIClip>();
    // 20 units wider than the rows, so the cut applies at the top and bottom and does not shave
    // the stripes' round ends at the sides.
    clip->size = glm::vec2(640.0f, RANK_COLUMN_HEIGHT);
    clip->center = glm::vec2(0.0f, (RANK_ROW_HEIGHT - RANK_COLUMN_HEIGHT) * 0.5f);
    auto* scroll = drag->addComponent<game::BrascScrollPanel>();
    // The child is scrolled and not the panel itself. Moving the panel would carry the clip and
    // the press area along with the rows.
    scroll->ScrollContent = items;
    scroll->ScrollType = game::BrascScrollPanel::SCROLL_STYLE::VERTICAL;
    scroll->activeArea = glm::vec2(620.0f, RANK_COLUMN_HEIGHT);
    scroll->mouseEnabled = true;
    UILabel* none = text(n, game::RankDlg::EMPTY_NOTE, 0.0f, 300.0f, "No scores yet", 44.0f, palette::DIM);
    // Starts hidden, as it lies in the same place as the rows and would be drawn over them.
    none->node()->setActive(false);

    textButton<game::RankDlg>(n, "backBtn", 0.0f, RANK_BACK_Y, 320.0f, RANK_BACK_HEIGHT, palette::BLUE, "BACK", 50.0f, rank,
                              &game::RankDlg::OnClick);
    n->setActive(false);
}

// ---- Car selection --------------------------------------------------------------------------

UISprite* statBar(Node* panel, const std::string& name, float y, const std::string& caption) {
    // The row gets the name with "Row" added and the fill sprite the bare name, so "SpeedRow"
    // holds "Speed" and the two cannot be confused when looked up by name.
    Node* row = group(panel, name + "Row", 0.0f, y);
    // The caption keeps clear of its bar, which starts at -100.
    fitTo(text(row, "Caption", -300.0f, 0.0f, caption, 32.0f, palette::DIM, Align::Left), 176.0f, 24.0f);
    // Centred at 90 and 380 wide, the back covers -100 to 280. The fill is 4 units smaller both
    // ways, which leaves a 2-unit rim visible. A caption starting at -300 with a width of 176 ends
    // at -124, 24 short of the bar.
    box(row, "Back", 90.0f, 0.0f, 380.0f, 30.0f, palette::BAR_BACK, 15.0f, D_PANEL + 1);
    ui::UINode bar(group(row, name, 90.0f, 0.0f));
    bar.image(ui::icon(ui::Icon::SpeedBarFill), D_FACE);
    UISprite* s = bar.sprite();
    s->setSize(376.0f, 26.0f);
    // A filled sprite shows part of its picture according to the fill amount, so the value changes
    // without resizing the widget. It starts empty, and the returned sprite is what the screen
    // uses to set it.
    s->type = UISprite::Type::Filled;
    s->setFillAmount(0.0f);
    return s;
}

// The badges are all made at the same spot and hidden; the screen receives each node to show the
// one that fits the car.
Node* classBadge(Node* parent, const std::string& name, const std::string& letter, const glm::vec4& color) {
    UISprite* b = box(parent, name, 0.0f, 0.0f, 190.0f, 58.0f, color, 29.0f, D_FACE);
    text(b->node(), "Label", 0.0f, 0.0f, "CLASS " + letter, 34.0f);
    b->node()->setActive(false);
    return b->node();
}

// The race button of car selection stands beside the buy button while that shows (the car on
// show is for sale) and alone in the middle of the bar when it is hidden (the car is owned).
class RaceButtonPlace final : public engine::Component {
public:
    // Both references are set after the component has been added, so place() has to cope with them
    // being empty and does nothing until both are there.
    engine::Ref<Node> buy, race;
    float besideX = 0.0f;

    // Placing on enable puts the button right as soon as the bar appears; the check in lateUpdate
    // then follows the buy button as it is shown or hidden while browsing.
    void onEnable() override { place(); }
    void lateUpdate() override { place(); }

private:
    void place() {
        Node* b = buy.get();
        Node* r = race.get();
        if (!b || !r) return;
        // Asks for the buy button's own flag and not whether it is visible on screen, so a hidden
        // parent does not count as "the car is owned".
        const float x = b->activeSelf() ? besideX : 0.0f;
        const glm::vec3 p = r->localPosition();
        // Writes only when the place really changes, so most frames leave the node untouched.
        // Comparing floats exactly works because x is one of two fixed values stored as they are,
        // not the result of a calculation. The y and z of the button are kept.
        if (p.x != x) r->setLocalPosition(glm::vec3(x, p.y, p.z));
    }
};

// Needs the turntable from buildShowroom(), both to hand it to the screen and to connect the drag
// region. Widgets the screen changes later are stored in its fields as they are made.
void buildSelectCar(Node* layer, Node* showCars) {
    Node* n = group(layer, "SelectCarDlg");
    auto* dlg = n->addComponent<game::SelectCarDlg>();
    dlg->carRoot = showCars;

    // Where the car turns: drags here spin the turntable.
    Node* region = group(n, "DragRegion", 0.0f, 120.0f);
    // The region has a collider but no picture: it only catches drags, and the cars stay visible
    // through it.
    ui::UINode(region).collider(720.0f, 470.0f);
    auto* trigger = region->addComponent<game::UIEventTrigger>();
    // Without a turntable, or with one that has no DragRotate, the region is still built but turns
    // nothing.
    if (auto* turn = showCars ? showCars->getComponent<game::DragRotate>() : nullptr) turn->dragRegion = trigger;

    // Top bar: back, title, gold.
    Node* top = group(n, "TopBar");
    // The offset of -66 is half the bar's height of 132, so the bar's upper edge meets the top of
    // the window exactly.
    top->addComponent<engine::UIAnchor>()->side = Side::Top;
    top->getComponent<engine::UIAnchor>()->offset = glm::vec2(0.0f, -66.0f);
    box(top, "Shade", 0.0f, 0.0f, 4000.0f, 132.0f, palette::PANEL, 0.0f, D_PANEL);  // edge to edge in any window
    imageButton<game::SelectCarDlg>(top, "backBtn", -300.0f, 0.0f, menu::art(menu::Art::Back), dlg,
                                    &game::SelectCarDlg::OnClick);
    text(top, "Title", -40.0f, 0.0f, "GARAGE", 54.0f, palette::TEXT);
    Node* goldPanel = group(top, "GoldPanel", 230.0f, 0.0f);
    box(goldPanel, "Back", 0.0f, 0.0f, 230.0f, 72.0f, glm::vec4(0.0f, 0.0f, 0.0f, 0.4f), 36.0f, D_PANEL + 1);
    ui::UINode coin(group(goldPanel, "Coin", -82.0f, 0.0f));
    coin.image(ui::icon(ui::Icon::Coin), D_FACE);
    coin.sprite()->setSize(52.0f, 52.0f);
    // The pill is 230 wide and ends at 115 from its centre. Starting at -46 with a width of 150,
    // the number ends by 104, so even a large sum shrinks rather than running over the edge.
    fitTo(text(goldPanel, "gold", -46.0f, 0.0f, "0", 40.0f, palette::GOLD, Align::Left), 150.0f, 20.0f);

    // The car's name and class.
    dlg->carName = text(n, "CarName", 0.0f, 450.0f, "", 70.0f, palette::TEXT);
    Node* badges = group(n, "Badges", 0.0f, 372.0f);
    // The three badges share one place, so no more than one should be active at a time.
    dlg->rankSImg = classBadge(badges, "rankS", "S", glm::vec4(0.9f, 0.22f, 0.3f, 1.0f));
    dlg->rankAImg = classBadge(badges, "rankA", "A", glm::vec4(0.93f, 0.55f, 0.1f, 1.0f));
    dlg->rankBImg = classBadge(badges, "rankB", "B", glm::vec4(0.22f, 0.55f, 0.9f, 1.0f));

    // Browsing.
    imageButton<game::SelectCarDlg>(n, "LeftBtn", -292.0f, 120.0f, menu::art(menu::Art::ArrowLeft), dlg,
                                    &game::SelectCarDlg::OnClick);
    imageButton<game::SelectCarDlg>(n, "RightBtn", 292.0f, 120.0f, menu::art(menu::Art::ArrowRight), dlg,
                                    &game::SelectCarDlg::OnClick);

    // Under a car not yet owned: a padlock on a dark pill at the front of the turntable.
    Node* lock = group(n, "LockMask", 0.0f, -30.0f);
    box(lock, "Shade", 0.0f, 0.0f, 300.0f, 84.0f, glm::vec4(0.0f, 0.0f, 0.0f, 0.6f), 42.0f, D_PANEL);
    ui::UINode lockIcon(group(lock, "Padlock", -102.0f, 4.0f));
    lockIcon.image(menu::art(menu::Art::Padlock), D_FACE).scale(0.42f);
    text(lock, "Label", 32.0f, 0.0f, "LOCKED", 40.0f, palette::GOLD);
    dlg->lockMask = lock;

    // The figures of the car on show.
    Node* info = framedPanel(n, "InfoPanel", 0.0f, -250.0f, 660.0f, 330.0f);
    dlg->infoPanel = info;
    // The rows are placed from the centre of the panel, whose face reaches 165 up and down; the
    // lowest row, the price, is at -118.
    dlg->speedBar = statBar(info, "Speed", 115.0f, "SPEED");
    dlg->accBar = statBar(info, "Acc", 60.0f, "ACCEL");
    dlg->handleBar = statBar(info, "Handle", 5.0f, "HANDLING");
    Node* livesRow = group(info, "LivesRow", 0.0f, -55.0f);
    text(livesRow, "Caption", -300.0f, 0.0f, "LIVES", 32.0f, palette::DIM, Align::Left);
    // Makes one strip of hearts per car, not one node per heart, and stores them in car order, so
    // the index into lifes is the car's index.
    for (int i = 0; i < game::Global::MAX_CAR_NUM; ++i) {
        ui::UINode hearts(group(livesRow, "Life" + std::to_string(i), -100.0f, 0.0f));
        hearts.image(ui::icon(ui::Icon::Heart), D_FACE);
        UISprite* s = hearts.sprite();
        s->type = UISprite::Type::Tiled;
        s->pivot = engine::UIWidget::Pivot::Left;
        // A tiled sprite repeats its picture across its width, so a strip as wide as a number of
        // its own heights shows that many square hearts: a car with 3 lives gets a width of 3 *
        // height. The left pivot makes every strip start at -100, in line with the bars above, and
        // grow to the right.
        s->setWidth(static_cast<float>(game::Global::CAR_LIFE[static_cast<size_t>(i)]) * s->height());
        hearts.active(false);
        dlg->lifes.emplace_back(hearts.node());
    }
    Node* priceRow = group(info, "PriceRow", 0.0f, -118.0f);
    text(priceRow, "Caption", -300.0f, 0.0f, "PRICE", 32.0f, palette::DIM, Align::Left);
    ui::UINode priceCoin(group(priceRow, "Coin", -80.0f, 0.0f));
    priceCoin.image(ui::icon(ui::Icon::Coin), D_FACE);
    priceCoin.sprite()->setSize(44.0f, 44.0f);
    // The number is only a starting text. It begins at -60, just after the coin, which is 44 wide
    // and ends at -58.
    text(priceRow, "price", -60.0f, 0.0f, "2000", 40.0f, palette::GOLD, Align::Left);

    // Buy and race.
    Node* bottom = group(n, "BottomBar");
    bottom->addComponent<engine::UIAnchor>()->side = Side::Bottom;
    // Measured from the bottom of the window: with a height of 132 the buttons reach from 44 to
    // 176 units above it.
    bottom->getComponent<engine::UIAnchor>()->offset = glm::vec2(0.0f, 110.0f);
    UIButton* buy = textButton<game::SelectCarDlg>(bottom, "buyBtn", -172.0f, 0.0f, 312.0f, 132.0f, palette::ORANGE,
                                                   "BUY", 60.0f, dlg, &game::SelectCarDlg::OnClick);
    UIButton* race = textButton<game::SelectCarDlg>(bottom, "playBtn", 172.0f, 0.0f, 312.0f, 132.0f, palette::GREEN,
                                                    "RACE!", 60.0f, dlg, &game::SelectCarDlg::OnClick);
    auto* place = bottom->addComponent<RaceButtonPlace>();
    place->buy = engine::Ref<Node>(buy->node());
    place->race = engine::Ref<Node>(race->node());
    // The same 172 at which the race button was created above. The two must agree, or the button
    // would jump when it is first placed. Side by side the buttons cover -328 to -16 and 16 to
    // 328.
    place->besideX = 172.0f;
    // Free gold by video, shown only while the offers by video are on.
    UIButton* freeBtn = textButton<game::SelectCarDlg>(n, "FreeBtn", 250.0f, 372.0f, 170.0f, 64.0f, palette::PURPLE,
                                                       "+1000", 36.0f, dlg, &game::SelectCarDlg::OnClick);
    freeBtn->node()->setActive(false);

    n->setActive(false);
}

// ---- Popups -------------------------------------------------------------------------------

// A dialog panel at its slid-out place, with a title and a message.
Node* dialogPanel(Node* layer, const std::string& name, float h, const std::string& title,
                  const std::string& line1, const std::string& line2) {
    // The texts are placed from the panel's top edge, so they keep their distance to it for any
    // height: with h = 460 the title is at 160, the first line at 80 and the second at 34. Buttons
    // are added by the caller, who picks their y from the panel's centre.
    Node* n = group(layer, name);
    // Replaces the centre position given by group(), so that the dialog starts out of the way and
    // has to be slid in.
    n->setLocalPosition(game::ConfirmDlg::HIDDEN_POS);
    framedPanel(n, "Frame", 0.0f, 0.0f, 600.0f, h);
    text(n, "Title", 0.0f, h * 0.5f - 70.0f, title, 50.0f, palette::GOLD);
    text(n, "Text1", 0.0f, h * 0.5f - 150.0f, line1, 34.0f, palette::TEXT);
    // An empty second line creates no node at all, which leaves the space free for something else,
    // such as the coin in the gold dialog.
    if (!line2.empty()) text(n, "Text2", 0.0f, h * 0.5f - 196.0f, line2, 34.0f, palette::TEXT);
    return n;
}

// The clicks are bound to the base class's OnBtnClick, so any dialog derived from ConfirmDlg can
// use the pair. At -140 and 140 with a width of 250 they cover -265 to 265 together, with a gap of
// 30.
template <class T>
void confirmButtons(Node* dlgNode, T* dlg, float y, const std::string& confirm, const std::string& cancel) {
    textButton<game::ConfirmDlg>(dlgNode, "confirmBtn", -140.0f, y, 250.0f, 104.0f, palette::GREEN, confirm, 44.0f, dlg,
                                 &game::ConfirmDlg::OnBtnClick);
    textButton<game::ConfirmDlg>(dlgNode, "cancelBtn", 140.0f, y, 250.0f, 104.0f, palette::GREY, cancel, 44.0f, dlg,
                                 &game::ConfirmDlg::OnBtnClick);
}

void buildPopups(Node* layer) {
    ui::UINode back(group(layer, "Background"));
    // Depth -5 puts the shade above backdrops and below every panel. Its collider is as large as
    // the shade itself, so a press beside a dialog lands here.
    back.box(4000.0f, 4000.0f, palette::SHADE, 0.0f, -5).collider(4000.0f, 4000.0f);
    back.active(false);

    Node* loading = group(layer, "Loading");
    // Unlike the dialogs below, this screen has no button and needs no pointer to its component.
    loading->addComponent<game::Loading>();
    framedPanel(loading, "Frame", 0.0f, 0.0f, 460.0f, 250.0f);
    text(loading, "Title", 0.0f, 45.0f, "LOADING", 58.0f, palette::GOLD);
    text(loading, "Num", 0.0f, -45.0f, "0%", 54.0f, palette::TEXT);
    loading->setActive(false);

    Node* rate = dialogPanel(layer, "RateDlg", 460.0f, "ENJOYING IT?", "Give Nitro Lanes a rating", "in the store!");
    auto* rateDlg = rate->addComponent<game::RateDlg>();
    // The cast makes the template work with the base type, for which the button handler is
    // declared.
    confirmButtons(rate, static_cast<game::ConfirmDlg*>(rateDlg), -140.0f, "RATE", "LATER");
    rate->setActive(false);

    Node* quit = dialogPanel(layer, "QuitDlg", 560.0f, "LEAVING?", "Rate the game before you go,", "or quit now.");
    auto* quitDlg = quit->addComponent<game::QuitDlg>();
    confirmButtons(quit, static_cast<game::ConfirmDlg*>(quitDlg), -100.0f, "RATE", "STAY");
    // Its width of 530 matches the pair above, which spans -265 to 265. The pair ends at -152 and
    // this button starts at -165, so the taller panel of 560 is needed to hold all three.
    textButton<game::ConfirmDlg>(quit, "exitBtn", 0.0f, -210.0f, 530.0f, 90.0f, palette::RED, "QUIT", 44.0f,
                                 static_cast<game::ConfirmDlg*>(quitDlg), &game::ConfirmDlg::OnBtnClick);
    quit->setActive(false);

    // The sum in the message comes from the game's constant, so the text stays right if the amount
    // changes.
    Node* gold = dialogPanel(layer, "NotEnoughGoldDlg", 480.0f, "NOT ENOUGH GOLD",
                             "Watch a video for " + std::to_string(game::Global::FREE_GOLD_COUNT) + " gold?", "");
    ui::UINode goldCoin(group(gold, "Coin", 0.0f, 10.0f));
    goldCoin.image(ui::icon(ui::Icon::Coin), D_FACE);
    auto* goldDlg = gold->addComponent<game::NotEnoughGoldDlg>();
    confirmButtons(gold, static_cast<game::ConfirmDlg*>(goldDlg), -150.0f, "WATCH", "CLOSE");
    gold->setActive(false);

    // The extra-life gift box before a race.
    Node* ad = group(layer, "LifeAD");
    // This one is not a ConfirmDlg: it is made with group() at the centre instead of
    // dialogPanel(), and its buttons go to handlers of their own.
    auto* adDlg = ad->addComponent<game::AdToolDlg>();
    framedPanel(ad, "Frame", 0.0f, 0.0f, 600.0f, 640.0f);
    text(ad, "Title", 0.0f, 250.0f, "FREE GIFT", 60.0f, palette::GOLD);
    ui::UINode giftBox(group(ad, "GiftBox", 0.0f, 40.0f));
    giftBox.image(menu::art(menu::Art::GiftBox), D_FACE);
    // The box itself is the button for the video; the "startBtn" below goes straight to
    // startRacing().
    giftBox.button()->bindClick<game::AdToolDlg>(adDlg, &game::AdToolDlg::showAd);
    auto* anim = giftBox.node()->addComponent<engine::UIAnimation>();
    // The resting state: it sets the scale back to 1, so the box does not keep a size left over
    // from the wobble.
    anim->clips.push_back({"BoxState0", 0.01f, false, [](Node* node, float) {
                               if (node) node->setLocalScale(glm::vec3(1.0f));
                           }});
    // A wobble that dies away. The factor 1 - t shrinks the swing to nothing at t = 1, where the
    // scale is 1 again, as it is at t = 0. The first and largest swing is near t = 0.13: 1 + 0.25
    // * 0.87, about 1.22.
    anim->clips.push_back({"BoxState1", game::AdToolDlg::OPEN_DELAY, false, [](Node* node, float t) {
                               if (node) node->setLocalScale(glm::vec3(1.0f + 0.25f * std::sin(t * 12.0f) * (1.0f - t)));
                           }});
    adDlg->adAnim = anim;
    // This hint and "adsTxt" below lie at the same place under the box, each in a node of its own,
    // so the dialog can switch between them as a whole.
    Node* guide = group(ad, "guide");
    text(guide, "Text", 0.0f, -120.0f, "Tap the box: an extra life!", 36.0f, palette::TEXT);
    adDlg->guide = guide;
    Node* adsTxt = group(ad, "adsTxt");
    text(adsTxt, "Text", 0.0f, -120.0f, "Watch an ad for an extra life", 36.0f, palette::TEXT);
    adDlg->adsTxt = adsTxt;
    textButton<game::AdToolDlg>(ad, "startBtn", 0.0f, -230.0f, 360.0f, 110.0f, palette::GREEN, "RACE!", 54.0f,
                                adDlg, &game::AdToolDlg::startRacing);
    ad->setActive(false);
}

}  // namespace

void buildMenuScreens() {
    configureGlobal();
    buildAdBridge();  // the first scene of a run starts the ad side; later loads reuse it
    buildMenuSoundPlayer();
    // The showroom has to be built before the screens, as buildSelectCar() takes its turntable.
    Node* showCars = buildShowroom();

    Node* base = ui::buildUIRoot("UIRoot", "BaseUIRoot", 0);
    // The four screens are siblings in one layer, all built up front. Changing screens is then a
    // matter of activating one and deactivating another.
    Node* mainUI = group(ui::anchorOf(base), "MainUI");
    buildMainMenu(mainUI);
    buildHelp(mainUI);
    buildRank(mainUI);
    buildSelectCar(mainUI, showCars);

    Node* popupRoot = ui::buildUIRoot("PopupUIRoot", "PopupUIRoot", 10);
    Node* panel = group(ui::anchorOf(popupRoot), "Panel");
    panel->addComponent<engine::UIPanel>()->depth = 50;
    buildPopups(panel);
    // The panel is switched off as a whole, and each popup in it, like the shared background, is
    // off as well. To show one, both the panel and the popup's own node have to be activated.
    panel->setActive(false);
}

void registerMenuScenes() {
    // Both names share one builder, so the two scenes are always identical. Registering only
    // stores the function; nothing is built until a scene is loaded. The check for an existing
    // name is what makes repeated calls harmless.
    for (const char* name : MENU_SCENE_NAMES)
        if (!engine::SceneManager::hasScene(name)) engine::SceneManager::registerScene(name, buildMenuScreens);
}

}  // namespace content
