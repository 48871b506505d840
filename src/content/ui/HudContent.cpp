#include "content/ui/HudContent.h"
#include "content/ui/ScreenCover.h"
#include "content/ui/UIBuild.h"
#include "content/ui/UIIcons.h"
#include "engine/core/Log.h"
#include "game/screens/GameUI.h"
#include <cmath>

namespace content {

using engine::Node;
using engine::UIAnchor;
using engine::UILabel;
using Side = engine::UIAnchor::Side;
using Align = engine::UILabel::Alignment;

namespace {

constexpr int HUD_PANEL_DEPTH = 10;  // the race dialogs' layer draws in front at 50

// The end-of-power warning: the icon flashes, faster and faster, over its last three seconds.
engine::UIAnimation::Clip warningFlash() {
    return {"warning", 3.0f, false, [](Node* n, float t) {
                if (auto* s = n ? n->getComponent<engine::UISprite>() : nullptr) {
                    const float phase = t * (2.0f + t * 1.5f) * 3.14159265f;
                    s->setAlpha(0.3f + 0.7f * (0.5f + 0.5f * std::cos(2.0f * phase)));
                }
            }};
}

// A soft pulse of the nitro gauge (the HUD stops it when the race starts).
engine::UIAnimation::Clip gaugePulse() {
    return {"charge", 1.0f, true, [](Node* n, float t) {
                if (auto* s = n ? n->getComponentInChildren<engine::UISprite>() : nullptr)
                    s->setAlpha(0.6f + 0.4f * std::sin(t * 6.2831853f));
            }};
}

engine::UILabel* caption(const ui::UINode& parent, const char* name, const char* text, float x, float y,
                         Align align) {
    ui::UINode n = parent.child(name);
    n.at(x, y).label(text, 22, ui::colors::ACCENT, align).outline(ui::colors::OUTLINE, 2.0f);
    return n.labelWidget();
}

engine::UILabel* number(const ui::UINode& parent, const char* name, const char* text, float x, float y,
                        float size, const glm::vec4& color, Align align) {
    ui::UINode n = parent.child(name);
    n.at(x, y).label(text, size, color, align).outline();
    return n.labelWidget();
}

// A panel's pale rim, so its shape holds on the darkest night road.
void rim(const ui::UINode& panel) {
    if (auto* s = panel.node()->getComponent<engine::UISprite>()) {
        s->borderWidth = ui::colors::PANEL_RIM_WIDTH;
        s->borderColor = ui::colors::PANEL_RIM;
    }
}

}  // namespace

Node* buildHud(Node* uiRoot) {
    if (!uiRoot) {
        engine::Log::error("buildHud: no UI root to build the HUD under");
        return nullptr;
    }
    if (!uiRoot->getComponent<engine::UIRoot>()) uiRoot->addComponent<engine::UIRoot>();
    ui::UINode hud = ui::UINode(ui::anchorOf(uiRoot)).child("GameUI");
    hud.panel(HUD_PANEL_DEPTH);
    auto* gameUI = hud.node()->addComponent<game::GameUI>();

    // The crash effect and the road-side tint: red and orange edges over the whole screen.
    ui::UINode die = hud.child("DieEffect");
    die.image(ui::icon(ui::Icon::Vignette), 0).sprite()->setSize(720, 1280);
    die.node()->addComponent<ui::ScreenCover>();
    die.active(false);
    ui::UINode roadSide = hud.child("HitRoadSide");
    roadSide.image(ui::icon(ui::Icon::Vignette), 0, {1.0f, 0.6f, 0.1f, 1.0f}).sprite()->setSize(720, 1280);
    roadSide.node()->addComponent<ui::ScreenCover>();
    roadSide.active(false);

    // Score, top left.
    ui::UINode scorePanel = hud.child("ScorePanel");
    scorePanel.anchor(Side::TopLeft, {170, -72}).box(300, 112, ui::colors::PANEL, 24, 1);
    rim(scorePanel);
    caption(scorePanel, "ScoreCaption", "SCORE", -128, 30, Align::Left);
    engine::UILabel* scoreTxt = number(scorePanel, "ScoreTxt", "0", -128, -14, 50, ui::colors::TEXT, Align::Left);

    // Gold of this race, under the score.
    ui::UINode goldPanel = hud.child("GoldPanel");
    goldPanel.anchor(Side::TopLeft, {170, -186}).box(300, 80, ui::colors::PANEL, 24, 1);
    rim(goldPanel);
    goldPanel.child("Coin").at(-112, 0).image(ui::icon(ui::Icon::Coin), 2);
    engine::UILabel* goldTxt = number(goldPanel, "GoldTxt", "0", -70, 0, 42, ui::colors::GOLD, Align::Left);

    // Race time, top right, beside the pause button.
    ui::UINode timePanel = hud.child("TimePanel");
    timePanel.anchor(Side::TopRight, {-244, -72}).box(260, 112, ui::colors::PANEL, 24, 1);
    rim(timePanel);
    caption(timePanel, "TimeCaption", "TIME", 112, 30, Align::Right);
    engine::UILabel* timeTxt = number(timePanel, "TimeTxt", "00:00:00", 112, -14, 44, ui::colors::TEXT, Align::Right);

    ui::UINode pause = hud.child("PauseBtn");
    pause.anchor(Side::TopRight, {-60, -72}).image(ui::icon(ui::Icon::Pause), 3);
    pause.button(112, 112)->bindClick<game::GameUI>(gameUI, &game::GameUI::OnClickPause);

    // Lives: a row of hearts whose width shows the count (four laid out, one heart each).
    ui::UINode life = hud.child("Life");
    life.anchor(Side::TopLeft, {24, -262}).image(ui::icon(ui::Icon::Heart), 2);
    engine::UISprite* lifeSprite = life.sprite();
    lifeSprite->type = engine::UISprite::Type::Tiled;
    lifeSprite->pivot = engine::UIWidget::Pivot::Left;
    lifeSprite->setWidth(4.0f * lifeSprite->height());

    // Power-up icons down the left side, each with its end warning.
    ui::UINode magnet = hud.child("IconMagnet");
    magnet.anchor(Side::TopLeft, {72, -360}).image(ui::icon(ui::Icon::Magnet), 2);
    magnet.node()->addComponent<engine::UIAnimation>()->clips.push_back(warningFlash());
    magnet.active(false);
    ui::UINode god = hud.child("IconSuper");
    god.anchor(Side::TopLeft, {72, -468}).image(ui::icon(ui::Icon::Shield), 2);
    god.node()->addComponent<engine::UIAnimation>()->clips.push_back(warningFlash());
    god.active(false);

    // The speed-up notice, under the top bar.
    ui::UINode speedUp = hud.child("SpeedUp");
    speedUp.anchor(Side::Top, {0, -330}).box(440, 96, {1.0f, 0.45f, 0.05f, 0.85f}, 48, 4);
    speedUp.child("Text").label("SPEED UP!", 52, ui::colors::TEXT, Align::Center, 11).outline();

    // Speed and its bar, bottom left.
    ui::UINode speedPanel = hud.child("SpeedPanel");
    speedPanel.anchor(Side::BottomLeft, {190, 112}).box(340, 150, ui::colors::PANEL, 28, 1);
    rim(speedPanel);
    engine::UILabel* speedTxt = number(speedPanel, "SpeedTxt", "0", 56, 22, 78, ui::colors::TEXT, Align::Right);
    caption(speedPanel, "SpeedUnit", "km/h", 68, 10, Align::Left);
    speedPanel.child("AccBack").at(0, -44).box(300, 26, {0.0f, 0.0f, 0.0f, 0.6f}, 13, 2);
    ui::UINode acc = speedPanel.child("AccBar");
    acc.at(0, -44).image(ui::icon(ui::Icon::SpeedBarFill), 3);
    engine::UISprite* accSprite = acc.sprite();
    accSprite->setSize(300, 26);
    accSprite->type = engine::UISprite::Type::Filled;
    accSprite->fillDirection = engine::UISprite::FillDirection::Horizontal;
    accSprite->setFillAmount(0.0f);

    // The nitro gauge above the nitro button (a display only; nothing drags it).
    ui::UINode nos = hud.child("Nos");
    nos.anchor(Side::BottomRight, {-150, 296});
    nos.child("Back").box(190, 18, {0.0f, 0.0f, 0.0f, 0.6f}, 9, 2);
    ui::UINode nosFill = nos.child("Fill");
    nosFill.box(190, 18, ui::colors::ACCENT, 9, 3);
    nosFill.sprite()->type = engine::UISprite::Type::Filled;
    auto* slider = nos.node()->addComponent<engine::UISlider>();
    slider->foreground = nosFill.sprite();
    slider->setValue(1.0f);
    caption(nos, "Caption", "NOS", -95, 24, Align::Left);
    nos.node()->addComponent<engine::UIAnimation>()->clips.push_back(gaugePulse());

    // The nitro button: large, where the right thumb rests. Held: boost; let go: stop.
    ui::UINode nitro = hud.child("NitroBtn");
    nitro.anchor(Side::BottomRight, {-150, 150}).image(ui::icon(ui::Icon::Nitro), 3);
    nitro.child("Label").at(0, -58).label("NITRO", 30, ui::colors::TEXT, Align::Center, 12).outline();
    engine::UIButton* nitroBtn = nitro.button(230, 230);
    nitroBtn->pressedScale = 0.92f;
    engine::Ref<game::GameUI> hudRef(gameUI);
    nitroBtn->onPress = [hudRef] {
        if (game::GameUI* h = hudRef.get()) h->nitroPress();
    };
    nitroBtn->onRelease = [hudRef] {
        if (game::GameUI* h = hudRef.get()) h->nitroRelease();
    };

    // Three floating bonus texts ("+10", "+20" ...), placed and flown by the HUD.
    for (const char* name : {"AddScoreTxt1", "AddScoreTxt2", "AddScoreTxt3"}) {
        ui::UINode t = hud.child(name);
        t.label("+10", 46, ui::colors::GOLD, Align::Center, 20).outline();
        t.active(false);
    }

    gameUI->scoreTxt = scoreTxt;
    gameUI->goldTxt = goldTxt;
    gameUI->timeTxt = timeTxt;
    gameUI->speedTxt = speedTxt;
    gameUI->accSprite = accSprite;
    gameUI->dieEffect = die.node();
    gameUI->hitRoadSideEffect = roadSide.node();
    return hud.node();
}

}  // namespace content
