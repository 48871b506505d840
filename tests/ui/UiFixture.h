#pragma once
// A UI tree to test against ("UIRoot" / "Camera" / "Anchor"), a driver that feeds the pointer in
// the frame's input phase as a device would, and the log lines written meanwhile.
#include <gtest/gtest.h>
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/input/Input.h"
#include "engine/platform/Screen.h"
#include "engine/scene/Node.h"
#include "engine/tween/Tween.h"
#include "engine/ui/UI.h"
#include <functional>
#include <string>
#include <vector>

namespace uitest {

// Pointer events applied in the input phase of the next frame.
class PointerDriver : public engine::EngineSystem {
public:
    std::vector<std::function<void()>> pending;
    void input() override {
        auto now = std::move(pending);
        pending.clear();
        for (auto& f : now) f();
    }
};

class UiFixture : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Log::setQuiet(true);
        engine::Log::setSink([this](engine::Log::Level l, std::string_view m) {
            (l == engine::Log::Level::Error ? errors : infos).emplace_back(m);
        });
        engine::Screen::setSize(540, 960);
        engine::Engine::addSystem(&driver);
    }
    void TearDown() override {
        engine::Engine::removeSystem(&driver);
        engine::Log::setSink(nullptr);
        engine::UICamera::resetState();
        engine::Tweens::reset();
        engine::Screen::setSize(540, 960);
        engine::Engine::reset();
    }

    static void frames(int n) {
        for (int i = 0; i < n; ++i) engine::Engine::runFrame(1.0 / 30.0);
    }

    // "UIRoot" with a camera "Camera" and a centred "Anchor" under it; returns the anchor.
    engine::Node* makeTree(const std::string& rootName = "UIRoot", int cameraDepth = 0) {
        engine::Node* root = engine::Node::create(rootName);
        root->addComponent<engine::UIRoot>();
        engine::Node* cam = engine::Node::create("Camera", root);
        camera = cam->addComponent<engine::UICamera>();
        camera->depth = cameraDepth;
        engine::Node* anchor = engine::Node::create("Anchor", cam);
        anchor->addComponent<engine::UIAnchor>();
        return anchor;
    }

    // A button: a sprite and a collider of the given size at a UI position.
    engine::UIButton* makeButton(engine::Node* parent, const std::string& name, glm::vec2 pos, glm::vec2 size,
                                 int depth = 0) {
        engine::Node* n = engine::Node::create(name, parent);
        n->setLocalPosition(glm::vec3(pos, 0));
        auto* s = n->addComponent<engine::UISprite>();
        s->setSize(size.x, size.y);
        s->depth = depth;
        n->addComponent<engine::UICollider>()->setSize(glm::vec3(size, 0));
        return n->addComponent<engine::UIButton>();
    }

    // Window pixels of a UI point.
    static glm::vec2 px(glm::vec2 ui) { return engine::UIRoot::uiToScreen(ui); }

    void tapAt(glm::vec2 ui) {
        driver.pending.push_back([p = px(ui)] { engine::Input::tap(p); });
        frames(1);
    }
    void downAt(glm::vec2 ui) {
        driver.pending.push_back([p = px(ui)] {
            engine::Input::setPointerPosition(p);
            engine::Input::setPointerButton(true);
        });
        frames(1);
    }
    void moveTo(glm::vec2 ui) {
        driver.pending.push_back([p = px(ui)] { engine::Input::setPointerPosition(p); });
        frames(1);
    }
    void up() {
        driver.pending.push_back([] { engine::Input::setPointerButton(false); });
        frames(1);
    }
    // A named action through the handler installed with the input system.
    void act(engine::ControlAction::Kind k, const std::string& name) {
        engine::Input::queueControlAction({k, name});
        frames(1);
    }

    PointerDriver driver;
    engine::UICamera* camera = nullptr;
    std::vector<std::string> errors, infos;
};

}  // namespace uitest
