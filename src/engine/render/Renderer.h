#pragma once
// The GL side of the renderer (internal to the render module). One frame: every enabled camera
// in increasing depth — sky or clear, opaque geometry front to back, then transparent geometry
// and particles back to front — and then the 2-D pass.
//
// Batching: small meshes are transformed on the CPU into one stream per frame, so all opaque
// geometry sharing a texture is one draw call, and consecutive transparent objects of one blend
// mode are one draw call too. Large meshes (merged scenery) keep their own buffers and draw with
// their model matrix.
#include "engine/render/Components.h"
#include "engine/render/Texture.h"
#include <cstdint>
#include <vector>

namespace engine::gl {

class Renderer {
public:
    static constexpr size_t STATIC_MESH_VERTICES = 1024;  // larger meshes keep their own buffers

    bool init(bool gles);
    void shutdown();
    // renderScale below 1 draws into a target that much smaller (MIN_RENDER_SCALE at least) and
    // stretches it over the screen (filtered): fewer pixels for a slow rasterizer.
    static constexpr float MIN_RENDER_SCALE = 0.25f;
    void drawFrame(int width, int height, float renderScale = 1.0f);
    int drawCalls() const { return m_drawCalls; }

    struct Vertex {
        float px, py, pz;
        float nx, ny, nz;  // zero: unlit
        uint32_t color;    // RGBA8
        float u, v;
    };
    enum class Blend : uint8_t { Opaque, Alpha, Additive };
    // A colour as the vertices carry it: RGBA8, each channel clamped and rounded to nearest.
    static uint32_t packColor(const glm::vec4& c);

private:
    struct Item {
        MeshRenderer* renderer;
        Mesh* mesh;
        Material* material;
        glm::mat4 model;
        float distance;
        Blend blend;
        bool lit;
        bool prepass;  // a translucent solid: depth first, then colour (Shader::depthPrepass)
        int root;
    };
    struct ParticleItem {
        ParticleSystem* system;
        glm::mat4 model;
        float distance;
        int root;
    };
    struct CameraItem {
        Camera* camera;
        int root;
    };
    struct Command {
        enum class Kind : uint8_t { Stream, StreamArrays, Static, Sky, Clear } kind;
        Blend blend = Blend::Opaque;
        bool depthTest = true, depthWrite = true, cull = true, frontCW = true, lit = true, fog = true;
        bool colorWrite = true;  // off: depth only (the pre-pass of a translucent solid)
        bool solid = false;      // part of a translucent solid's run: never merged with other draws
        uint32_t first = 0, count = 0;
        uint32_t texture = 0;
        Mesh* mesh = nullptr;
        int camera = -1;  // index into m_cameraData
        glm::mat4 model{1.0f};
        glm::vec4 color{1.0f};
        glm::vec2 uvOffset{0.0f};
        bool scissor = false;
        int sx = 0, sy = 0, sw = 0, sh = 0;
        // Clear
        bool clearColor = false, clearDepth = false;
        glm::vec4 clearValue{0.0f};
    };
    struct CameraData {
        glm::mat4 viewProj;
        glm::mat4 invViewProj;
        glm::vec3 position;
        bool fog;
    };

    void collect(Node* n, const glm::mat4& parent, int root);
    void buildCamera(const CameraItem& cam, int cameraIndex, bool first, int width, int height);
    // Transforms a small mesh into the frame's stream. With an eye (a perspective camera, faces
    // culled), the triangles turned from it are left out, and the vertices only they used.
    void appendMesh(const Item& it, const glm::vec4& color, const glm::vec2& uvOffset, const glm::vec3* eye);
    void appendParticles(const ParticleItem& p, const CameraData& cam, const glm::vec3& right, const glm::vec3& up,
                         const glm::vec3& forward);
    void build2D(int width, int height);
    void execute(int width, int height);
    uint32_t textureId(Texture* t);
    void uploadMesh(Mesh& m);
    void readBackArrays();  // of the meshes whose arrays are on the GPU only, before the context closes
    void pushStreamCommand(const Command& c);
    bool bindTarget(int width, int height);
    void releaseTarget();
    void scissor(const Command& c, int width, int height) const;

    bool m_ready = false;
    bool m_gles = false;
    uint32_t m_skyProgram = 0;
    uint32_t m_streamVao = 0, m_streamVbo = 0, m_streamIbo = 0, m_emptyVao = 0;
    size_t m_vboCapacity = 0, m_iboCapacity = 0;
    int m_drawCalls = 0;
    uint32_t m_context = 0;
    // The mesh program in three builds: with a texture, without one (most geometry, cheaper for
    // a software rasterizer), and with a texture for additive light, its fog in the vertex colour.
    struct MeshProgram {
        uint32_t id = 0;
        int viewProj = -1, model = -1, normalMat = -1, color = -1, uvOffset = -1, lit = -1, lightDir = -1,
            lightColor = -1, ambient = -1, camPos = -1, fog = -1, fogColor = -1, tex = -1;
    };
    MeshProgram m_mesh[3];  // 0 textured, 1 plain, 2 textured light that adds itself (fogged per vertex)
    // The smaller target of a render scale below 1, and the size drawn into this frame.
    uint32_t m_fbo = 0, m_colorRb = 0, m_depthRb = 0, m_fboContext = 0;
    int m_fboW = 0, m_fboH = 0;
    int m_targetW = 0, m_targetH = 0;
    bool m_targetFailed = false;
    // The 2-D pass's program: with a texture, and without one (runs of solid shapes).
    struct Program2D {
        uint32_t id = 0;
        int viewProj = -1, tex = -1;
    };
    Program2D m_2d[2];  // 0 textured, 1 plain
    int s_invViewProj = -1, s_camPos = -1, s_top = -1, s_horizon = -1;

    // Per frame, reused (no allocation once warm).
    std::vector<CameraItem> m_cams;
    std::vector<Item> m_items;
    std::vector<ParticleItem> m_particles;
    std::vector<bool> m_uiRoot;  // roots that hold an orthographic camera (the UI's tree)
    std::vector<Item*> m_opaque, m_transparent;
    std::vector<ParticleItem*> m_camParticles;
    struct TransparentRef {
        float distance;
        int kind;  // 0 mesh, 1 particles
        size_t index;
    };
    std::vector<TransparentRef> m_sorted;
    std::vector<Vertex> m_vertices;
    std::vector<uint32_t> m_indices;
    std::vector<Command> m_commands;
    std::vector<CameraData> m_cameraData;
    std::vector<uint32_t> m_particleOrder;
    std::vector<glm::vec3> m_worldPositions;  // of the mesh being appended
    std::vector<uint32_t> m_vertexSlot;       // its vertices' places in the stream (UINT32_MAX: unused)
    glm::vec3 m_lightDir{0.0f, 1.0f, 0.0f};  // towards the light
    glm::vec3 m_lightColor{0.0f};
    uint32_t m_whiteTexture = 0;
    uint32_t m_dotTexture = 0;  // a soft round dot: particles without a texture of their own
    std::vector<uint8_t> m_expanded;  // alpha texels widened to RGBA where GL has no swizzle (WebGL 2)
};

}  // namespace engine::gl
