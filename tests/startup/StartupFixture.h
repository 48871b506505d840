#pragma once
// Start-up tests: the menu fixture's fresh data folder and resets, plus the start-up services'
// class-wide state put back before and after each test.
#include "menu/MenuFixture.h"
#include "game/services/AdBridge.h"
#include "game/services/AsyncLoader.h"
#include "game/services/BrascEngineCore.h"
#include "game/services/InitZelmi.h"
#include "game/services/NetUtil.h"
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace startuptest {

// A probe that answers when told to.
struct FakePing : game::NetUtil::Ping {
    bool answered = false;
    bool isDone() const override { return answered; }
};

class StartupFixture : public menutest::MenuFixture {
protected:
    void SetUp() override {
        menutest::MenuFixture::SetUp();
        engine::Log::setSink([this](engine::Log::Level level, std::string_view msg) {
            (level == engine::Log::Level::Error ? errors : infos).emplace_back(msg);
        });
        resetStartup();
        // No sockets unless a test asks for them: probes that never answer.
        game::NetUtil::startPing = [](const std::string&) { return std::make_shared<FakePing>(); };
    }
    void TearDown() override {
        menutest::MenuFixture::TearDown();
        resetStartup();
    }
    static void resetStartup() {
        game::InitZelmi::hasInit = false;
        game::NetUtil::reset();
        game::BrascEngineCore::reset();
        game::AsyncUtil::reset();
        game::admobdemo::ResetClassState();
    }
    // Frames run until cond holds (at most max); the number run.
    static int framesUntil(const std::function<bool()>& cond, int max) {
        int n = 0;
        while (n < max && !cond()) {
            engine::Engine::runFrame(1.0 / 30.0);
            ++n;
        }
        return n;
    }

    std::vector<std::string> infos;
};

}  // namespace startuptest
