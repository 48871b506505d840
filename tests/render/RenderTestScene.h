#pragma once
// A small scene for render tests: a camera behind and above the origin looking down the road
// (+z), a sun, a long ground box, a red box ahead and the gradient sky.
#include "engine/render/Components.h"
#include "engine/render/Display.h"
#include "engine/scene/Node.h"
#include <glm/gtc/quaternion.hpp>
#include <string>
#include <vector>

namespace rendertest {

struct Scene {
    engine::Camera* camera = nullptr;
    engine::Node* ground = nullptr;
    engine::Node* redBox = nullptr;
};

inline engine::Node* boxNode(const std::string& name, const glm::vec3& centre, const glm::vec3& size, const glm::vec4& color,
                             const char* shader = "Mobile/Diffuse", engine::Node* parent = nullptr) {
    engine::Node* n = engine::Node::create(name, parent);
    n->setPosition(centre);
    auto* r = n->addComponent<engine::MeshRenderer>();
    engine::MeshBuilder b;
    r->mesh = b.box(glm::vec3(0), size).build();
    auto m = std::make_shared<engine::Material>(engine::Shader::find(shader));
    m->setColor(color);
    r->materials.push_back(m);
    return n;
}

inline Scene build() {
    engine::RenderSettings::reset();
    Scene s;
    engine::Node* cam = engine::Node::create("Main Camera");
    cam->setTag("MainCamera");
    cam->setPosition(glm::vec3(0, 4, -12));
    cam->setRotation(glm::angleAxis(glm::radians(10.0f), glm::vec3(1, 0, 0)));  // a little down
    s.camera = cam->addComponent<engine::Camera>();
    engine::Node* sun = engine::Node::create("Sun");
    sun->setRotation(glm::angleAxis(glm::radians(50.0f), glm::vec3(1, 0, 0)));  // shining down the road
    sun->addComponent<engine::Light>();
    s.ground = boxNode("Ground", glm::vec3(0, -0.5f, 90), glm::vec3(30, 1, 220), glm::vec4(0.3f, 0.6f, 0.3f, 1));
    s.redBox = boxNode("RedBox", glm::vec3(0, 1, 5), glm::vec3(2, 2, 2), glm::vec4(1, 0, 0, 1));
    return s;
}

struct Image {
    int width = 0, height = 0;
    std::vector<unsigned char> rgba;  // rows from the top

    // Mean colour (0..1) of a 5 x 5 block around a point given in screen pixels from the
    // bottom-left (as Camera::worldToScreenPoint gives them).
    glm::vec3 at(float sx, float sy) const {
        const int cx = static_cast<int>(sx), cy = height - 1 - static_cast<int>(sy);
        glm::vec3 sum(0.0f);
        int n = 0;
        for (int y = cy - 2; y <= cy + 2; ++y)
            for (int x = cx - 2; x <= cx + 2; ++x) {
                if (x < 0 || y < 0 || x >= width || y >= height) continue;
                const unsigned char* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
                sum += glm::vec3(p[0], p[1], p[2]) / 255.0f;
                ++n;
            }
        return n ? sum / static_cast<float>(n) : sum;
    }
    glm::vec3 atWorld(const engine::Camera& cam, const glm::vec3& w) const {
        const glm::vec3 s = cam.worldToScreenPoint(w);
        return at(s.x, s.y);
    }
};

// Draws the scene once and reads it back.
inline Image draw() {
    engine::Display::renderNow();
    Image img;
    engine::Display::readPixels(img.width, img.height, img.rgba);
    return img;
}

}  // namespace rendertest
