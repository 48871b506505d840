// What the simulated ad plugin puts on screen: the banner's strip and the space the UI leaves
// for it, the interstitial's card and close button, the rewarded video's countdown, skip and
// reward toast, the input a full-screen ad takes from the game, and the plain shapes it falls
// back to without its image or font. Drawn offscreen, the pixels show each part where it is.
#include <gtest/gtest.h>
#include "engine/ads/AdPlugin.h"
#include "engine/ads/SimulatedAdPlugin.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/input/Input.h"
#include "engine/platform/Paths.h"
#include "engine/platform/Screen.h"
#include "engine/render/Canvas2D.h"
#include "engine/render/Display.h"
#include "engine/render/Fonts.h"
#include "engine/ui/UIRoot.h"
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

using engine::AdKind;
using engine::Ads;
using engine::Input;
using engine::SimulatedAdPlugin;

// Puts a tap or a back key into the frame's input, as a device would.
struct FakeDevice : engine::EngineSystem {
    std::optional<glm::vec2> tap;
    bool back = false;
    void input() override {
        if (tap) Input::tap(*tap);
        if (back) Input::pressKeyOnce(engine::Key::Back);
        tap.reset();
        back = false;
    }
};

class AdOverlay : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Log::setQuiet(true);
        engine::Log::setSink([this](engine::Log::Level l, std::string_view m) {
            (l == engine::Log::Level::Error ? errors : infos).emplace_back(m);
        });
        engine::Engine::reset();
        engine::Screen::setSize(540, 960);
        previousAssets = engine::Paths::assetsDir();
        engine::Paths::setAssetsDir(std::string(NITRO_SOURCE_DIR) + "/assets");
        Ads::reset();
        plugin = Ads::simulated();
        ASSERT_NE(plugin, nullptr);
        for (AdKind kind : {AdKind::Banner, AdKind::Interstitial, AdKind::RewardedVideo})
            plugin->setEventHandler(kind, [this, kind](const std::string& name, const std::string&) {
                seen.push_back((kind == AdKind::Banner ? "B." : kind == AdKind::Interstitial ? "I." : "V.") + name);
            });
        plugin->initialize("b", "i");
        engine::Engine::addSystem(&device);
        Input::setControlHandler([this](const engine::ControlAction& a) {
            gameControls.push_back(a.name);
            return true;
        });
    }
    void TearDown() override {
        engine::Engine::removeSystem(&device);
        Input::setControlHandler(nullptr);
        SimulatedAdPlugin::setTextAvailable(true);
        Ads::reset();
        engine::Canvas2D::reset();
        engine::Engine::reset();
        engine::Screen::setSize(540, 960);
        engine::Paths::setAssetsDir(previousAssets);
        engine::Log::setSink(nullptr);
    }
    static void frames(int n) {
        for (int i = 0; i < n; ++i) engine::Engine::runFrame(1.0 / 30.0);
    }
    void showInterstitial() {
        plugin->makeInterstitialReady();
        plugin->showInterstitial();
        ASSERT_TRUE(plugin->interstitialShowing());
    }
    void showVideo() {
        plugin->makeRewardedReady();
        plugin->showRewardedVideo();
        ASSERT_TRUE(plugin->rewardedShowing());
    }
    static glm::vec2 centre(const engine::Rect2D& r) { return {r.x + r.w * 0.5f, r.y + r.h * 0.5f}; }
    int logged(const std::vector<std::string>& lines, const std::string& part) const {
        int n = 0;
        for (const auto& l : lines) n += l.find(part) != std::string::npos;
        return n;
    }

    SimulatedAdPlugin* plugin = nullptr;
    FakeDevice device;
    std::vector<std::string> seen, errors, infos, gameControls;
    std::string previousAssets;
};

