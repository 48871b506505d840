// The simulated plugin's own layer: what its ads look like, where their buttons are, and the
// input it takes while a full-screen ad is up.
#include "engine/ads/SimulatedAdPlugin.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/platform/Paths.h"
#include "engine/platform/Screen.h"
#include "engine/render/Fonts.h"
#include <algorithm>
#include <cmath>
#include <filesystem>

namespace engine {

namespace {

constexpr int kPainterOrder = 1000;  // after every scene's UI
constexpr float kBannerW = 320.0f, kBannerH = 50.0f;  // the network's standard banner, in points

const glm::vec4 kAdYellow(1.0f, 0.80f, 0.10f, 1.0f);
const glm::vec4 kInk(0.08f, 0.08f, 0.12f, 1.0f);
const glm::vec4 kPaper(0.97f, 0.97f, 0.95f, 1.0f);
const glm::vec4 kShade(0.05f, 0.05f, 0.08f, 0.92f);
const glm::vec4 kStrip(0.12f, 0.12f, 0.16f, 1.0f);
const glm::vec4 kGold(1.0f, 0.76f, 0.12f, 1.0f);
const glm::vec4 kGoldRim(0.78f, 0.50f, 0.05f, 1.0f);

// Points to pixels: a phone of 360 x 640 points fills the screen.
float pointScale() {
    // The smaller ratio wins, so the 360 x 640 area fits both ways: 1080 x 1920 pixels give 3,
    // while 1920 x 1080 give min(5.33, 1.69) = 1.69. The floor of 0.25 keeps sizes above zero on a
    // tiny or zero-sized screen.
    return std::max(0.25f, std::min(static_cast<float>(Screen::width()) / 360.0f,
                                    static_cast<float>(Screen::height()) / 640.0f));
}

// A rect without area stands for a control that is not there, so no point can hit it.
bool inside(const Rect2D& r, const glm::vec2& p) { return r.w > 0 && r.h > 0 && r.contains(p); }

glm::vec4 faded(glm::vec4 c, float a) {
    c.a *= a;
    return c;
}

// A cross of small squares along both diagonals of r (the close mark; needs no font).
void drawCross(const Rect2D& r, const glm::vec4& color) {
    // Positions run over r.w - s, so the last square ends at the edge of r. For a 100 pixel rect
    // the squares are 12 wide and start about 7.3 apart, so they overlap into an unbroken line.
    const float s = std::max(2.0f, r.w * 0.12f);
    const int steps = 12;
    for (int i = 0; i <= steps; ++i) {
        const float t = static_cast<float>(i) / steps;
        const float x = r.x + t * (r.w - s);
        Canvas2D::drawRect({x, r.y + t * (r.h - s), s, s}, color);
        Canvas2D::drawRect({x, r.y + (1.0f - t) * (r.h - s), s, s}, color);
    }
}

// The corner radius is half the width, so r must be square to come out as a circle.
void drawCircle(const Rect2D& r, const glm::vec4& color) { Canvas2D::drawRoundedRect(r, r.w * 0.5f, color); }

}  // namespace

SimulatedAdPlugin::SimulatedAdPlugin() { Input::setFrontLayer(this); }

SimulatedAdPlugin::~SimulatedAdPlugin() {
    // When plugins are swapped, the new one is built first and already holds the front layer; the
    // test keeps the old one from taking it away.
    if (Input::frontLayer() == this) Input::setFrontLayer(nullptr);
    // The painter's callback holds a bare pointer to this plugin, so it must go before the plugin
    // does.
    if (m_painterId) Canvas2D::removePainter(m_painterId);
    if (m_bannerShown) Screen::setReservedBottom(0);
}

void SimulatedAdPlugin::ensurePainter() {
    // Again after a canvas reset (between tests), which forgets the painters.
    if (m_painterId && Canvas2D::hasPainter(m_painterId)) return;
    m_painterId = Canvas2D::addPainter([this] { paintOverlay(); }, kPainterOrder);
}

void SimulatedAdPlugin::updateReservedSpace() const {
    // Rounded like the banner height in layout(), so the strip kept free and the strip drawn
    // agree: at a scale of 1.69 both are 84 pixels.
    Screen::setReservedBottom(m_bannerShown ? static_cast<int>(std::lround(kBannerH * pointScale())) : 0);
}

std::string SimulatedAdPlugin::toastText() const { return "+" + std::to_string(settings.rewardAmount); }

bool SimulatedAdPlugin::toastShowing() const { return m_toastUntil > now(); }

int SimulatedAdPlugin::videoSecondsLeft() const {
    if (!m_rewardedShowing) return 0;
    const double left = settings.videoSeconds - (now() - m_videoStartedAt);
    // Rounds up, so 4.2 seconds left read as 5 and the count reaches 0 only at the end. The tiny
    // subtraction keeps clock noise from turning 15.0000001 into 16.
    return std::max(0, static_cast<int>(std::ceil(left - 1e-6)));
}

bool SimulatedAdPlugin::controlShown(std::string_view name) const {
    if (name == CLOSE_CONTROL) return m_interstitialShowing && m_closeShown;
    if (name == SKIP_CONTROL) return m_rewardedShowing;
    return false;
}

// Worked out afresh from the screen size and the current state. Painting and hit tests both start
// from it, so a button reacts exactly where it is drawn, also after a resize.
SimulatedAdPlugin::Layout SimulatedAdPlugin::layout() const {
    Layout l;
    const float W = static_cast<float>(Screen::width()), H = static_cast<float>(Screen::height());
    const float pt = pointScale();
    if (m_bannerShown) {
        // The scale already keeps 320 points within the screen; the limit to W matters only below
        // 80 pixels of width, where the scale's floor takes over.
        const float h = std::round(kBannerH * pt), w = std::min(W, kBannerW * pt);
        l.banner = {(W - w) * 0.5f, H - h, w, h};
    }
    if (m_interstitialShowing) {
        l.card = {W * 0.06f, H * 0.07f, W * 0.88f, H * 0.86f};
        l.badge = {l.card.x + 14 * pt, l.card.y + 14 * pt, 36 * pt, 22 * pt};
        l.title = {l.card.x, l.card.y + 64 * pt, l.card.w, 36 * pt};
        // Filled in only once the button shows, so earlier touches at that spot hit nothing. The
        // 46 points leave the 38 point button 8 points from the card's edge.
        if (m_closeShown) l.close = {l.card.x + l.card.w - 46 * pt, l.card.y + 8 * pt, 38 * pt, 38 * pt};
    } else if (m_rewardedShowing) {
        l.video = {0, 0, W, H};
        l.badge = {14 * pt, 16 * pt, 36 * pt, 22 * pt};
        l.title = {0, 60 * pt, W, 32 * pt};
        l.skip = {W - 96 * pt, 12 * pt, 84 * pt, 32 * pt};
        l.countdown = {W * 0.1f, H - 96 * pt, W * 0.8f, 28 * pt};
    }
    if (toastShowing()) {
        // As wide as its amount needs (at least the width of "+1000"), never wider than the screen.
        const float textW = std::max(Canvas2D::measureText(toastText(), 26 * pt, true).x, 84 * pt);
        // Left padding 14, coin 36, gap 8 and right padding 22 come to 80 points; with the
        // smallest text width of 84 the pill is 164 points wide.
        const float w = std::min(W - 16 * pt, (14 + 36 + 8 + 22) * pt + textW);
        l.toast = {(W - w) * 0.5f, H * 0.30f, w, 56 * pt};
        l.coin = {l.toast.x + 14 * pt, l.toast.y + 10 * pt, 36 * pt, 36 * pt};
    }
    return l;
}

// ---- Input --------------------------------------------------------------------------------

void SimulatedAdPlugin::filterInput() {
    const Layout l = layout();
    const glm::vec2 p = Input::pointerPosition();
    if (fullScreenShowing() && settings.fullScreenTakesInput) {
        if (Input::pointerDown()) {
            // A button works only if the touch goes down and lifts on it, so sliding off before
            // lifting cancels it. Down is handled before up, so a tap that falls within one frame
            // still counts.
            m_pressed.clear();
            if (inside(l.close, p)) m_pressed = CLOSE_CONTROL;
            else if (inside(l.skip, p)) m_pressed = SKIP_CONTROL;
        }
        if (Input::pointerUp()) {
            const std::string pressed = m_pressed;
            m_pressed.clear();
            if (pressed == CLOSE_CONTROL && inside(l.close, p)) closeInterstitial();
            else if (pressed == SKIP_CONTROL && inside(l.skip, p)) skipRewardedVideo();
        }
        // The back key closes an interstitial once its close button shows, as on a phone.
        if (Input::getKeyDown(Key::Back) && m_interstitialShowing && m_closeShown) closeInterstitial();
        // Reached even when the ad was closed just above, so the tap or key that closed it does
        // not also act on the game beneath.
        Input::takePointer();
        for (Key k : {Key::Back, Key::Home, Key::Nitro, Key::Left, Key::Right, Key::Up, Key::Down, Key::Confirm})
            Input::takeKey(k);
        return;
    }
    // A touch that goes down on the banner stays the banner's until it lifts.
    if (Input::pointerDown()) m_pressed = inside(l.banner, p) ? "banner" : "";
    if (m_pressed == "banner") {
        if (Input::pointerUp()) m_pressed.clear();
        // The frame in which the touch lifts is taken too, so the game gets no release without its
        // press.
        Input::takePointer();
    }
}

// Works the ad's buttons by name instead of by position. A Press on a shown button is claimed but
// changes nothing; the other kinds of action close or skip, much as a touch acts on lifting.
Input::FrontLayer::Claim SimulatedAdPlugin::controlAction(const ControlAction& a) {
    if (a.name == CLOSE_CONTROL && m_interstitialShowing) {
        if (!m_closeShown) {
            Log::info(std::string("control \"") + CLOSE_CONTROL + "\" is not shown yet");
            return Claim::Refused;
        }
        if (a.kind != ControlAction::Kind::Press) closeInterstitial();
        return Claim::Done;
    }
    if (a.name == SKIP_CONTROL && m_rewardedShowing) {
        if (a.kind != ControlAction::Kind::Press) skipRewardedVideo();
        return Claim::Done;
    }
    // A control held before the ad came up is still let go.
    if (fullScreenShowing() && settings.fullScreenTakesInput && a.kind != ControlAction::Kind::Release) {
        Log::info("control \"" + a.name + "\" is covered by the ad on screen");
        return Claim::Refused;
    }
    return Claim::NotMine;
}

// ---- Drawing ------------------------------------------------------------------------------

bool SimulatedAdPlugin::textAvailable() {
    const bool ok = s_textAllowed && Fonts::available();
    // Asked on every paint while something is up, so the error is logged once per plugin.
    if (!ok && !m_warnedNoText) {
        m_warnedNoText = true;
        Log::error("ads: no font for the ad overlay; its text is drawn as plain bars");
    }
    return ok;
}

const TexturePtr& SimulatedAdPlugin::creative() {
    // One attempt per plugin, whether it works or not: a missing image costs one file check and
    // one log line, not one per frame.
    if (!m_creativeTried) {
        m_creativeTried = true;
        const std::string path = Paths::assetsDir() + "/" + CREATIVE_FILE;
        std::error_code ec;
        // The error code overload does not throw; a path that cannot be examined simply counts as
        // no file.
        if (std::filesystem::is_regular_file(path, ec)) m_creative = Texture::load(path);
        if (!m_creative || !m_creative->complete()) {
            // A partly loaded texture is dropped as well, so the painter need only test the
            // pointer.
            m_creative = nullptr;
            Log::error("ads: the ad overlay's image " + path + " is missing or unreadable; drawing plain shapes");
        }
    }
    return m_creative;
}

void SimulatedAdPlugin::paintOverlay() {
    const Layout l = layout();
    // Fonts are asked for last, so a run that shows no ad never logs the missing font.
    const bool text = (m_bannerShown || fullScreenShowing() || toastShowing()) && textAvailable();
    const float pt = pointScale();
    const float W = static_cast<float>(Screen::width()), H = static_cast<float>(Screen::height());
    const double t = now();

    // A label, or a plain bar where it would be without a font.
    auto label = [&](const Rect2D& r, const std::string& s, float size, const glm::vec4& color, bool bold,
                     TextStyle::Align align = TextStyle::Align::Center) {
        if (text) {
            TextStyle st;
            st.size = size;
            st.color = color;
            st.bold = bold;
            st.align = align;
            st.valign = TextStyle::VAlign::Middle;
            const float x = align == TextStyle::Align::Center ? r.x + r.w * 0.5f
                            : align == TextStyle::Align::Left ? r.x
                                                              : r.x + r.w;
            Canvas2D::drawText({x, r.y + r.h * 0.5f}, s, st);
        } else {
            // Guesses 0.55 of the text size per character, up to 80% of the rect: "Skip" at 15
            // points makes a bar 4 * 8.25 = 33 points wide, within the limit of 40.
            const float w = std::min(r.w * 0.8f, size * 0.55f * static_cast<float>(s.size()));
            const float x = align == TextStyle::Align::Center ? r.x + (r.w - w) * 0.5f
                            : align == TextStyle::Align::Left ? r.x
                                                              : r.x + r.w - w;
            Canvas2D::drawRect({x, r.y + r.h * 0.5f - size * 0.3f, w, size * 0.6f}, faded(color, 0.8f));
        }
    };
    auto badge = [&](const Rect2D& r) {
        Canvas2D::drawRoundedRect(r, 4 * pt, kAdYellow);
        label(r, "AD", r.h * 0.72f, kInk, true);
    };

    // A full-screen ad hides the banner, but its space stays reserved because that depends on
    // m_bannerShown alone, so the game's layout does not jump.
    if (m_bannerShown && !fullScreenShowing()) {
        // The strip the game leaves free, and the banner in its middle.
        Canvas2D::drawRect({0, l.banner.y, W, l.banner.h}, kStrip);
        Canvas2D::drawRect(l.banner, kPaper);
        Canvas2D::drawRect({l.banner.x, l.banner.y, l.banner.w, 2 * pt}, kAdYellow);
        static const std::string bannerText(BANNER_TEXT);  // drawn every race frame: made once
        label({l.banner.x + 8 * pt, l.banner.y, l.banner.w - 16 * pt, l.banner.h}, bannerText, 15 * pt, kInk, true);
    }

    if (m_interstitialShowing) {
        Canvas2D::drawRect({0, 0, W, H}, kShade);
        Canvas2D::drawRoundedRect(l.card, 12 * pt, kPaper);
        badge(l.badge);
        label(l.title, "Nitro Lanes", 30 * pt, kInk, true);
        label({l.card.x, l.title.y + l.title.h, l.card.w, 26 * pt}, "Test interstitial", 17 * pt,
              glm::vec4(0.30f, 0.30f, 0.36f, 1.0f), false);
        // The largest square that keeps within 72% of the card's width and half its height.
        // Starting 30% down, it ends at 80% of the height at the latest. At 360 x 640 points it is
        // about 228 points wide.
        const float side = std::min(l.card.w * 0.72f, l.card.h * 0.5f);
        const Rect2D art{l.card.x + (l.card.w - side) * 0.5f, l.card.y + l.card.h * 0.30f, side, side};
        if (const TexturePtr& img = creative()) {
            Canvas2D::drawImage(art, img);
        } else {
            Canvas2D::drawRoundedRect(art, side * 0.12f, glm::vec4(0.10f, 0.16f, 0.34f, 1.0f));
            Canvas2D::drawRoundedRect({art.x + side * 0.42f, art.y + side * 0.15f, side * 0.16f, side * 0.7f}, side * 0.04f,
                                      kAdYellow);
        }
        label({l.card.x, l.card.y + l.card.h - 64 * pt, l.card.w, 24 * pt}, "A simulated ad: no network, no tracking",
              13 * pt, glm::vec4(0.35f, 0.35f, 0.40f, 1.0f), false);
        if (m_closeShown) {
            drawCircle(l.close, kInk);
            // Leaves the cross the middle 40% of the disc.
            const float inset = l.close.w * 0.3f;
            drawCross({l.close.x + inset, l.close.y + inset, l.close.w - 2 * inset, l.close.h - 2 * inset}, kPaper);
        } else {
            // Where the close button will be: a ring filling up while the player waits.
            const float wait = static_cast<float>(settings.interstitialSeconds > 0
                                                      ? std::clamp((t - m_interstitialOpenedAt) / settings.interstitialSeconds, 0.0, 1.0)
                                                      : 1.0);
            // Must match the close rect in layout(), which is not filled in until the button
            // shows; otherwise the button would jump when it appears.
            const Rect2D spot{l.card.x + l.card.w - 46 * pt, l.card.y + 8 * pt, 38 * pt, 38 * pt};
            drawCircle(spot, glm::vec4(0.82f, 0.82f, 0.84f, 1.0f));
            // Grows from 30% to 80% of the spot: 11.4 points at the start, 20.9 halfway and 30.4
            // at the end.
            const float d = spot.w * (0.3f + 0.5f * wait);
            drawCircle({spot.x + (spot.w - d) * 0.5f, spot.y + (spot.h - d) * 0.5f, d, d}, glm::vec4(0.55f, 0.55f, 0.6f, 1.0f));
        }
    }

    if (m_rewardedShowing) {
        // Measured against the full length even if the video is set to stop early, so such a video
        // ends with the bar half full.
        const float played = static_cast<float>(
            settings.videoSeconds > 0 ? std::clamp((t - m_videoStartedAt) / settings.videoSeconds, 0.0, 1.0) : 1.0);
        Canvas2D::drawRect(l.video, glm::vec4(0.02f, 0.03f, 0.08f, 1.0f));
        // The video: a road rushing past under a weaving car.
        const Rect2D road{W * 0.22f, H * 0.18f, W * 0.56f, H * 0.58f};
        Canvas2D::drawRect(road, glm::vec4(0.20f, 0.21f, 0.26f, 1.0f));
        Canvas2D::drawRect({road.x, road.y, 4 * pt, road.h}, kAdYellow);
        Canvas2D::drawRect({road.x + road.w - 4 * pt, road.y, 4 * pt, road.h}, kAdYellow);
        const float dash = 40 * pt, gap = 30 * pt;
        // The pattern repeats every 70 points, so wrapping the shift there shows no jump. At 260
        // points a second that happens about every 0.27 seconds.
        const float shift = std::fmod(static_cast<float>(t) * 260.0f * pt, dash + gap);
        // The dashes start up to one period above the road and may run past its lower end; the
        // clip cuts them at its edges.
        Canvas2D::pushClip(road);
        for (float y = road.y - dash - gap + shift; y < road.y + road.h; y += dash + gap)
            for (float lane : {1.0f / 3.0f, 2.0f / 3.0f})
                Canvas2D::drawRect({road.x + road.w * lane - 3 * pt, y, 6 * pt, dash}, glm::vec4(0.95f, 0.95f, 0.95f, 1.0f));
        // The car's centre swings between 22% and 78% of the road's width; the 22 points are half
        // the car's width, as drawing starts at its left side.
        const float carX = road.x + road.w * (0.5f + 0.28f * std::sin(static_cast<float>(t) * 2.4f)) - 22 * pt;
        Canvas2D::drawRoundedRect({carX, road.y + road.h * 0.62f, 44 * pt, 76 * pt}, 10 * pt,
                                  glm::vec4(0.92f, 0.18f, 0.16f, 1.0f));
        Canvas2D::drawRect({carX + 8 * pt, road.y + road.h * 0.62f + 16 * pt, 28 * pt, 16 * pt},
                           glm::vec4(0.15f, 0.2f, 0.3f, 1.0f));
        // Lifted before the badge and labels, which lie outside the road and would be cut away.
        Canvas2D::popClip();
        badge(l.badge);
        label(l.title, "Rewarded video", 22 * pt, kPaper, true);
        // Skip, and the countdown with the video's progress.
        Canvas2D::drawRoundedRect(l.skip, l.skip.h * 0.5f, glm::vec4(1, 1, 1, 0.18f));
        drawCross({l.skip.x + 10 * pt, l.skip.y + 9 * pt, 14 * pt, 14 * pt}, kPaper);
        // Starts after the cross (10 + 14) and a gap of 4, and ends 6 points before the button's
        // right side.
        label({l.skip.x + 28 * pt, l.skip.y, l.skip.w - 34 * pt, l.skip.h}, "Skip", 15 * pt, kPaper, true);
        label(l.countdown, "Reward in " + std::to_string(videoSecondsLeft()) + " s", 18 * pt, kPaper, true);
        const Rect2D bar{l.countdown.x, l.countdown.y + l.countdown.h + 8 * pt, l.countdown.w, 8 * pt};
        Canvas2D::drawRoundedRect(bar, bar.h * 0.5f, glm::vec4(1, 1, 1, 0.2f));
        if (played > 0.0f) Canvas2D::drawRoundedRect({bar.x, bar.y, bar.w * played, bar.h}, bar.h * 0.5f, kAdYellow);
    }

    if (toastShowing()) {
        // Opaque until the last 0.3 seconds, then fading evenly: with 0.15 seconds left the alpha
        // is 0.5.
        const float a = static_cast<float>(std::clamp((m_toastUntil - t) / 0.3, 0.0, 1.0));
        const float rim = 2 * pt;
        Canvas2D::drawRoundedRect({l.toast.x - rim, l.toast.y - rim, l.toast.w + 2 * rim, l.toast.h + 2 * rim},
                                  l.toast.h * 0.5f + rim, faded(kGold, a));
        Canvas2D::drawRoundedRect(l.toast, l.toast.h * 0.5f, faded(kInk, a));
        drawCircle(l.coin, faded(kGoldRim, a));
        // The coin is three discs on one centre: the full rim, then insets of 14% and 34% that
        // leave 72% and 32% of its width.
        const float r = l.coin.w * 0.14f;
        drawCircle({l.coin.x + r, l.coin.y + r, l.coin.w - 2 * r, l.coin.h - 2 * r}, faded(kGold, a));
        const float r2 = l.coin.w * 0.34f;
        drawCircle({l.coin.x + r2, l.coin.y + r2, l.coin.w - 2 * r2, l.coin.h - 2 * r2}, faded(glm::vec4(1.0f, 0.9f, 0.45f, 1.0f), a));
        // The 44 points are the paddings and gap of the pill in layout() (14 + 8 + 22), so what
        // remains is the text width it was sized for: 164 - 36 - 44 = 84. Change both together.
        const Rect2D amount{l.coin.x + l.coin.w + 8 * pt, l.toast.y, l.toast.w - l.coin.w - 44 * pt, l.toast.h};
        Canvas2D::pushClip(amount);  // a huge amount is cut at the pill's edge, never drawn past it
        label(amount, toastText(), 26 * pt, faded(kGold, a), true, TextStyle::Align::Left);
        Canvas2D::popClip();
    }
}

}  // namespace engine
