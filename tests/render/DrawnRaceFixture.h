#pragma once
// A race scene drawn offscreen at 540 x 960: the race fixture with a GL context for the whole
// suite (skipped where none can be made), the drawing state put back after every test, and the
// ways of setting a race up that the drawn tests share.
#include "scenario/RaceFixture.h"
#include "render/RenderTestScene.h"
#include "content/models/Weather.h"
#include "engine/render/Canvas2D.h"
#include "engine/render/Display.h"
#include "engine/ui/UI.h"
#include <string>

namespace rendertest {

class DrawnRaceFixture : public racetest::RaceFixture {
protected:
    static void SetUpTestSuite() {
        engine::Log::setQuiet(true);
        s_open = engine::Display::open(engine::DisplayOptions{false, 540, 960, "drawn race test"});
    }
    static void TearDownTestSuite() { engine::Display::close(); }
    void SetUp() override {
        RaceFixture::SetUp();
        if (!s_open) GTEST_SKIP() << "no offscreen GL context could be created (SDL offscreen driver, EGL, Mesa)";
        engine::Display::setRenderEveryFrame(false);
    }
    void TearDown() override {
        engine::UICamera::resetState();
        engine::Canvas2D::reset();
        engine::RenderSettings::reset();
        content::models::resetWeather();
        RaceFixture::TearDown();
    }

    // Switches the race scene's weather as the race controller does: one weather node enabled.
    void enableWeather(content::models::Weather w) {
        for (auto& n : game()->weather)
            if (n) n->setActive(false);
        for (auto& n : game()->weather)
            if (n && n->name() == std::string("Weather_") + content::models::weatherName(w)) n->setActive(true);
        ASSERT_EQ(content::models::currentWeather(), w);
    }
    // The running race's road emptied: no traffic, no police car, no items, and none to come.
    void clearRoad() {
        game::Global::Instance()->npcCarTemplates.clear();
        game::Car::ClearActiveCars();
        game::PoliceCar::_lastDeactiveTime = 1e9f;
        game::GameScene* scene = game::GameScene::Instance();
        scene->ClearRoadItem();
        scene->nextGenItemTime = 1e9f;
    }

    static inline bool s_open = false;
};

}  // namespace rendertest
