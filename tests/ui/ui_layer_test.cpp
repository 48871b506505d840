// The engine's UI layer: the reference space fitted to the window, anchors, hit-testing from the
// front, clicks, named control actions, text input, sliders, button looks and the draw list.
#include "ui/UiFixture.h"
#include "engine/render/Canvas2D.h"
#include <algorithm>
#include <cmath>

using namespace engine;
using uitest::UiFixture;

TEST(UiSpace, ReferenceFitsTheWindowBySmallerScale) {
    struct Case {
        int w, h;
        float scale;
        glm::vec2 half;  // visible half size in units
    };
    const Case cases[] = {
        {720, 1280, 1.0f, {360, 640}},
        {540, 960, 0.75f, {360, 640}},
        {1280, 1280, 1.0f, {640, 640}},   // wider than portrait: extra room left and right
        {720, 1920, 1.0f, {360, 960}},    // taller: extra room above and below
        {1920, 1080, 0.84375f, {1137.7778f, 640}},
    };
    for (const Case& c : cases) {
        Screen::setSize(c.w, c.h);
        EXPECT_FLOAT_EQ(UIRoot::scale(), c.scale) << c.w << "x" << c.h;
        EXPECT_NEAR(UIRoot::visibleHalfSize().x, c.half.x, 1e-3) << c.w << "x" << c.h;
        EXPECT_NEAR(UIRoot::visibleHalfSize().y, c.half.y, 1e-3) << c.w << "x" << c.h;
        // Centre, y up, and back again.
        EXPECT_EQ(UIRoot::uiToScreen({0, 0}), glm::vec2(c.w / 2.0f, c.h / 2.0f));
        const glm::vec2 topLeft = UIRoot::uiToScreen({-c.half.x, c.half.y});
        EXPECT_NEAR(topLeft.x, 0, 1e-3);
        EXPECT_NEAR(topLeft.y, 0, 1e-3);
        const glm::vec2 back = UIRoot::screenToUi(UIRoot::uiToScreen({123, -456}));
        EXPECT_NEAR(back.x, 123, 1e-3);
        EXPECT_NEAR(back.y, -456, 1e-3);
    }
    Screen::setSize(540, 960);
}

TEST_F(UiFixture, AnchorsFollowTheVisibleCorners) {
    Node* anchor = makeTree();
    Node* corner = Node::create("Corner", anchor);
    auto* a = corner->addComponent<UIAnchor>();
    a->side = UIAnchor::Side::BottomRight;
    a->offset = {-100, 80};
    frames(1);
    EXPECT_EQ(UIRoot::uiPosition(corner), glm::vec2(260, -560));
    Screen::setSize(1280, 1280);  // square: the right edge moves out to 640
    frames(1);
    EXPECT_EQ(UIRoot::uiPosition(corner), glm::vec2(540, -560));
}

TEST_F(UiFixture, TapHitsTheFrontControlAndClicks) {
    Node* anchor = makeTree();
    int backClicks = 0, frontClicks = 0;
    UIButton* back = makeButton(anchor, "Back", {0, 0}, {300, 300}, 1);
    UIButton* front = makeButton(anchor, "Front", {50, 0}, {100, 100}, 5);
    back->onClick.push_back([&] { ++backClicks; });
    front->onClick.push_back([&] { ++frontClicks; });
    frames(1);

    tapAt({50, 0});  // both boxes: the higher depth is in front
    EXPECT_EQ(frontClicks, 1);
    EXPECT_EQ(backClicks, 0);
    EXPECT_EQ(UICamera::lastHitName(), "Front");

    tapAt({-100, 0});  // only the back one
    EXPECT_EQ(backClicks, 1);
    EXPECT_EQ(UICamera::lastHitName(), "Back");

    // A switched-off collider lets the touch through to what lies behind.
    front->node()->getComponent<UICollider>()->setEnabled(false);
    tapAt({50, 0});
    EXPECT_EQ(frontClicks, 1);
    EXPECT_EQ(backClicks, 2);

    // A camera without input takes no touches at all.
    camera->useTouch = camera->useMouse = false;
    tapAt({-100, 0});
    EXPECT_EQ(backClicks, 2);
    camera->useMouse = true;
    tapAt({-100, 0});
    EXPECT_EQ(backClicks, 3);

    tapAt({340, 600});  // nothing there: nothing happens, the last hit stays
    EXPECT_EQ(UICamera::lastHitName(), "Back");
}

