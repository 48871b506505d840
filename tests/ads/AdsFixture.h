#pragma once
// Headless runs with the ad side in place: the simulated ad plugin, the ad bridge reading a
// configuration file (the shipped one unless a test writes its own), the ad events recorded,
// and a recorder in place of the system's opener.
#include "flow/FlowFixture.h"
#include "content/ads/AdContent.h"
#include "engine/ads/AdPlugin.h"
#include "engine/ads/SimulatedAdPlugin.h"
#include "engine/platform/OpenAddress.h"
#include "engine/platform/PackageInfo.h"
#include "game/screens/MainMenu.h"
#include "game/screens/UIMediator.h"
#include "game/services/AdBridge.h"
#include "game/services/TolvoSdk.h"
#include "game/services/TolvoSdkListener.h"
#include <cstdlib>
#include <fstream>
#include <optional>

namespace adstest {

using Ev = game::TolvoSdk::AdEventType;

class AdsFixture : public flowtest::FlowFixture {
public:
    static inline std::vector<Ev> events;  // every ad event raised, in order
    static void recordEvent(Ev type, int, const std::string&) { events.push_back(type); }

protected:
    void SetUp() override {
        if (const char* env = std::getenv("NITRO_ASSETS")) savedAssetsEnv = env;
        unsetenv("NITRO_ASSETS");
        previousAssets = engine::Paths::assetsDir();
        flowtest::FlowFixture::SetUp();
        resetAds();
        engine::Paths::setAssetsDir(std::string(NITRO_SOURCE_DIR) + "/assets");
        engine::OpenAddress::setOpener([this](const std::string& a) {
            opened.push_back(a);
            return true;
        });
        game::MainMenu::firstEnter = true;
    }
    void TearDown() override {
        flowtest::FlowFixture::TearDown();
        resetAds();
        engine::OpenAddress::setOpener(nullptr);
        engine::PackageInfo::setPackageId("");
        game::MainMenu::firstEnter = true;
        engine::Paths::setAssetsDir(previousAssets);
        if (savedAssetsEnv) setenv("NITRO_ASSETS", savedAssetsEnv->c_str(), 1);
    }
    static void resetAds() {
        engine::Ads::reset();
        game::admobdemo::ResetClassState();
        game::TolvoSdkListener::OnAdEvent.clear();
        game::TolvoSdkListener::OnAdEvent.add(&recordEvent);
        game::TolvoSdk::Instance()->RewardCurID = 0;
        game::Global::freeCoinSuccess = nullptr;
        game::BasePopupUI::_back = nullptr;
        events.clear();
    }

    // The menu scene, the way the player sees it after start-up.
    void loadMenu(const char* scene = "MainMenu") {
        ASSERT_TRUE(engine::SceneManager::loadSceneNow(scene));
        frames(2);
    }
    // Clicks a control and lets a sliding dialog settle.
    void click(const std::string& name, int settle = 12) {
        act("click " + name);
        frames(settle);
    }
    // A screen or dialog of the menu scene is showing.
    static bool menuShown(const char* screen) {
        for (engine::Node* layer : {game::UIMediator::FindBaseLayer(), game::UIMediator::FindPopupLayer()}) {
            engine::Node* n = layer ? layer->find(screen) : nullptr;
            if (n && n->activeInHierarchy()) return true;
        }
        return false;
    }

    // Points the assets folder at a fresh one whose configuration file holds `text` (none: no file).
    void writeConfig(const std::optional<std::string>& text) {
        const std::string dir = root + "/assets/" + game::admobdemo::STREAMING_ASSETS;
        std::filesystem::create_directories(dir);
        engine::Paths::setAssetsDir(root + "/assets");
        const std::string file = dir + "/" + game::admobdemo::CONFIG_FILE;
        std::error_code ec;
        std::filesystem::remove(file, ec);
        if (text) std::ofstream(file) << *text;
    }

    static engine::SimulatedAdPlugin* plugin() { return engine::Ads::simulated(); }
    static game::admobdemo* startBridge() {
        engine::Node* n = content::buildAdBridge();
        return n ? n->getComponent<game::admobdemo>() : nullptr;
    }
    // Frames until the simulated plugin has a rewarded video and an interstitial ready.
    static bool waitForPreloads() {
        return runUntil([] { return plugin()->isRewardedVideoReady() && plugin()->isInterstitialReady(); }, 60);
    }
    // Waits for the interstitial's close button, then closes it as the player would.
    void closeInterstitial() {
        ASSERT_TRUE(runUntil([] { return plugin()->controlShown(engine::SimulatedAdPlugin::CLOSE_CONTROL); }, 45));
        act("click AdClose");
        ASSERT_FALSE(plugin()->interstitialShowing());
    }
    int errorsContaining(const std::string& part) const {
        int n = 0;
        for (const auto& e : errors) n += e.find(part) != std::string::npos;
        return n;
    }

    std::vector<std::string> opened;
    std::optional<std::string> savedAssetsEnv;
    std::string previousAssets;
};

}  // namespace adstest
