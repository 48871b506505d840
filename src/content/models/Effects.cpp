// Particle looks: soft sprites from the sprite sheet, tinted by a colour that fades as each
// particle ages. Flames, sparks and streaks add their light (additive); smoke covers what lies
// behind it (alpha). Overlapping additive sprites are kept dim enough, and tinted, that they never
// add up to a flat white patch.
#include "content/models/Models.h"
#include "content/models/Sprites.h"
#include "engine/render/Components.h"

namespace content::models {

namespace {
void additive(engine::ParticleSystem& ps, Sprite s) {
    ps.blend = engine::ParticleSystem::Blend::Additive;
    ps.worldSpace = true;
    useSprite(ps, s);
}
void looping(engine::ParticleSystem& ps, float rate) {
    ps.loop = true;
    ps.playOnAwake = true;
    ps.duration = 1.0f;
    ps.burst = 0;
    ps.emissionRate = rate;
}
void oneShot(engine::ParticleSystem& ps, int burst, float duration) {
    ps.loop = false;
    ps.playOnAwake = false;
    ps.duration = duration;
    ps.burst = burst;
    ps.emissionRate = 0.0f;
}
}  // namespace

// The car's own flames and streaks live in the car's frame: they trail behind it at their own
// pace instead of being left in the road (at race speed a world-space flame would stream back
// past the camera).
void exhaust(engine::ParticleSystem& ps) {
    additive(ps, Sprite::Flame);
    ps.worldSpace = false;
    looping(ps, 36.0f);
    ps.startLifetime = 0.18f;
    ps.startSpeed = 4.0f;
    ps.direction = glm::vec3(0, 0.1f, -1);
    ps.spread = 0.25f;
    ps.stretch = 0.05f;
    ps.startSize = 0.42f;
    ps.endSize = 0.12f;
    ps.startColor = glm::vec4(1.0f, 0.62f, 0.2f, 0.55f);
    ps.endColor = glm::vec4(0.9f, 0.18f, 0.02f, 0.0f);
    ps.maxParticles = 16;
}

void nitroFlame(engine::ParticleSystem& ps) {
    additive(ps, Sprite::Flame);
    ps.worldSpace = false;
    looping(ps, 60.0f);
    ps.startLifetime = 0.22f;
    ps.startSpeed = 14.0f;
    ps.direction = glm::vec3(0, 0, -1);
    ps.spread = 0.12f;
    ps.stretch = 0.05f;
    ps.startSize = 0.6f;
    ps.endSize = 0.2f;
    ps.startColor = glm::vec4(0.4f, 0.65f, 1.0f, 0.5f);
    ps.endColor = glm::vec4(0.15f, 0.25f, 1.0f, 0.0f);
    ps.maxParticles = 40;
}

void speedLines(engine::ParticleSystem& ps) {
    additive(ps, Sprite::Streak);
    ps.worldSpace = false;
    looping(ps, 45.0f);
    ps.startLifetime = 0.16f;  // gone five units behind the car, well before the camera
    ps.startSpeed = 32.0f;
    ps.direction = glm::vec3(0, 0, -1);  // streaks rush back past the car
    ps.spread = 0.5f;
    ps.stretch = 0.05f;
    ps.startSize = 0.14f;
    ps.endSize = 0.06f;
    ps.startColor = glm::vec4(0.7f, 0.85f, 1.0f, 0.55f);
    ps.endColor = glm::vec4(0.35f, 0.6f, 1.0f, 0.0f);
    ps.maxParticles = 32;
}

void coinSparkle(engine::ParticleSystem& ps) {
    additive(ps, Sprite::Spark);
    oneShot(ps, 14, 0.3f);
    ps.startLifetime = 0.4f;
    ps.startSpeed = 5.0f;
    ps.direction = glm::vec3(0, 1, 0);
    ps.spread = 1.3f;
    ps.stretch = 0.03f;
    ps.gravity = 6.0f;
    ps.startSize = 0.45f;
    ps.endSize = 0.08f;
    ps.startColor = glm::vec4(1.0f, 0.85f, 0.3f, 0.9f);
    ps.endColor = glm::vec4(1.0f, 0.5f, 0.0f, 0.0f);
    ps.maxParticles = 28;
}

void powerUpBurst(engine::ParticleSystem& ps) {
    additive(ps, Sprite::Spark);
    oneShot(ps, 24, 0.4f);
    ps.startLifetime = 0.55f;
    ps.startSpeed = 7.0f;
    ps.direction = glm::vec3(0, 1, 0);
    ps.spread = 1.55f;  // nearly a full hemisphere: a ring bursting outwards
    ps.stretch = 0.02f;
    ps.startSize = 0.6f;
    ps.endSize = 0.1f;
    ps.startColor = glm::vec4(0.45f, 1.0f, 0.9f, 0.85f);
    ps.endColor = glm::vec4(0.3f, 0.4f, 1.0f, 0.0f);
    ps.maxParticles = 48;
}

void crashSparks(engine::ParticleSystem& ps) {
    additive(ps, Sprite::Spark);
    oneShot(ps, 32, 0.1f);
    ps.startLifetime = 0.5f;
    ps.startSpeed = 11.0f;
    ps.direction = glm::vec3(0, 1, -0.35f);  // thrown up and out, a little towards the camera
    ps.spread = 1.3f;
    ps.stretch = 0.035f;
    ps.gravity = 18.0f;
    ps.towardsCamera = 3.0f;
    ps.startSize = 0.28f;
    ps.endSize = 0.1f;
    ps.startColor = glm::vec4(1.0f, 0.72f, 0.25f, 1.0f);
    ps.endColor = glm::vec4(1.0f, 0.3f, 0.05f, 0.0f);
    ps.maxParticles = 32;
}

void crashSmoke(engine::ParticleSystem& ps) {
    ps.blend = engine::ParticleSystem::Blend::Alpha;
    ps.worldSpace = true;
    useSprite(ps, Sprite::Puff);
    oneShot(ps, 8, 0.1f);
    ps.startLifetime = 1.3f;
    ps.startSpeed = 1.6f;
    ps.direction = glm::vec3(0, 1, 0);
    ps.spread = 1.4f;
    ps.gravity = -0.8f;  // smoke rises
    ps.towardsCamera = 2.0f;
    ps.startSize = 1.2f;
    ps.endSize = 3.6f;
    ps.startColor = glm::vec4(0.42f, 0.4f, 0.38f, 0.6f);
    ps.endColor = glm::vec4(0.3f, 0.3f, 0.3f, 0.0f);
    ps.maxParticles = 8;
}

void crashFlash(engine::ParticleSystem& ps) {
    // Alpha-blended, not added: the flash is bright but keeps its warm colour over a lit car
    // instead of burning to white.
    additive(ps, Sprite::Flash);
    ps.blend = engine::ParticleSystem::Blend::Alpha;
    oneShot(ps, 1, 0.1f);
    ps.startLifetime = 0.2f;
    ps.startSpeed = 0.0f;
    ps.spread = 0.0f;
    ps.towardsCamera = 3.5f;
    ps.startSize = 4.5f;
    ps.endSize = 7.0f;
    ps.startColor = glm::vec4(1.0f, 0.88f, 0.62f, 0.95f);
    ps.endColor = glm::vec4(1.0f, 0.55f, 0.2f, 0.0f);
    ps.maxParticles = 1;
}

}  // namespace content::models
