#pragma once
// Scene components of the renderer: mesh renderers, the camera, the light, particle systems and
// the scene's render settings (ambient, fog, sky).
#include "engine/math/Bounds.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Texture.h"
#include "engine/scene/Component.h"
#include <glm/glm.hpp>
#include <vector>

namespace engine {

class MeshRenderer : public Component {
public:
    MeshPtr mesh;
    std::vector<MaterialPtr> materials;  // per instance; one per mesh (sub-meshes are not used)
    MaterialPtr material() const { return materials.empty() ? nullptr : materials.front(); }
    Bounds bounds() const;  // world bounds of the mesh as placed now
    bool castShadows = false;
    // Models are built by appending solids, which leaves slack in the mesh's arrays (the road's
    // merged scenery alone would keep megabytes of it): the renderer gives it back on waking.
    void awake() override;
};

// A camera draws the active mesh renderers and particle systems, in increasing depth. An
// orthographic camera (the UI's) draws only the tree under its own root node, and perspective
// cameras leave such a tree out, so UI geometry never shows in the 3-D view nor the world in
// the UI. Orthographic near and far clips may be negative (the UI sits at the camera's depth).
class Camera : public Component {
public:
    float fieldOfView = 60.0f;  // vertical, degrees
    float nearClip = 0.3f;
    float farClip = 1000.0f;
    glm::vec4 clearColor{0.5f, 0.7f, 0.9f, 1.0f};
    int depth = 0;               // cameras draw in increasing depth
    bool orthographic = false;   // the UI camera
    float orthographicSize = 640.0f;  // half height in units when orthographic
    // What the camera clears before drawing. Auto: the first camera of the frame clears to the
    // sky (or clearColor when RenderSettings::sky is off); later ones clear only depth, so a UI
    // camera draws over the scene.
    enum class ClearFlags { Auto, Skybox, SolidColor, DepthOnly, Nothing };
    ClearFlags clearFlags = ClearFlags::Auto;
    // Where the scene always covers this camera's view under the horizon: a view ray that meets
    // the plane y = skyCover.y at |x| <= skyCover.halfWidth, within skyCover.reach of the camera
    // along that plane, meets the scene first. The sky is not drawn over the rows of the screen
    // whose every ray does so. A reach of 0: the sky is drawn everywhere.
    struct SkyCover {
        float y = 0.0f, halfWidth = 0.0f, reach = 0.0f;
    };
    SkyCover skyCover;

    static Camera* main();  // the enabled camera tagged "MainCamera", else the first enabled one

    glm::mat4 viewMatrix() const;        // world -> camera (left-handed, z forward)
    glm::mat4 projectionMatrix(float aspect) const;
    // Pixels from the bottom-left of the screen, z = distance along the view direction.
    glm::vec3 worldToScreenPoint(const glm::vec3& world) const;
    // A ray from the camera through a screen point (pixels from the bottom-left).
    void screenPointToRay(const glm::vec2& screen, glm::vec3& origin, glm::vec3& direction) const;
};

// The scene's directional light (the first active one), shining along its node's forward axis.
// Lit shaders ("Mobile/Diffuse", "iPhone/AlphaBlend_Color") add it to RenderSettings::ambient.
class Light : public Component {
public:
    glm::vec3 color{1.0f};
    float intensity = 1.0f;  // directional light along the node's forward axis
};

struct RenderSettings {
    static inline glm::vec3 ambient{0.45f, 0.45f, 0.5f};
    static inline bool fog = true;
    static inline glm::vec3 fogColor{0.7f, 0.8f, 0.9f};
    static inline float fogStart = 80.0f;
    static inline float fogEnd = 420.0f;
    static inline glm::vec3 skyTop{0.35f, 0.6f, 0.95f};
    static inline glm::vec3 skyHorizon{0.75f, 0.85f, 0.95f};
    static inline bool sky = true;  // a gradient sky behind everything; else the camera's clearColor
    // Small meshes' triangles turned from a perspective camera are left out before the
    // rasterizer gets them (it would cull them; the same pixels, less work). Off: all are sent.
    static inline bool cullTurnedAway = true;
    static void reset() {
        cullTurnedAway = true;
        ambient = {0.45f, 0.45f, 0.5f};
        fog = true;
        fogColor = {0.7f, 0.8f, 0.9f};
        fogStart = 80.0f;
        fogEnd = 420.0f;
        skyTop = {0.35f, 0.6f, 0.95f};
        skyHorizon = {0.75f, 0.85f, 0.95f};
        sky = true;
    }
};

// A simple particle system: particles born at the node, moving with a start velocity, growing or
// shrinking, fading out. Simulated on the game clock in update.
class ParticleSystem : public Component {
public:
    struct Particle {
        glm::vec3 position, velocity;
        float age, lifetime, size;
    };
    // Settings.
    float emissionRate = 30.0f;  // per second while playing
    int burst = 0;               // particles emitted at once when play() is called
    float duration = 1.0f;       // seconds of emission per play; loops when loop is set
    bool loop = true;
    bool playOnAwake = false;
    float startLifetime = 0.5f;
    float startSpeed = 5.0f;
    glm::vec3 direction{0, 0, -1};  // local emission direction
    float spread = 0.3f;            // random cone, radians
    float startSize = 0.5f, endSize = 0.1f;
    glm::vec4 startColor{1, 0.6f, 0.1f, 1}, endColor{1, 0.1f, 0.0f, 0};
    bool worldSpace = true;
    int maxParticles = 64;
    // Drawn as camera-facing sprites of the particle's size and colour, after the opaque scene:
    // the cell uvRect (u0, v0, u1, v1) of texture, or a soft round dot when there is no texture.
    // Sprites fade out as they come close to the camera, so none ever fills the screen.
    enum class Blend { Additive, Alpha };
    Blend blend = Blend::Additive;
    TexturePtr texture;
    glm::vec4 uvRect{0, 0, 1, 1};
    // The part of the cell drawn: a convex outline (x, y from 0 to 1 across the cell, as its u
    // and v) outside which the sprite is clear, corners in the order of the cell's (0, 1),
    // (0, 0), (1, 0), (1, 1). Fewer than three corners: the whole cell.
    std::vector<glm::vec2> outline;
    // Streaks: above 0 a sprite is drawn long along its on-screen motion, by the distance it
    // travels in this many seconds (the cell's v axis runs along the motion).
    float stretch = 0.0f;
    float gravity = 0.0f;  // downward pull on the particles, units per second squared
    // Sprites are drawn this many units nearer the camera than they are (same place on screen),
    // so an effect at a point between two bodies is not hidden by them.
    float towardsCamera = 0.0f;

    void play();
    void stop();  // no new particles; living ones fade out
    // Runs the system for dt seconds at once (update runs it for the frame time): a burst can
    // start already spread out.
    void advance(float dt);
    void clear();
    bool isPlaying() const { return m_playing; }
    float time() const { return m_time; }  // playback time
    void setTime(float t) { m_time = t; }
    const std::vector<Particle>& particles() const { return m_particles; }
    glm::vec4 colorOf(const Particle& p) const;  // the colour a particle has at its age

    void awake() override;
    void update() override;

private:
    void emitOne();
    bool m_playing = false;
    float m_time = 0;
    float m_emitDebt = 0;
    std::vector<Particle> m_particles;
};

}  // namespace engine
