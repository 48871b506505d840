/*
 * Places meshes, cameras and particles in the world through their nodes: world boxes for meshes,
 * view and projection matrices for cameras, and a particle simulation. Both screen conversions
 * build on the same two camera matrices and the current Screen size, so they undo each other. For
 * particles, play() emits the burst and starts emission, update() hands the frame time to
 * advance(), and advance() moves the living ones before emitOne() adds more. Stopping ends only
 * emission; colours are worked out from a particle's age on request.
 */
#include "engine/render/Components.h"
#include "engine/core/Time.h"
#include "engine/platform/Screen.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"
#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

namespace engine {

// ---- MeshRenderer ---------------------------------------------------------------------------

void MeshRenderer::awake() {
    if (mesh) mesh->compact();
}

Bounds MeshRenderer::bounds() const {
    Node* n = node();
    // Without a mesh the result is a box of zero size at the node, or at the world origin when
    // there is no node either.
    if (!n || !mesh) return Bounds(n ? n->position() : glm::vec3(0.0f), glm::vec3(0.0f));
    const Bounds local = mesh->localBounds();
    return worldBoundsOfBox(n->localToWorld(), local.center, local.size());
}

// ---- Camera ---------------------------------------------------------------------------------

Camera* Camera::main() {
    static std::vector<Camera*> cams;  // reused: game code may ask every frame
    cams.clear();
    findObjectsOfType<Camera>(cams);
    Camera* first = nullptr;
    for (Camera* c : cams) {
        if (!c->enabled()) continue;
        if (c->node()->compareTag("MainCamera")) return c;
        if (!first) first = c;
    }
    return first;
}

glm::mat4 Camera::viewMatrix() const {
    Node* n = node();
    if (!n) return glm::mat4(1.0f);
    // The inverse of the camera's placement without scale: camera space keeps the world's
    // handedness (x right, y up, z forward).
    const glm::mat4 placement = glm::translate(glm::mat4(1.0f), n->position()) * glm::mat4_cast(n->rotation());
    return glm::inverse(placement);
}

glm::mat4 Camera::projectionMatrix(float aspect) const {
    // Written as a negated test so that NaN, which 0 / 0 gives for an empty screen, also falls
    // back to 1.
    if (!(aspect > 0.0f)) aspect = 1.0f;
    if (orthographic) {  // may reach behind the camera: the UI sits at its depth
        const float h = orthographicSize, w = orthographicSize * aspect;
        return glm::orthoLH_NO(-w, w, -h, h, nearClip, std::max(farClip, nearClip + 1e-3f));
    }
    // A perspective projection divides by depth, so near must stay above zero and far beyond near;
    // the orthographic branch accepts a negative near.
    const float nearZ = std::max(nearClip, 1e-4f);
    const float farZ = std::max(farClip, nearZ + 1e-3f);
    const float fov = glm::clamp(fieldOfView, 0.1f, 179.0f);
    // Left-handed: camera-space z forward becomes clip depth directly, no mirror.
    return glm::perspectiveLH_NO(glm::radians(fov), aspect, nearZ, farZ);
}

namespace {
float screenAspect() { return static_cast<float>(Screen::width()) / static_cast<float>(Screen::height()); }
}  // namespace

glm::vec3 Camera::worldToScreenPoint(const glm::vec3& world) const {
    const glm::vec4 view = viewMatrix() * glm::vec4(world, 1.0f);
    const glm::vec4 clip = projectionMatrix(screenAspect()) * view;
    // For a perspective camera w is the depth, zero in the camera's own plane, so a tiny value
    // stands in for the division. Points behind the camera still get an x and y, mirrored; callers
    // tell them by a negative z.
    const float w = std::fabs(clip.w) > 1e-12f ? clip.w : 1e-12f;
    const float x = (clip.x / w * 0.5f + 0.5f) * static_cast<float>(Screen::width());
    const float y = (clip.y / w * 0.5f + 0.5f) * static_cast<float>(Screen::height());
    return glm::vec3(x, y, view.z);
}

void Camera::screenPointToRay(const glm::vec2& screen, glm::vec3& origin, glm::vec3& direction) const {
    const glm::mat4 invViewProj = glm::inverse(projectionMatrix(screenAspect()) * viewMatrix());
    const float nx = screen.x / static_cast<float>(Screen::width()) * 2.0f - 1.0f;
    const float ny = screen.y / static_cast<float>(Screen::height()) * 2.0f - 1.0f;
    // Depths -1 and 1 are the near and far planes of the _NO projections above, so the ray starts
    // on the near plane, not at the camera's position.
    glm::vec4 nearP = invViewProj * glm::vec4(nx, ny, -1.0f, 1.0f);
    glm::vec4 farP = invViewProj * glm::vec4(nx, ny, 1.0f, 1.0f);
    nearP /= nearP.w;
    farP /= farP.w;
    origin = glm::vec3(nearP);
    const glm::vec3 d = glm::vec3(farP) - glm::vec3(nearP);
    const float len = glm::length(d);
    direction = len > 1e-12f ? d / len : glm::vec3(0, 0, 1);
}

// ---- ParticleSystem -------------------------------------------------------------------------

namespace {
// Effects draw from their own generator so that emitting particles never shifts the game's
// seeded random sequence.
uint32_t g_particleRng = 0x9e3779b9u;
// A xorshift generator: its state must never be set to zero, or it would return zero forever. The
// top 24 bits fit a float exactly, so the result stays below 1.
float rand01() {
    g_particleRng ^= g_particleRng << 13;
    g_particleRng ^= g_particleRng >> 17;
    g_particleRng ^= g_particleRng << 5;
    return static_cast<float>(g_particleRng >> 8) * (1.0f / 16777216.0f);
}
}  // namespace

void ParticleSystem::awake() {
    m_particles.reserve(static_cast<size_t>(std::max(maxParticles, 0)));
    if (playOnAwake) play();
}

void ParticleSystem::play() {
    // advance() leaves a finished one-shot's time at duration, which is how it is recognised here.
    // One stopped halfway resumes from where it was.
    if (!m_playing && !loop && m_time >= duration) m_time = 0;  // a finished one-shot starts over
    m_playing = true;
    m_emitDebt = 0;
    for (int i = 0; i < burst; ++i) emitOne();
}

void ParticleSystem::stop() { m_playing = false; }

void ParticleSystem::clear() { m_particles.clear(); }

void ParticleSystem::emitOne() {
    // At the limit the particle is dropped, not postponed.
    if (static_cast<int>(m_particles.size()) >= maxParticles) return;
    Node* n = node();
    glm::vec3 dir = glm::length(direction) > 1e-6f ? glm::normalize(direction) : glm::vec3(0, 0, 1);
    // A random direction within the cone around `dir`.
    const glm::vec3 helper = std::fabs(dir.y) < 0.9f ? glm::vec3(0, 1, 0) : glm::vec3(1, 0, 0);
    // The helper axis is never nearly parallel to dir, which would make the cross product vanish.
    const glm::vec3 u = glm::normalize(glm::cross(helper, dir)), v = glm::cross(dir, u);
    // The square root spreads directions evenly over the cone instead of crowding its axis: a draw
    // of 0.25 gives half of spread.
    const float angle = spread * std::sqrt(rand01());
    const float around = rand01() * 6.2831853f;
    dir = dir * std::cos(angle) + (u * std::cos(around) + v * std::sin(around)) * std::sin(angle);
    Particle p;
    p.position = glm::vec3(0.0f);
    p.velocity = dir * startSpeed;
    if (worldSpace && n) {
        p.position = n->position();
        p.velocity = n->transformDirection(p.velocity);
    }
    p.age = 0;
    p.lifetime = std::max(startLifetime, 1e-3f);
    p.size = startSize;
    m_particles.push_back(p);
}

void ParticleSystem::update() { advance(Time::deltaTime()); }

void ParticleSystem::advance(float dt) {
    // Age and move the living particles; the dead are swapped out (no allocation).
    for (size_t i = 0; i < m_particles.size();) {
        Particle& p = m_particles[i];
        p.age += dt;
        if (p.age >= p.lifetime) {
            // The last particle takes this slot and i stays put, so it is aged in this same pass.
            // Order is not kept.
            p = m_particles.back();
            m_particles.pop_back();
            continue;
        }
        if (gravity != 0.0f) p.velocity.y -= gravity * dt;
        p.position += p.velocity * dt;
        const float t = p.age / p.lifetime;
        p.size = startSize + (endSize - startSize) * t;
        ++i;
    }
    if (!m_playing) return;
    m_time += dt;
    bool emitting = true;
    if (m_time >= duration) {
        if (loop && duration > 0) {
            // Keeps the overshoot: with a duration of 1, a time of 1.25 becomes 0.25.
            m_time = std::fmod(m_time, duration);
        } else {
            m_time = duration;
            emitting = false;
            m_playing = false;
        }
    }
    if (emitting && emissionRate > 0) {
        // Carries fractions between frames: 30 per second over 0.05 s adds 1.5, so one is emitted
        // and 0.5 waits.
        m_emitDebt += emissionRate * dt;
        while (m_emitDebt >= 1.0f) {
            m_emitDebt -= 1.0f;
            emitOne();
        }
    }
}

glm::vec4 ParticleSystem::colorOf(const Particle& p) const {
    const float t = p.lifetime > 0 ? glm::clamp(p.age / p.lifetime, 0.0f, 1.0f) : 1.0f;
    return startColor + (endColor - startColor) * t;
}

}  // namespace engine
