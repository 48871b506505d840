#pragma once
// A headlight beam: turns about its own up axis to face the camera and fades with the angle
// between its up axis and the camera's view.
#include "engine/scene/Component.h"
#include "engine/scene/Node.h"
#include <utility>
#include <vector>

namespace engine {
class Camera;
class MeshRenderer;
}  // namespace engine

namespace game {

// A curve through (time, value) keys, linear between them and flat beyond the ends.
struct FadeCurve {
    std::vector<std::pair<float, float>> keys{{0.0f, 1.0f}, {1.0f, 0.0f}};
    float Evaluate(float t) const;
};

class CarLightRay : public engine::Component {
public:
    float maxAngle = 75.0f;
    FadeCurve curve;
    engine::Ref<engine::MeshRenderer> meshRenderer;
    engine::Ref<engine::Camera> mainCam;

    void start() override;
    void update() override;
    void fixedUpdate() override;
};

}  // namespace game