TEST_F(UiFixture, PanelsAndTreesOrderTheFront) {
    Node* base = makeTree("UIRoot", 0);
    Node* popup = makeTree("PopupRoot", 1);
    Node* layer = Node::create("Layer", popup);
    layer->addComponent<UIPanel>()->depth = 0;
    // The popup tree is in front of the base tree whatever the widget depths say.
    makeButton(base, "Under", {0, 0}, {200, 200}, 100);
    makeButton(layer, "Over", {0, 0}, {200, 200}, 0);
    // Within a tree a higher panel wins over widget depth.
    Node* high = Node::create("High", base);
    high->addComponent<UIPanel>()->depth = 3;
    makeButton(high, "InHighPanel", {200, 300}, {100, 100}, 0);
    makeButton(base, "Plain", {200, 300}, {100, 100}, 50);
    frames(1);
    tapAt({0, 0});
    EXPECT_EQ(UICamera::lastHitName(), "Over");
    tapAt({200, 300});
    EXPECT_EQ(UICamera::lastHitName(), "InHighPanel");
    // Equal depths: the later node is in front.
    makeButton(base, "Later", {-200, -300}, {100, 100});
    makeButton(base, "Latest", {-200, -300}, {100, 100});
    frames(1);
    tapAt({-200, -300});
    EXPECT_EQ(UICamera::lastHitName(), "Latest");
}

TEST_F(UiFixture, HoldAndDragOffReleasesWithoutClick) {
    Node* anchor = makeTree();
    UIButton* b = makeButton(anchor, "Btn", {0, 0}, {100, 100});
    int presses = 0, releases = 0, clicks = 0;
    b->onPress = [&] { ++presses; };
    b->onRelease = [&] { ++releases; };
    b->onClick.push_back([&] { ++clicks; });
    frames(1);
    downAt({0, 0});
    EXPECT_EQ(presses, 1);
    EXPECT_TRUE(b->pressed());
    frames(3);  // held: no repeat
    EXPECT_EQ(presses, 1);
    moveTo({300, 300});
    up();
    EXPECT_EQ(releases, 1);
    EXPECT_EQ(clicks, 0);  // let go elsewhere
    EXPECT_FALSE(b->pressed());
    downAt({0, 0});
    up();
    EXPECT_EQ(clicks, 1);
}

TEST_F(UiFixture, NamedActionsGoThroughTheTouchPath) {
    Node* anchor = makeTree();
    std::vector<std::string> calls;
    UIButton* nitro = makeButton(anchor, "NitroBtn", {250, -500}, {200, 200});
    nitro->onPress = [&] { calls.push_back("press"); };
    nitro->onRelease = [&] { calls.push_back("release"); };
    nitro->onClick.push_back([&] { calls.push_back("click:" + UICamera::lastHitName()); });
    UIButton* other = makeButton(anchor, "Other", {0, 0}, {100, 100});
    other->onClick.push_back([&] { calls.push_back("other"); });
    frames(1);

    act(ControlAction::Kind::Press, "NitroBtn");
    EXPECT_EQ(calls, (std::vector<std::string>{"press"}));
    EXPECT_TRUE(nitro->pressed());
    EXPECT_EQ(UICamera::lastHitName(), "NitroBtn");
    act(ControlAction::Kind::Click, "Other");  // a second touch meanwhile
    act(ControlAction::Kind::Release, "NitroBtn");
    EXPECT_EQ(calls, (std::vector<std::string>{"press", "other", "release", "click:NitroBtn"}));
    EXPECT_FALSE(nitro->pressed());

    calls.clear();
    act(ControlAction::Kind::Click, "NitroBtn");
    EXPECT_EQ(calls, (std::vector<std::string>{"press", "release", "click:NitroBtn"}));
}

TEST_F(UiFixture, NamedActionOnAMissingOrCoveredControlDoesNothing) {
    Node* anchor = makeTree();
    int clicks = 0;
    UIButton* b = makeButton(anchor, "PauseBtn", {0, 0}, {100, 100});
    b->onClick.push_back([&] { ++clicks; });
    frames(1);
    auto logged = [this](const std::string& needle) {
        return std::any_of(infos.begin(), infos.end(), [&](const std::string& s) { return s.find(needle) != std::string::npos; });
    };

    act(ControlAction::Kind::Click, "NoSuchBtn");
    EXPECT_TRUE(logged("NoSuchBtn"));
    b->node()->setActive(false);  // not on screen
    act(ControlAction::Kind::Click, "PauseBtn");
    EXPECT_EQ(clicks, 0);
    b->node()->setActive(true);
    camera->useTouch = camera->useMouse = false;  // covered by a popup
    infos.clear();
    act(ControlAction::Kind::Click, "PauseBtn");
    EXPECT_EQ(clicks, 0);
    EXPECT_TRUE(logged("covered"));
    camera->useTouch = true;
    act(ControlAction::Kind::Click, "PauseBtn");
    EXPECT_EQ(clicks, 1);
    // A full-screen blocker in front (a dialog's background) stops it as it stops a touch.
    Node* blocker = Node::create("Background", anchor);
    blocker->addComponent<UISprite>()->depth = 50;
    blocker->addComponent<UICollider>()->setSize({720, 1280, 0});
    frames(1);
    infos.clear();
    act(ControlAction::Kind::Click, "PauseBtn");
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(logged("covered by \"Background\""));
}

