// Particle looks: bright, short-lived and additive, so they glow over any weather.
#include "content/models/Models.h"
#include "engine/render/Components.h"

namespace content::models {

namespace {
void additive(engine::ParticleSystem& ps) {
    ps.blend = engine::ParticleSystem::Blend::Additive;
    ps.worldSpace = true;
}
}  // namespace

void exhaust(engine::ParticleSystem& ps) {
    additive(ps);
    ps.loop = true;
    ps.playOnAwake = true;
    ps.duration = 1.0f;
    ps.burst = 0;
    ps.emissionRate = 36.0f;
    ps.startLifetime = 0.18f;
    ps.startSpeed = 4.0f;
    ps.direction = glm::vec3(0, 0.1f, -1);
    ps.spread = 0.25f;
    ps.startSize = 0.32f;
    ps.endSize = 0.06f;
    ps.startColor = glm::vec4(1.0f, 0.75f, 0.25f, 0.9f);
    ps.endColor = glm::vec4(1.0f, 0.2f, 0.02f, 0.0f);
    ps.maxParticles = 16;
}

void nitroFlame(engine::ParticleSystem& ps) {
    additive(ps);
    ps.loop = true;
    ps.playOnAwake = true;
    ps.duration = 1.0f;
    ps.burst = 0;
    ps.emissionRate = 90.0f;
    ps.startLifetime = 0.22f;
    ps.startSpeed = 14.0f;
    ps.direction = glm::vec3(0, 0, -1);
    ps.spread = 0.12f;
    ps.startSize = 0.6f;
    ps.endSize = 0.12f;
    ps.startColor = glm::vec4(0.75f, 0.9f, 1.0f, 1.0f);
    ps.endColor = glm::vec4(0.15f, 0.3f, 1.0f, 0.0f);
    ps.maxParticles = 40;
}

void speedLines(engine::ParticleSystem& ps) {
    additive(ps);
    ps.loop = true;
    ps.playOnAwake = true;
    ps.duration = 1.0f;
    ps.burst = 0;
    ps.emissionRate = 45.0f;
    ps.startLifetime = 0.3f;
    ps.startSpeed = 60.0f;
    ps.direction = glm::vec3(0, 0, -1);  // streaks rush back past the car
    ps.spread = 0.5f;
    ps.startSize = 0.25f;
    ps.endSize = 0.05f;
    ps.startColor = glm::vec4(1.0f, 1.0f, 1.0f, 0.8f);
    ps.endColor = glm::vec4(0.7f, 0.9f, 1.0f, 0.0f);
    ps.maxParticles = 32;
}

void coinSparkle(engine::ParticleSystem& ps) {
    additive(ps);
    ps.loop = false;
    ps.playOnAwake = false;
    ps.duration = 0.3f;
    ps.burst = 14;
    ps.emissionRate = 0.0f;
    ps.startLifetime = 0.4f;
    ps.startSpeed = 5.0f;
    ps.direction = glm::vec3(0, 1, 0);
    ps.spread = 1.3f;
    ps.startSize = 0.45f;
    ps.endSize = 0.05f;
    ps.startColor = glm::vec4(1.0f, 0.92f, 0.3f, 1.0f);
    ps.endColor = glm::vec4(1.0f, 0.6f, 0.0f, 0.0f);
    ps.maxParticles = 28;
}

void powerUpBurst(engine::ParticleSystem& ps) {
    additive(ps);
    ps.loop = false;
    ps.playOnAwake = false;
    ps.duration = 0.4f;
    ps.burst = 24;
    ps.emissionRate = 0.0f;
    ps.startLifetime = 0.55f;
    ps.startSpeed = 7.0f;
    ps.direction = glm::vec3(0, 1, 0);
    ps.spread = 1.55f;  // nearly a full hemisphere: a ring bursting outwards
    ps.startSize = 0.6f;
    ps.endSize = 0.08f;
    ps.startColor = glm::vec4(0.5f, 1.0f, 0.95f, 1.0f);
    ps.endColor = glm::vec4(0.3f, 0.4f, 1.0f, 0.0f);
    ps.maxParticles = 48;
}

}  // namespace content::models
