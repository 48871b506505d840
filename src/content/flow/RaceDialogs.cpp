// The race scene's dialogs: countdown, pause, game over with its name entry, and loading.
#include "content/audio/Sounds.h"
#include "content/flow/FlowContent.h"
#include "content/flow/FlowWidgets.h"
#include "engine/audio/Audio.h"
#include "engine/core/Log.h"
#include "engine/input/Devices.h"
#include "engine/ui/UICamera.h"
#include "engine/ui/UIRoot.h"
#include "game/screens/CountDownShow.h"
#include "game/screens/Loading.h"
#include "game/screens/OverDlg.h"
#include "game/screens/PauseDlg.h"
#include "game/screens/SoundButton.h"

namespace content {

using engine::Node;
using namespace flow;

namespace {

// Names the controls at hand on the countdown's hint each time it opens.
class ControlsHint final : public engine::Component {
public:
    // Rewrites the label on its own node, so it has to sit beside a UILabel; without one it does
    // nothing. The devices are asked again on each enable, so a controller plugged in between two
    // countdowns changes the line.
    void onEnable() override {
        if (auto* l = node()->getComponent<engine::UILabel>())
            l->setText(controlsHint(engine::Devices::keyboardPresent(), engine::Devices::controllerPresent()));
    }
};

// Turns a dialog's method into a button callback. The Ref is looked up at the moment of the click,
// so a click after the dialog is gone is ignored. The method gets no argument: buttons that share
// a callback are not told apart by it.
template <class T>
std::function<void()> clickOf(T* dialog, void (T::*fn)()) {
    engine::Ref<T> ref(dialog);
    return [ref, fn] {
        if (T* d = ref.get()) (d->*fn)();
    };
}

Node* findOrCreate(Node* parent, const char* name) {
    if (Node* n = parent->find(name)) return n;
    return Node::create(name, parent);
}

void buildCountDown(Node* layer) {
    Node* n = Node::create("CountDown", layer);
    auto* dlg = n->addComponent<game::CountDownShow>();
    dlg->enabledBackground = false;  // the race shows through; nothing is blocked
    // The countdown carries its own audio source with the clip already set, and the dialog gets a
    // pointer to it as lastBeep.
    auto* ring = n->addComponent<engine::AudioSource>();
    ring->clip = sounds::clip("startLast");
    dlg->lastBeep = ring;

    Node* hint = group(n, "Hint", glm::vec2(0.0f, -40.0f));
    box(hint, "Frame", glm::vec2(0.0f), glm::vec2(620.0f, 250.0f), colors::PANEL, 36.0f);
    text(hint, "Tap", glm::vec2(0.0f, 45.0f), "TAP TO START", 68.0f, colors::ACCENT);
    // The two false values give the tilt line, which only fills the label until ControlsHint
    // rewrites it on its first enable.
    engine::UILabel* help = text(hint, "Help", glm::vec2(0.0f, -50.0f), controlsHint(false, false), 30.0f, colors::DIM_TEXT);
    help->setWidth(580.0f);  // inside the frame, whatever the line says
    help->minFontSize = 22.0f;
    help->node()->addComponent<ControlsHint>();

    Node* digits = group(n, "Digits", glm::vec2(0.0f, 160.0f));
    const char* figures[] = {"3", "2", "1"};
    const glm::vec4 discs[] = {colors::RED, colors::ORANGE, colors::GREEN};
    // Pairs each figure with its disc: i = 0 makes "Num3" on red, i = 2 makes "Num1" on green. The
    // nodes go into nums in that order, 3 first, and all start hidden.
    for (int i = 0; i < 3; ++i) {
        Node* d = group(digits, std::string("Num") + figures[i]);
        // A radius of 140 is half of the 280 side, which makes the box a circle.
        box(d, "Disc", glm::vec2(0.0f), glm::vec2(280.0f), discs[i], 140.0f, 1);
        text(d, "Figure", glm::vec2(0.0f, 6.0f), figures[i], 190.0f, colors::TEXT, 3);
        d->setActive(false);
        dlg->nums.emplace_back(d);
    }
    n->setActive(false);
}

void buildPause(Node* layer) {
    Node* n = Node::create("DlgPause", layer);
    auto* dlg = n->addComponent<game::PauseDlg>();
    framedPanel(n, "Frame", glm::vec2(0.0f, 20.0f), glm::vec2(540.0f, 840.0f));
    text(n, "Title", glm::vec2(0.0f, 350.0f), "PAUSED", 76.0f, colors::ACCENT);

    // The three buttons share this callback, and each button takes its own copy. Their nodes are
    // kept for the dialog's btns list below.
    const auto click = clickOf(dlg, &game::PauseDlg::OnClick);
    const glm::vec2 size(420.0f, 120.0f);
    Node* cont = button(n, "Continue", glm::vec2(0.0f, 190.0f), size, colors::GREEN, "CONTINUE", 50.0f, click)->node();
    Node* restart = button(n, "Restart", glm::vec2(0.0f, 40.0f), size, colors::BLUE, "RESTART", 50.0f, click)->node();
    Node* menu = button(n, "Menu", glm::vec2(0.0f, -110.0f), size, colors::ORANGE, "MENU", 50.0f, click)->node();

    Node* soundNode = group(n, "SoundBtn", glm::vec2(0.0f, -270.0f));
    auto* sound = soundNode->addComponent<game::SoundButton>();
    const auto soundClick = clickOf(sound, &game::SoundButton::OnClick);
    // Both sound buttons lie at the same spot and call the same method. Only the ON one starts
    // active, so one shows at a time; a change to the size or place of one has to be made to the
    // other.
    Node* on = button(soundNode, "SoundOn", glm::vec2(0.0f), glm::vec2(420.0f, 110.0f), colors::PURPLE, "SOUND: ON",
                      44.0f, soundClick)->node();
    Node* off = button(soundNode, "SoundOff", glm::vec2(0.0f), glm::vec2(420.0f, 110.0f), colors::GREY, "SOUND: OFF",
                       44.0f, soundClick)->node();
    off->setActive(false);
    // The order matters to whoever reads the list by index: ON is first, OFF second.
    sound->btns = {on, off};

    // The last entry is the node that groups both sound buttons, not one of the buttons.
    dlg->btns = {cont, restart, menu, soundNode};
    n->setActive(false);
}

// One row of the result panel: a caption on the left, the value (named for the dialog) on the right.
void resultRow(Node* panel, float y, const char* caption, const char* valueName, const glm::vec4& valueColor) {
    // The caption starts at x = -240 and grows to the right, while the value ends at x = 240 and
    // grows to the left. For "Distance" the nodes are "DistanceCaption" and "Distance"; the plain
    // name belongs to the value, so renaming it affects the dialog.
    text(panel, std::string(valueName) + "Caption", glm::vec2(-240.0f, y), caption, 38.0f, colors::DIM_TEXT, 2,
         engine::UILabel::Alignment::Left);
    engine::UILabel* value =
        text(panel, valueName, glm::vec2(240.0f, y), "0", 48.0f, valueColor, 2, engine::UILabel::Alignment::Right);
    value->setWidth(270.0f);  // from the caption's end to the panel's edge
    value->minFontSize = 22.0f;
}

void buildOver(Node* layer) {
    Node* n = Node::create("DlgOver", layer);
    auto* dlg = n->addComponent<game::OverDlg>();
    const auto click = clickOf(dlg, &game::OverDlg::OnClick);

    // Holds the result and the name entry side by side, so moving this one node moves both panels.
    Node* panels = group(n, "HighScorePanel", glm::vec2(0.0f, 230.0f));

    Node* result = framedPanel(panels, "HighScore", glm::vec2(0.0f), glm::vec2(600.0f, 560.0f));
    text(result, "Title", glm::vec2(0.0f, 205.0f), "GAME OVER", 70.0f, colors::ACCENT);
    resultRow(result, 85.0f, "DISTANCE", "Distance", colors::TEXT);
    resultRow(result, -5.0f, "SCORE", "Score", colors::TEXT);
    resultRow(result, -95.0f, "TIME", "Time", colors::TEXT);
    resultRow(result, -185.0f, "GOLD", "Gold", colors::ACCENT);

    // At x = 820 the panel's left edge, with its border, is at 820 - 306 = 514, past the 360 where
    // a 720-wide screen ends. It therefore starts outside that view, and is inactive as well.
    // Shifting the parent left by 820 would centre it.
    Node* names = framedPanel(panels, "SubmitScore", glm::vec2(820.0f, 0.0f), glm::vec2(600.0f, 560.0f));
    text(names, "Title", glm::vec2(0.0f, 205.0f), "NEW SCORE", 66.0f, colors::ACCENT);
    Node* yours = group(names, "YOUscore", glm::vec2(0.0f, 100.0f));
    text(yours, "Caption", glm::vec2(0.0f, 30.0f), "YOUR SCORE", 32.0f, colors::DIM_TEXT);
    engine::UILabel* yourScore = text(yours, "Score", glm::vec2(0.0f, -25.0f), "0", 58.0f, colors::TEXT);
    yourScore->setWidth(540.0f);
    yourScore->minFontSize = 26.0f;
    text(names, "NameCaption", glm::vec2(0.0f, -5.0f), "YOUR NAME", 32.0f, colors::DIM_TEXT);
    engine::UISprite* field = box(names, "EnterName", glm::vec2(0.0f, -75.0f), glm::vec2(480.0f, 96.0f),
                                  colors::INSET, 22.0f, 1);
    Node* fieldNode = field->node();
    // The hit box has the size of the drawn field, so the two numbers have to change together.
    hitBox(fieldNode, glm::vec2(480.0f, 96.0f));
    // Before the input, so that it sees the first key of a frame before the input takes it.
    auto* start = fieldNode->addComponent<game::EnterNameStart>();
    start->dialog = dlg;
    auto* input = fieldNode->addComponent<engine::UIInput>();
    // The input writes into this label, which starts empty and lies at depth 3, in front of the
    // field's 1.
    input->label = text(fieldNode, "Text", glm::vec2(0.0f), "", 46.0f, colors::TEXT, 3);
    input->label->setWidth(440.0f);  // inside the field's rounded ends
    input->label->minFontSize = 22.0f;
    button(names, "Yes", glm::vec2(-130.0f, -200.0f), glm::vec2(230.0f, 100.0f), colors::GREEN, "YES", 46.0f, click);
    button(names, "No", glm::vec2(130.0f, -200.0f), glm::vec2(230.0f, 100.0f), colors::RED, "NO", 46.0f, click);
    names->setActive(false);

    Node* menu = group(n, "OverMenuPanel", glm::vec2(0.0f, -200.0f));
    // The columns are 310 apart and the buttons 290 wide, which leaves a gap of 20. The first row
    // is taller than the two below it.
    const glm::vec2 big(290.0f, 120.0f), small(290.0f, 104.0f);
    button(menu, "Restart", glm::vec2(-155.0f, 0.0f), big, colors::GREEN, "RESTART", 48.0f, click);
    button(menu, "Menu", glm::vec2(155.0f, 0.0f), big, colors::ORANGE, "MENU", 48.0f, click);
    button(menu, "Submit", glm::vec2(-155.0f, -140.0f), small, colors::BLUE, "SUBMIT", 42.0f, click);
    // From here on the node names differ from the captions: "Box" reads GIFT BOX, "Free" reads
    // FREE GOLD and "Video" reads REVIVE. Captions can change freely, but the names identify the
    // nodes.
    button(menu, "Box", glm::vec2(155.0f, -140.0f), small, colors::PURPLE, "GIFT BOX", 42.0f, click);
    button(menu, "Free", glm::vec2(-155.0f, -270.0f), small, colors::ACCENT, "FREE GOLD", 40.0f, click);
    button(menu, "Video", glm::vec2(155.0f, -270.0f), small, colors::RED, "REVIVE", 40.0f, click);
    n->setActive(false);
}

// buildMenuScene lays out the same Frame, Title and Num for its own loading box, so a change here
// has to be repeated there to keep the two alike.
void buildLoading(Node* layer) {
    Node* n = Node::create("Loading", layer);
    n->addComponent<game::Loading>();
    framedPanel(n, "Frame", glm::vec2(0.0f), glm::vec2(460.0f, 250.0f));
    text(n, "Title", glm::vec2(0.0f, 45.0f), "LOADING", 58.0f, colors::ACCENT);
    text(n, "Num", glm::vec2(0.0f, -45.0f), "0%", 54.0f, colors::TEXT);
    n->setActive(false);
}

}  // namespace

Node* buildRaceDialogs(Node* uiRoot) {
    if (!uiRoot) {
        engine::Log::error("buildRaceDialogs: no UI root to put the race dialogs under");
        return nullptr;
    }
    // The root and camera components are added only where they are missing, so those the HUD
    // brought along stay as they are.
    if (!uiRoot->getComponent<engine::UIRoot>()) uiRoot->addComponent<engine::UIRoot>();
    Node* cam = findOrCreate(uiRoot, "Camera");
    if (!cam->getComponent<engine::UICamera>()) cam->addComponent<engine::UICamera>();
    Node* anchor = findOrCreate(cam, "Anchor");

    // Unlike the camera and the anchor, the layer is made anew on each call, so a second call for
    // the same root would add a second set of dialogs.
    Node* layer = Node::create("GameDlg", anchor);
    layer->addComponent<engine::UIPanel>()->depth = 50;  // in front of the HUD

    // Covers the screen and takes the touches meant for the HUD while a dialog that shows it is open.
    engine::UISprite* back = box(layer, "Background", glm::vec2(0.0f), glm::vec2(4000.0f), colors::SHADE, 0.0f, -1);
    // At 4000 units the shade and its hit box reach well past the 720 x 1280 design area, which
    // also covers wide windows. Depth -1 keeps the shade behind the dialogs' own boxes.
    hitBox(back->node(), glm::vec2(4000.0f));
    back->node()->setActive(false);

    buildCountDown(layer);
    buildPause(layer);
    buildOver(layer);
    buildLoading(layer);
    // Each dialog has already switched itself off, so showing one takes two steps: activating this
    // layer and activating the dialog.
    layer->setActive(false);
    return layer;
}

std::string controlsHint(bool keyboard, bool controller) {
    // The controller is tested first, so with both devices present the stick line is returned.
    if (controller) return "Stick to steer  -  hold A for NITRO";
    if (keyboard) return "\u2190 \u2192 to steer  -  hold Space for NITRO";
    return "Tilt to steer  -  hold NITRO to boost";
}

}  // namespace content