TEST_F(UiFixture, HeldControlStillHearsItsReleaseWhenHidden) {
    Node* anchor = makeTree();
    int releases = 0;
    UIButton* b = makeButton(anchor, "NitroBtn", {0, 0}, {100, 100});
    b->onRelease = [&] { ++releases; };
    frames(1);
    act(ControlAction::Kind::Press, "NitroBtn");
    b->node()->setActive(false);
    b->node()->setActive(true);
    b->node()->getComponent<UICollider>()->setEnabled(false);
    act(ControlAction::Kind::Release, "NitroBtn");
    EXPECT_EQ(releases, 1);
}

TEST_F(UiFixture, TextInputTypesIntoTheFocusedField) {
    Node* anchor = makeTree();
    Node* field = Node::create("NameInput", anchor);
    field->addComponent<UISprite>()->setSize(400, 80);
    field->addComponent<UICollider>()->setSize({400, 80, 0});
    auto* label = Node::create("Label", field)->addComponent<UILabel>();
    auto* input = field->addComponent<UIInput>();
    input->defaultText = "Your name";
    input->characterLimit = 8;
    std::string submitted;
    input->onSubmit = [&](const std::string& v) { submitted = v; };
    frames(1);
    EXPECT_EQ(label->text(), "Your name");

    auto type = [this](const std::string& t) {
        driver.pending.push_back([t] { Input::typeText(t); });
        frames(1);
    };
    type("ignored");  // nothing is focused
    EXPECT_EQ(input->value(), "");

    act(ControlAction::Kind::Click, "NameInput");
    EXPECT_TRUE(input->isSelected());
    type("Zoë");
    EXPECT_EQ(input->value(), "Zoë");
    EXPECT_EQ(label->text().rfind("Zoë", 0), 0u);  // with or without the caret
    type("\b\bra Lane Racer");  // backspace removes a whole character; the limit cuts the rest
    EXPECT_EQ(input->value(), "Zra Lane");
    type("\n");
    EXPECT_EQ(submitted, "Zra Lane");
    EXPECT_FALSE(input->isSelected());
    EXPECT_EQ(label->text(), "Zra Lane");

    act(ControlAction::Kind::Click, "NameInput");
    tapAt({0, 500});  // a touch elsewhere drops the focus
    EXPECT_EQ(UIInput::selection(), nullptr);
}

TEST_F(UiFixture, SliderFollowsTheDrag) {
    Node* anchor = makeTree();
    Node* bar = Node::create("Slider", anchor);
    bar->addComponent<UICollider>()->setSize({400, 40, 0});
    auto* fg = Node::create("Fg", bar)->addComponent<UISprite>();
    fg->setSize(400, 40);
    fg->type = UISprite::Type::Filled;
    auto* slider = bar->addComponent<UISlider>();
    slider->foreground = fg;
    float reported = -1;
    slider->onChange = [&](float v) { reported = v; };
    frames(1);
    downAt({-100, 0});  // a quarter of the way along
    EXPECT_NEAR(slider->value(), 0.25f, 1e-4);
    EXPECT_NEAR(fg->fillAmount(), 0.25f, 1e-4);
    moveTo({500, 0});  // past the end: clamped
    EXPECT_FLOAT_EQ(slider->value(), 1.0f);
    EXPECT_FLOAT_EQ(reported, 1.0f);
    up();
    slider->numberOfSteps = 5;
    slider->setValue(0.6f);
    EXPECT_FLOAT_EQ(slider->value(), 0.5f);
}

