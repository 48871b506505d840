#pragma once
// Shared set-up of the world tests: a clean engine, clean class-wide pools and registries, and
// small helpers to make car and segment nodes without the full race scene.
#include <gtest/gtest.h>
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "engine/physics/Physics.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"
#include "game/world/Car.h"
#include "game/world/GameScene.h"
#include "game/world/Global.h"
#include "game/world/Item.h"
#include "game/world/NpcCar.h"
#include "game/world/PoliceCar.h"
#include "game/world/SafeObjPool.h"
#include "game/world/SceneObject.h"
#include <string>
#include <vector>

namespace worldtest {

inline void resetWorld() {
    game::Car::ResetClassState();
    game::GameScene::ResetClassState();
    game::GameScene::itemPosInited = false;
    game::Item::InitPositions.fill(game::Global::ITEM_UNINIT_POS);
    game::NpcCar::_lastGenerateTime = 0.0f;
    game::PoliceCar::_lastDeactiveTime = 0.0f;
    game::SafeObjPool<engine::Node>::ResetAll();
    game::SafeObjPool<game::SceneObject>::ResetAll();
    game::Global::resetShared();
}

class WorldTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Log::setQuiet(true);
        engine::Engine::reset();
        resetWorld();
        engine::Random::seed(7);
        engine::Log::setSink([this](engine::Log::Level level, std::string_view msg) {
            if (level == engine::Log::Level::Error) errors.emplace_back(msg);
        });
    }
    void TearDown() override {
        engine::Log::setSink(nullptr);
        engine::Engine::reset();
        resetWorld();
    }
    static void frames(int n) {
        for (int i = 0; i < n; ++i) engine::Engine::runFrame(1.0 / 30.0);
    }
    // A car-shaped node on the road: a 2 x 1.5 x 4 box collider.
    static engine::Node* carNode(const std::string& name, const glm::vec3& pos) {
        engine::Node* n = engine::Node::create(name);
        n->setPosition(pos);
        auto* box = n->addComponent<engine::BoxCollider>();
        box->setSize(glm::vec3(2.0f, 1.5f, 4.0f));
        return n;
    }
    std::vector<std::string> errors;
};

}  // namespace worldtest
