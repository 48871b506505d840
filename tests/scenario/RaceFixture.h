#pragma once
// A headless race: a fresh data folder, a seeded random source, the trace written to a temp file,
// the race scene loaded, and helpers to run frames, inject input at a frame and read the trace.
#include <gtest/gtest.h>
#include "content/Content.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "engine/core/Trace.h"
#include "engine/input/Input.h"
#include "engine/platform/Paths.h"
#include "engine/platform/SettingsStore.h"
#include "engine/scene/Scene.h"
#include "engine/tween/Tween.h"
#include "game/persistence/LocalDB.h"
#include "game/race/Game.h"
#include "game/screens/GameUI.h"
#include "game/screens/Notifications.h"
#include "game/services/BrascTimer.h"
#include "game/world/Car.h"
#include "game/world/GameScene.h"
#include "game/world/Global.h"
#include "game/world/NpcCar.h"
#include "game/world/PoliceCar.h"
#include "game/world/SafeObjPool.h"
#include "game/world/SceneObject.h"
#include <nlohmann/json.hpp>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace racetest {

// Runs an action in the input phase of the frame loop (after the devices are read), as a
// device or a script would.
struct InputHook : engine::EngineSystem {
    std::function<void()> pending;
    void input() override {
        if (!pending) return;
        auto fn = std::move(pending);
        pending = nullptr;
        fn();
    }
};

// Puts every class-wide race value back to its start value.
inline void resetRaceClassState() { game::Game::ResetRaceClassState(); }

class RaceFixture : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Log::setQuiet(true);
        errors.clear();
        engine::Log::setSink([this](engine::Log::Level level, std::string_view msg) {
            if (level == engine::Log::Level::Error) errors.emplace_back(msg);
        });
        std::string tmpl = (std::filesystem::temp_directory_path() / "nitro-race-XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        root = tmpl;
        previousDataDir = engine::Paths::dataDir();
        engine::Paths::setDataDir(root + "/data");
        engine::SettingsStore::reopen();
        game::LocalDB::reset();
        tracePath = root + "/trace.jsonl";
        ASSERT_TRUE(engine::Trace::open(tracePath));
        engine::Engine::reset();
        resetRaceClassState();
        engine::Random::seed(1);
        engine::Engine::addSystem(&hook);
        content::registerAll();
    }

    void TearDown() override {
        engine::Engine::removeSystem(&hook);
        engine::Engine::reset();
        resetRaceClassState();
        engine::Trace::close();
        engine::SettingsStore::shutdown();
        game::LocalDB::reset();
        engine::Log::setSink(nullptr);
        engine::Paths::setDataDir(previousDataDir);
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }

    // The car raced: owned and selected in the saved settings before the scene loads.
    static void selectCar(int car) {
        game::LocalDB::setUnlockCar(static_cast<uint8_t>(0xFF));
        game::LocalDB::setSelectCar(car);
    }

    void loadRace() { ASSERT_TRUE(engine::SceneManager::loadSceneNow("Game")); }

    static void frames(int n) {
        for (int i = 0; i < n; ++i) engine::Engine::runFrame(1.0 / 30.0);
    }
    // Runs frames until the condition holds; false when it did not within max frames.
    static bool runUntil(const std::function<bool()>& cond, int max) {
        for (int i = 0; i < max; ++i) {
            if (cond()) return true;
            engine::Engine::runFrame(1.0 / 30.0);
        }
        return cond();
    }
    // The next frame runs fn in its input phase, then the frame goes on.
    void frameWithInput(std::function<void()> fn) {
        hook.pending = std::move(fn);
        engine::Engine::runFrame(1.0 / 30.0);
    }
    void tap() {
        frameWithInput([] { engine::Input::tap(glm::vec2(270.0f, 480.0f)); });
    }
    void pressBack() {
        frameWithInput([] { engine::Input::pressKeyOnce(engine::Key::Back); });
    }

    static game::Game* game() { return game::Game::Instance(); }
    static game::GameUI* ui() { return game::GameUI::Instance(); }
    static int state() { return game() ? game()->state() : -100; }
    static engine::Node* car() { return game() ? game()->mycarTrans.get() : nullptr; }
    static engine::Node* camera() { return game() ? game()->cameraTrans.get() : nullptr; }

    // Every trace line so far with the event ev.
    std::vector<nlohmann::json> traceEvents(const std::string& ev) const {
        engine::Trace::flush();
        std::vector<nlohmann::json> out;
        std::ifstream in(tracePath);
        std::string line;
        while (std::getline(in, line)) {
            auto j = nlohmann::json::parse(line, nullptr, false);
            if (!j.is_discarded() && j.value("ev", "") == ev) out.push_back(j);
        }
        return out;
    }
    // The "to" values of the state events so far, in order.
    std::vector<int> stateTrail() const {
        std::vector<int> out;
        for (auto& j : traceEvents("state")) out.push_back(j["to"].get<int>());
        return out;
    }
    int notifyCount(const std::string& name) const {
        int n = 0;
        for (auto& j : traceEvents("notify"))
            if (j.value("name", "") == name) ++n;
        return n;
    }

    // From the countdown to the running race: the countdown waits for a tap, then its digits run.
    void startRacing() {
        for (int i = 0; i < 300 && state() != game::Game::ST_RUN; ++i) tap();
        ASSERT_EQ(state(), game::Game::ST_RUN);
    }

    std::string root;
    std::string tracePath;
    std::string previousDataDir;
    std::vector<std::string> errors;
    InputHook hook;
};

}  // namespace racetest
