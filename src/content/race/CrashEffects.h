#pragma once
// What a crash looks like where it happens: when the player's car hits a car, sparks, a puff of
// smoke and a brief flash burst from the point where the two hit boxes meet. The effects only
// watch the race (its crash count, the cars' hit boxes); they change nothing in it, and the camera
// is left alone (it stands still through a crash).
#include "engine/render/Components.h"
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include <glm/glm.hpp>

namespace engine {
class Node;
struct Bounds;
}  // namespace engine

namespace content {

class CrashEffects : public engine::Component {
public:
    engine::Ref<engine::ParticleSystem> sparks, smoke, flash;

    // Where two hit boxes meet: the centre of their overlap, or of the gap between them on the
    // axes where they do not overlap.
    static glm::vec3 impactPoint(const engine::Bounds& a, const engine::Bounds& b);
    // Plays every effect once at a point.
    void burstAt(const glm::vec3& point);
    int bursts() const { return m_bursts; }

    void start() override;
    void lateUpdate() override;

private:
    int m_seenCrashes = 0;
    int m_bursts = 0;
};

// A node "CrashEffects" under parent (a scene root when null) with its three particle systems.
engine::Node* buildCrashEffects(engine::Node* parent);

}  // namespace content
