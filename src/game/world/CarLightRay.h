#pragma once
// A headlight beam: turns about its own up axis to face the camera and fades with the angle
// between its up axis and the camera's view.
#include "engine/scene/Component.h"
#include "engine/scene/Node.h"
#include <cstdint>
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
    uint64_t fingerprint() const;  // of the keys' bits: equal for equal keys
};

// A beam whose renderer is switched off (day and dusk) is not drawn, so it is neither turned
// nor faded until it is shown again.
class CarLightRay : public engine::Component {
public:
    float maxAngle = 75.0f;
    FadeCurve curve;
    engine::Ref<engine::MeshRenderer> meshRenderer;
    engine::Ref<engine::Camera> mainCam;

    void start() override;
    void update() override;
    void fixedUpdate() override;

private:
    // The alpha this beam last gave its material, so an unchanged fade costs no property lookup.
    const void* m_fadedMaterial = nullptr;
    float m_fadedAlpha = 0.0f;
    // What the last fade was worked out from: while neither the beam nor the camera has moved
    // since (by the nodes' transform stamps) and the angle and curve are the same, the fade is
    // the same. A race steps its physics twice in some frames with nothing moved in between.
    uint64_t m_fadeStamp = 0;
    const engine::Node* m_fadeCamera = nullptr;
    float m_fadeMaxAngle = 0.0f;
    uint64_t m_fadeCurve = 0;
};

}  // namespace game
