#pragma once
// Frames at 1/30 s, a pointer fed in the frame's input phase (as a device would), and the log
// lines written meanwhile, for the scene-behaviour tests.
#include <gtest/gtest.h>
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/input/Input.h"
#include "engine/platform/Screen.h"
#include "engine/tween/Tween.h"
#include "engine/ui/UICamera.h"
#include "ui/UiFixture.h"
#include <functional>
#include <string>
#include <vector>

namespace behaviourtest {

// Pointer events applied in the input phase of the next frame (the UI tests' driver).
using PointerFeed = uitest::PointerDriver;

class BehaviourFixture : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Log::setQuiet(true);
        engine::Log::setSink([this](engine::Log::Level l, std::string_view m) {
            (l == engine::Log::Level::Error ? errors : infos).emplace_back(m);
        });
        engine::Screen::setSize(540, 960);
        engine::Engine::addSystem(&feed);
    }
    void TearDown() override {
        engine::Engine::removeSystem(&feed);
        engine::Log::setSink(nullptr);
        engine::UICamera::resetState();
        engine::Tweens::reset();
        engine::Engine::reset();
    }

    static void frames(int n) {
        for (int i = 0; i < n; ++i) engine::Engine::runFrame(1.0 / 30.0);
    }
    // The pointer goes down at `pixels` (window pixels, top-left origin) in the next frame.
    void press(glm::vec2 pixels) {
        feed.pending.push_back([pixels] {
            engine::Input::setPointerPosition(pixels);
            engine::Input::setPointerButton(true);
        });
    }
    void moveTo(glm::vec2 pixels) {
        feed.pending.push_back([pixels] { engine::Input::setPointerPosition(pixels); });
    }
    void release() {
        feed.pending.push_back([] { engine::Input::setPointerButton(false); });
    }

    PointerFeed feed;
    std::vector<std::string> errors;
    std::vector<std::string> infos;
};

}  // namespace behaviourtest