TEST_F(AdOverlay, TheBannerHoldsAStripAtTheBottomThatTheUILeavesFree) {
    struct Case {
        int w, h;
        float stripH, bannerW;
    };
    // A phone of 360 x 640 points fills the screen: 50 points high, 320 wide.
    const Case cases[] = {{540, 960, 75, 480}, {1080, 1920, 150, 960}, {360, 640, 50, 320}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
        engine::Screen::setSize(c.w, c.h);
        plugin->showBanner(engine::AdPlugin::BannerSize::Standard, engine::AdPlugin::BannerPosition::BottomCenter, 0);
        frames(1);
        const engine::Rect2D b = plugin->layout().banner;
        EXPECT_FLOAT_EQ(b.h, c.stripH);
        EXPECT_FLOAT_EQ(b.w, c.bannerW);
        EXPECT_FLOAT_EQ(b.y + b.h, static_cast<float>(c.h)) << "at the very bottom";
        EXPECT_FLOAT_EQ(b.x, (static_cast<float>(c.w) - c.bannerW) * 0.5f) << "centred";
        EXPECT_EQ(engine::Screen::reservedBottom(), static_cast<int>(c.stripH));
        // The UI's lowest edge is the banner's top; its top edge stays the screen's.
        EXPECT_NEAR(engine::UIRoot::uiToScreen({0, -engine::UIRoot::visibleHalfSize().y}).y, b.y, 0.01f);
        EXPECT_NEAR(engine::UIRoot::uiToScreen({0, engine::UIRoot::visibleHalfSize().y}).y, 0.0f, 0.01f);
        plugin->removeBanner();
        EXPECT_EQ(engine::Screen::reservedBottom(), 0);
        EXPECT_EQ(plugin->layout().banner.h, 0.0f);
        EXPECT_NEAR(engine::UIRoot::uiToScreen({0, -engine::UIRoot::visibleHalfSize().y}).y, static_cast<float>(c.h), 0.01f);
    }
}

TEST_F(AdOverlay, AFullScreenAdTakesTheGamesInputAndOnlyItsOwnButtonsWork) {
    const glm::vec2 middle(270, 480);
    // Without an ad the game sees a tap, a back key and its controls.
    device.tap = middle;
    device.back = true;
    Input::queueControlAction({engine::ControlAction::Kind::Click, "PauseBtn"});
    frames(1);
    EXPECT_TRUE(Input::pointerDown());
    EXPECT_TRUE(Input::getKeyDown(engine::Key::Back));
    EXPECT_EQ(gameControls, std::vector<std::string>{"PauseBtn"});

    // A touch that lands on the banner is the banner's.
    plugin->showBanner(engine::AdPlugin::BannerSize::Standard, engine::AdPlugin::BannerPosition::BottomCenter, 0);
    device.tap = centre(plugin->layout().banner);
    frames(1);
    EXPECT_FALSE(Input::pointerDown());

    showInterstitial();
    const engine::Rect2D closeSpot = [&] {
        engine::Rect2D r = plugin->layout().card;  // the close button's corner of the card
        return engine::Rect2D{r.x + r.w - 40, r.y + 10, 30, 30};
    }();
    device.tap = middle;
    device.back = true;
    Input::queueControlAction({engine::ControlAction::Kind::Click, "Continue"});
    frames(1);
    EXPECT_FALSE(Input::pointerDown()) << "the game under the ad sees no touch";
    EXPECT_FALSE(Input::getKeyDown(engine::Key::Back)) << "nor the back key";
    EXPECT_EQ(gameControls.size(), 1u) << "nor a click on one of its controls";
    EXPECT_EQ(logged(infos, "control \"Continue\" is covered by the ad"), 1);
    // Before its close button shows, neither a touch there, the back key nor the name closes it.
    device.tap = centre(closeSpot);
    frames(1);
    device.back = true;
    frames(1);
    Input::queueControlAction({engine::ControlAction::Kind::Click, SimulatedAdPlugin::CLOSE_CONTROL});
    frames(1);
    EXPECT_TRUE(plugin->interstitialShowing());
    EXPECT_EQ(logged(infos, "control \"AdClose\" is not shown yet"), 1);
    frames(30);
    ASSERT_TRUE(plugin->controlShown(SimulatedAdPlugin::CLOSE_CONTROL));
    device.tap = middle;  // away from the button
    frames(1);
    EXPECT_TRUE(plugin->interstitialShowing());
    device.tap = centre(plugin->layout().close);
    frames(2);
    EXPECT_FALSE(plugin->interstitialShowing());
    EXPECT_EQ(seen.back(), "I.onAdClosed");

    // The back key closes one once its button shows, as on a phone; the game does not see it.
    showInterstitial();
    frames(31);
    device.back = true;
    frames(1);
    EXPECT_FALSE(plugin->interstitialShowing());
    EXPECT_FALSE(Input::getKeyDown(engine::Key::Back));
    // With the ad gone the game has its input back.
    device.tap = middle;
    frames(1);
    EXPECT_TRUE(Input::pointerDown());
}