TEST_F(UiFixture, ButtonLooksFollowPressAndEnable) {
    Node* anchor = makeTree();
    UIButton* b = makeButton(anchor, "Btn", {0, 0}, {100, 100});
    auto* sprite = b->node()->getComponent<UISprite>();
    sprite->color = {0.8f, 0.4f, 0.2f, 1.0f};
    frames(1);
    downAt({0, 0});
    EXPECT_LT(sprite->color.r, 0.8f);
    EXPECT_LT(b->node()->localScale().x, 1.0f);
    up();
    EXPECT_EQ(sprite->color, glm::vec4(0.8f, 0.4f, 0.2f, 1.0f));
    EXPECT_EQ(b->node()->localScale(), glm::vec3(1.0f));
    b->setIsEnabled(false);
    EXPECT_FALSE(b->isEnabled());
    EXPECT_NE(sprite->color, glm::vec4(0.8f, 0.4f, 0.2f, 1.0f));
    b->setIsEnabled(true);
    EXPECT_EQ(sprite->color, glm::vec4(0.8f, 0.4f, 0.2f, 1.0f));
}

TEST_F(UiFixture, DrawListIsBackToFrontInPixels) {
    Node* anchor = makeTree();
    Node* panel = Node::create("Panel", anchor);
    panel->addComponent<UIPanel>()->alpha = 0.5f;
    auto* box = panel->addComponent<UISprite>();
    box->setSize(720, 1280);
    box->depth = 0;
    box->cornerRadius = 20;
    Node* barNode = Node::create("Bar", anchor);
    barNode->setLocalPosition({0, -400, 0});
    auto* bar = barNode->addComponent<UISprite>();
    bar->setSize(400, 20);
    bar->depth = 2;
    bar->type = UISprite::Type::Filled;
    bar->setFillAmount(0.25f);
    bar->image = makeUIImage(8, 8);
    Node* textNode = Node::create("Score", anchor);
    textNode->setLocalPosition({-200, 600, 0});
    auto* label = textNode->addComponent<UILabel>();
    label->setText("1234");
    label->depth = 1;
    label->fontSize = 40;
    auto* hidden = Node::create("Gone", anchor)->addComponent<UISprite>();
    hidden->setAlpha(0.0f);
    frames(1);

    std::vector<UIDrawCommand> cmds;
    UIDraw::collect(cmds);
    ASSERT_EQ(cmds.size(), 3u);  // the transparent sprite is left out
    EXPECT_EQ(cmds[0].node, panel);
    EXPECT_EQ(cmds[1].node, textNode);
    EXPECT_EQ(cmds[2].node, barNode);
    // The full-screen box at 540 x 960 covers the window, at half alpha, radius scaled.
    EXPECT_EQ(cmds[0].kind, UIDrawCommand::Kind::Box);
    EXPECT_EQ(cmds[0].pos, glm::vec2(0, 0));
    EXPECT_EQ(cmds[0].size, glm::vec2(540, 960));
    EXPECT_FLOAT_EQ(cmds[0].color.a, 0.5f);
    EXPECT_FLOAT_EQ(cmds[0].radius, 15.0f);
    // The label's line is centred on its node: (-200, 600) units is (120, 30) pixels.
    EXPECT_EQ(cmds[1].kind, UIDrawCommand::Kind::Text);
    EXPECT_FLOAT_EQ(cmds[1].fontPx, 30.0f);
    EXPECT_FLOAT_EQ(cmds[1].pos.y + cmds[1].size.y * 0.5f, 30.0f);
    EXPECT_FLOAT_EQ(cmds[1].pos.x + cmds[1].size.x * 0.5f, 120.0f);
    // A quarter-filled bar shows its left quarter only.
    EXPECT_EQ(cmds[2].kind, UIDrawCommand::Kind::Image);
    EXPECT_FLOAT_EQ(cmds[2].size.x, 75.0f);
    EXPECT_FLOAT_EQ(cmds[2].pos.x, 270.0f - 150.0f);
    EXPECT_FLOAT_EQ(cmds[2].uv1.x, 0.25f);
    bar->setFillAmount(0.0f);
    UIDraw::collect(cmds);
    EXPECT_EQ(cmds.size(), 2u);
}

TEST_F(UiFixture, AnimationClipsPlayRewindAndStop) {
    Node* anchor = makeTree();
    Node* icon = Node::create("Icon", anchor);
    auto* s = icon->addComponent<UISprite>();
    auto* anim = icon->addComponent<UIAnimation>();
    anim->clips.push_back({"flash", 1.0f, false, [](Node* n, float t) {
                               n->getComponent<UISprite>()->setAlpha(t < 0.5f ? 0.2f : 1.0f);
                           }});
    frames(1);
    anim->play("flash");
    EXPECT_FLOAT_EQ(s->alpha(), 0.2f);
    frames(10);
    EXPECT_FLOAT_EQ(s->alpha(), 0.2f);
    frames(25);  // past its second
    EXPECT_FLOAT_EQ(s->alpha(), 1.0f);
    EXPECT_FALSE(anim->isPlaying());  // ran to its end
    anim->play("flash");
    EXPECT_TRUE(anim->isPlaying());
    anim->stop();
    s->setAlpha(0.7f);
    frames(3);
    EXPECT_FLOAT_EQ(s->alpha(), 0.7f);
    anim->play("nope");
    EXPECT_FALSE(errors.empty());
}

