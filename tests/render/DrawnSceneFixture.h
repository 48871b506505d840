#pragma once
// Render tests of hand-made scenes: an offscreen GL context at 540 x 960 for the whole suite
// (skipped where none can be made), every frame drawn, the engine and the drawing state put back
// after every test.
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/render/Canvas2D.h"
#include "engine/render/Display.h"
#include <gtest/gtest.h>

namespace rendertest {

class DrawnSceneFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        engine::Log::setQuiet(true);
        s_open = engine::Display::open(engine::DisplayOptions{false, 540, 960, "render test"});
    }
    static void TearDownTestSuite() { engine::Display::close(); }
    void SetUp() override {
        engine::Log::setQuiet(true);
        if (!s_open) GTEST_SKIP() << "no offscreen GL context could be created (SDL offscreen driver, EGL, Mesa)";
        engine::Display::setRenderEveryFrame(true);
    }
    void TearDown() override {
        engine::Engine::reset();
        engine::Canvas2D::reset();
        engine::RenderSettings::reset();
        engine::Display::setRenderScale(1.0f);
    }
    static inline bool s_open = false;
};

}  // namespace rendertest