struct VideoCase {
    const char* name;
    int skipAtFrame;  // -1: watched to the end
    std::vector<std::string> events;
    bool toast;
};

TEST_F(AdOverlay, ARewardedVideoCountsDownAndPaysOnlyAtItsEnd) {
    const VideoCase cases[] = {
        {"watched to the end", -1, {"V.onAdOpened", "V.onRewardedVideoStarted", "V.onRewarded", "V.onAdClosed"}, true},
        {"skipped halfway", 30, {"V.onAdOpened", "V.onRewardedVideoStarted", "V.onAdClosed"}, false},
        {"skipped at once", 1, {"V.onAdOpened", "V.onRewardedVideoStarted", "V.onAdClosed"}, false},
    };
    for (const VideoCase& c : cases) {
        SCOPED_TRACE(c.name);
        seen.clear();
        infos.clear();
        plugin->settings.videoSeconds = 2.0;
        plugin->settings.toastSeconds = 1.5;
        showVideo();
        EXPECT_TRUE(plugin->controlShown(SimulatedAdPlugin::SKIP_CONTROL)) << "skip is there from the start";
        EXPECT_EQ(plugin->videoSecondsLeft(), 2);
        int frame = 0, endFrame = -1;
        for (; frame < 90 && endFrame < 0; ++frame) {
            if (frame == c.skipAtFrame) Input::queueControlAction({engine::ControlAction::Kind::Click, SimulatedAdPlugin::SKIP_CONTROL});
            frames(1);
            if (frame == 15) { EXPECT_EQ(plugin->videoSecondsLeft(), 2) << "1.5 s left"; }
            if (frame == 40) { EXPECT_EQ(plugin->videoSecondsLeft(), 1) << "under a second left"; }
            if (!plugin->rewardedShowing()) endFrame = frame;
            EXPECT_FALSE(plugin->toastShowing() && plugin->rewardedShowing());
        }
        // It ends when skipped, else at its length (2 s: 60 frames), not before.
        if (c.skipAtFrame >= 0) EXPECT_EQ(endFrame, c.skipAtFrame);
        else EXPECT_NEAR(endFrame, 59, 1);
        EXPECT_FALSE(plugin->controlShown(SimulatedAdPlugin::SKIP_CONTROL));
        frames(1);  // the events of the last frame are delivered
        EXPECT_EQ(seen, c.events);
        // The toast: from the end, for its 1.5 s.
        EXPECT_EQ(plugin->toastShowing(), c.toast);
        frames(42);
        EXPECT_EQ(plugin->toastShowing(), c.toast);
        frames(4);
        EXPECT_FALSE(plugin->toastShowing());
        // The end of a skipped video comes to nothing; a skip with no video is ignored.
        frames(60);
        EXPECT_EQ(seen, c.events);
        EXPECT_EQ(logged(infos, "the end of a rewarded video that was closed already"), c.skipAtFrame >= 0 ? 1 : 0);
        plugin->skipRewardedVideo();
        EXPECT_EQ(logged(infos, "a close of a rewarded video that is not playing"), 1);
    }
}