TEST(UiPainter, ShapesHaveSoftEdgesAndStayInside) {
    TexturePtr tex = makeUIImage(32, 32);
    const Texture& img = *tex;
    UIPainter p(*tex);
    p.fillCircle(16, 16, 10.3f, {1, 0, 0, 1});
    EXPECT_FLOAT_EQ(imagePixel(img, 16, 16).a, 1.0f);
    EXPECT_FLOAT_EQ(imagePixel(img, 1, 1).a, 0.0f);
    const float edge = imagePixel(img, 26, 16).a;  // the pixel the rim runs through
    EXPECT_GT(edge, 0.0f);
    EXPECT_LT(edge, 1.0f);
    p.fillRoundedRect(0, 0, 32, 8, 4, {0, 0, 1, 0.5f});  // blends over what is there
    const glm::vec4 c = imagePixel(img, 16, 4);
    EXPECT_NEAR(c.a, 0.5f, 0.01f);
    EXPECT_LT(imagePixel(img, 0, 0).a, 0.3f);  // the rounded corner leaves the corner pixel mostly clear
}

// A clip cuts the widgets under it to its rectangle: a widget wholly outside is not drawn, one
// across the edge is drawn cut to it, nested clips intersect, and widgets beside the clipped
// subtree are not cut. At 540 x 960 a unit is 0.75 pixels, the centre is pixel (270, 480).
TEST_F(UiFixture, AClipCutsTheWidgetsUnderIt) {
    Node* anchor = makeTree();
    Node* column = Node::create("Column", anchor);
    column->setLocalPosition(glm::vec3(0, 100, 0));
    auto* clip = column->addComponent<UIClip>();
    clip->size = {400, 200};  // units: x -200..200, y 0..200
    clip->center = {0, 0};
    Node* inner = Node::create("Inner", column);
    auto* innerClip = inner->addComponent<UIClip>();
    innerClip->size = {200, 400};  // x -100..100: with the column's, x -100..100, y 0..200
    struct Case {
        const char* name;
        Node* parent;
        glm::vec2 pos, size;  // units, relative to the parent
        bool drawn, clipped;
        glm::vec2 clipMin, clipMax;  // pixels
    };
    const Case cases[] = {
        {"Inside", column, {0, 0}, {100, 50}, true, true, {120, 330}, {420, 480}},
        {"AcrossTheTop", column, {0, 100}, {100, 50}, true, true, {120, 330}, {420, 480}},
        {"Above", column, {0, 200}, {100, 50}, false, false, {}, {}},
        {"Below", column, {0, -160}, {100, 50}, false, false, {}, {}},
        {"Nested", inner, {150, 0}, {200, 50}, true, true, {195, 330}, {345, 480}},
        {"NestedOutside", inner, {160, 0}, {20, 50}, false, false, {}, {}},
        {"Beside", anchor, {0, 400}, {100, 50}, true, false, {}, {}},
    };
    for (const Case& c : cases) makeButton(c.parent, c.name, c.pos, c.size);
    frames(1);
    std::vector<UIDrawCommand> cmds;
    UIDraw::collect(cmds);
    for (const Case& c : cases) {
        const auto it = std::find_if(cmds.begin(), cmds.end(), [&](const UIDrawCommand& d) { return d.node->name() == c.name; });
        ASSERT_EQ(it != cmds.end(), c.drawn) << c.name;
        if (!c.drawn) continue;
        EXPECT_EQ(it->clipped, c.clipped) << c.name;
        if (!c.clipped) continue;
        EXPECT_NEAR(it->clipPos.x, c.clipMin.x, 0.01f) << c.name;
        EXPECT_NEAR(it->clipPos.y, c.clipMin.y, 0.01f) << c.name;
        EXPECT_NEAR(it->clipPos.x + it->clipSize.x, c.clipMax.x, 0.01f) << c.name;
        EXPECT_NEAR(it->clipPos.y + it->clipSize.y, c.clipMax.y, 0.01f) << c.name;
    }
    // Painted, the cut reaches the canvas as the run's scissor.
    Canvas2D::clear();
    UIDraw::paint(cmds);
    int scissored = 0;
    for (const Canvas2D::Batch& b : Canvas2D::batches()) scissored += b.clipped && b.vertexCount > 0 ? 1 : 0;
    EXPECT_GE(scissored, 1);
}