TEST_F(AdOverlay, WithoutItsImageOrFontItDrawsPlainShapesAndSaysSoOnce) {
    const std::string dir = std::filesystem::temp_directory_path() / ("nitro-overlay-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir + "/ads");
    struct Case {
        const char* name;
        const char* fileContent;  // none: no file
        const char* says;
    };
    // The assets folder of the environment wins over the one set by the app: point both here.
    const char* env = std::getenv("NITRO_ASSETS");
    const std::optional<std::string> savedEnv = env ? std::optional<std::string>(env) : std::nullopt;
    setenv("NITRO_ASSETS", dir.c_str(), 1);
    const Case cases[] = {
        {"no image file", nullptr, "is missing or unreadable"},
        {"a broken image file", "not a png", "is missing or unreadable"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ads::reset();
        plugin = Ads::simulated();
        plugin->initialize("b", "i");
        errors.clear();
        std::filesystem::remove(dir + "/" + SimulatedAdPlugin::CREATIVE_FILE);
        if (c.fileContent) std::ofstream(dir + "/" + SimulatedAdPlugin::CREATIVE_FILE) << c.fileContent;
        engine::Paths::setAssetsDir(dir);
        showInterstitial();
        for (int i = 0; i < 3; ++i) {
            engine::Canvas2D::clear();
            plugin->paintOverlay();
            EXPECT_GT(engine::Canvas2D::commandCount(), 6u) << "the card is still drawn";
        }
        EXPECT_EQ(logged(errors, c.says), 1);
    }
    // No font: the labels become bars, said once.
    errors.clear();
    SimulatedAdPlugin::setTextAvailable(false);
    plugin->showBanner(engine::AdPlugin::BannerSize::Standard, engine::AdPlugin::BannerPosition::BottomCenter, 0);
    for (int i = 0; i < 3; ++i) plugin->paintOverlay();
    EXPECT_EQ(logged(errors, "no font for the ad overlay"), 1);
    if (savedEnv) setenv("NITRO_ASSETS", savedEnv->c_str(), 1);
    else unsetenv("NITRO_ASSETS");
    std::filesystem::remove_all(dir);
}

// ---- Drawn offscreen ------------------------------------------------------------------------

class AdOverlayRender : public AdOverlay {
protected:
    static void SetUpTestSuite() {
        engine::Log::setQuiet(true);
        s_open = engine::Display::open(engine::DisplayOptions{false, 540, 960, "ad overlay test"});
    }
    static void TearDownTestSuite() { engine::Display::close(); }
    void SetUp() override {
        if (!s_open) GTEST_SKIP() << "no offscreen GL context could be created (SDL offscreen driver, EGL, Mesa)";
        AdOverlay::SetUp();
        engine::Display::setRenderEveryFrame(true);
    }

    struct Frame {
        int w = 0, h = 0;
        std::vector<unsigned char> rgba;
        glm::vec3 at(int x, int y) const {
            const unsigned char* p = &rgba[(static_cast<size_t>(y) * w + x) * 4];
            return glm::vec3(p[0], p[1], p[2]) / 255.0f;
        }
        // Pixels of r whose colour is within tol of c.
        int count(const engine::Rect2D& r, const glm::vec3& c, float tol = 0.12f) const {
            int n = 0;
            for (int y = std::max(0, static_cast<int>(r.y)); y < std::min(h, static_cast<int>(r.y + r.h)); ++y)
                for (int x = std::max(0, static_cast<int>(r.x)); x < std::min(w, static_cast<int>(r.x + r.w)); ++x)
                    n += glm::all(glm::lessThan(glm::abs(at(x, y) - c), glm::vec3(tol)));
            return n;
        }
    };
    static Frame draw() {
        engine::Display::renderNow();
        Frame f;
        engine::Display::readPixels(f.w, f.h, f.rgba);
        return f;
    }
    static int area(const engine::Rect2D& r) { return static_cast<int>(r.w) * static_cast<int>(r.h); }

    static inline const glm::vec3 yellow{1.0f, 0.80f, 0.10f}, ink{0.08f, 0.08f, 0.12f}, paper{0.97f, 0.97f, 0.95f},
        gold{1.0f, 0.76f, 0.12f};
    static inline bool s_open = false;
};

TEST_F(AdOverlayRender, TheBannerStripAndItsLabelAreOnScreen) {
    if (!engine::Fonts::available()) GTEST_SKIP() << "no font";
    plugin->showBanner(engine::AdPlugin::BannerSize::Standard, engine::AdPlugin::BannerPosition::BottomCenter, 0);
    frames(1);
    const Frame f = draw();
    const engine::Rect2D b = plugin->layout().banner;
    ASSERT_GT(b.h, 0.0f);
    // The banner is light with a yellow top edge, the strip beside it dark, the screen above it not the banner.
    EXPECT_GT(f.count(b, paper), area(b) / 2);
    EXPECT_GT(f.count({b.x, b.y, b.w, 2}, yellow), static_cast<int>(b.w));
    EXPECT_LT(glm::length(f.at(5, static_cast<int>(b.y + b.h / 2))), 0.5f);
    EXPECT_EQ(f.count({b.x, b.y - 20, b.w, 18}, paper, 0.02f), 0);
    // The label: dark text across the middle of the banner, in a line, not a filled block.
    const engine::Rect2D text{b.x + b.w * 0.1f, b.y + b.h * 0.3f, b.w * 0.8f, b.h * 0.4f};
    const int inked = f.count(text, ink, 0.25f);
    EXPECT_GT(inked, area(text) / 12);
    EXPECT_LT(inked, area(text) / 2);
    // Without a font the label is a bar: the same place holds one solid run.
    SimulatedAdPlugin::setTextAvailable(false);
    const Frame plain = draw();
    EXPECT_GT(plain.count(text, ink, 0.25f), inked);
}

TEST_F(AdOverlayRender, TheInterstitialCardItsBadgeAndCloseButton) {
    if (!engine::Fonts::available()) GTEST_SKIP() << "no font";
    showInterstitial();
    frames(1);
    Frame f = draw();
    const auto l = plugin->layout();
    EXPECT_LT(glm::length(f.at(4, 4)), 0.3f) << "the game is shaded away";
    EXPECT_GT(f.count({l.card.x + 20, l.card.y + l.card.h - 40, l.card.w - 40, 20}, paper), 0) << "the card";
    // The "AD" badge: yellow, with its letters in ink.
    const int yellowPx = f.count(l.badge, yellow), inkPx = f.count(l.badge, ink, 0.25f);
    EXPECT_GT(yellowPx, area(l.badge) / 2);
    EXPECT_GT(inkPx, area(l.badge) / 20);
    // The creative in the middle of the card: the badge art's orange rim and night-blue face.
    const glm::vec3 mid = f.at(static_cast<int>(l.card.x + l.card.w / 2), static_cast<int>(l.card.y + l.card.h * 0.3f + 8));
    EXPECT_GT(mid.r, 0.6f);
    EXPECT_EQ(l.close.w, 0.0f);
    frames(30);
    f = draw();
    const auto l2 = plugin->layout();
    ASSERT_GT(l2.close.w, 0.0f);
    // The close button: a dark disc with a light cross.
    EXPECT_GT(f.count(l2.close, ink, 0.1f), area(l2.close) / 3);
    EXPECT_GT(f.count(l2.close, paper, 0.1f), area(l2.close) / 30);
}

TEST_F(AdOverlayRender, TheVideoPlaysItsProgressAndTheToastShowsTheCoinAndAmount) {
    if (!engine::Fonts::available()) GTEST_SKIP() << "no font";
    plugin->settings.videoSeconds = 2.0;
    showVideo();
    const auto barOf = [&] {
        const auto l = plugin->layout();
        return engine::Rect2D{l.countdown.x, l.countdown.y + l.countdown.h + 8, l.countdown.w, 8};
    };
    frames(15);
    Frame f = draw();
    const int quarter = f.count(barOf(), yellow);
    frames(15);
    f = draw();
    const int half = f.count(barOf(), yellow);
    EXPECT_GT(quarter, 0);
    EXPECT_NEAR(static_cast<double>(half) / quarter, 2.0, 0.3) << "the bar fills with the video";
    const auto l = plugin->layout();
    EXPECT_GT(f.count(l.badge, yellow), area(l.badge) / 2);
    EXPECT_GT(f.count(l.countdown, glm::vec3(1.0f), 0.1f), 0) << "the countdown's text";
    // The road moves under the car: two frames differ in the video.
    frames(2);
    const Frame later = draw();
    int changed = 0;
    for (int y = static_cast<int>(f.h * 0.2f); y < static_cast<int>(f.h * 0.7f); y += 4)
        for (int x = 0; x < f.w; x += 4) changed += glm::length(f.at(x, y) - later.at(x, y)) > 0.2f;
    EXPECT_GT(changed, 50);

    frames(40);
    ASSERT_FALSE(plugin->rewardedShowing());
    ASSERT_TRUE(plugin->toastShowing());
    f = draw();
    const auto t = plugin->layout();
    EXPECT_GT(f.count(t.coin, gold, 0.15f), area(t.coin) / 4) << "the coin";
    const engine::Rect2D amount{t.coin.x + t.coin.w + 4, t.toast.y + 8, t.toast.w - t.coin.w - 30, t.toast.h - 16};
    EXPECT_GT(f.count(amount, gold, 0.2f), area(amount) / 20) << "+1000 in gold";

    // The biggest amount a reward item can hold widens the toast; nothing is drawn beyond it.
    plugin->settings.rewardAmount = 2147483647;
    f = draw();
    const auto big = plugin->layout();
    EXPECT_GT(big.toast.w, t.toast.w);
    EXPECT_LE(big.toast.x + big.toast.w, static_cast<float>(f.w));
    const engine::Rect2D right{big.toast.x + big.toast.w + 3, big.toast.y, f.w - big.toast.x - big.toast.w - 3, big.toast.h};
    EXPECT_EQ(f.count(right, gold, 0.2f), 0);
}

}  // namespace
