#include "engine/render/Renderer.h"
#include "engine/core/Log.h"
#include "engine/render/Canvas2D.h"
#include "engine/render/Fonts.h"
#include "engine/render/GpuHooks.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"
#include "engine/render/GL.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

namespace engine::gl {

namespace {

const char* kMeshVS = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec2 aUv;
uniform mat4 uViewProj;
uniform mat4 uModel;
uniform mat3 uNormalMat;
uniform vec4 uColor;
uniform vec2 uUvOffset;
uniform float uLit;
uniform vec3 uLightDir;
uniform vec3 uLightColor;
uniform vec3 uAmbient;
uniform vec3 uCamPos;
uniform vec3 uFog;
#if !defined(TEXTURED)
uniform vec3 uFogColor;
#endif
out vec4 vColor;
out vec2 vUv;
out float vFog;
void main() {
    vec4 wp = uModel * vec4(aPos, 1.0);
    gl_Position = uViewProj * wp;
    vec3 light = vec3(1.0);
    if (uLit > 0.5 && dot(aNormal, aNormal) > 0.25) {
        vec3 n = normalize(uNormalMat * aNormal);
        light = uAmbient + uLightColor * max(dot(n, uLightDir), 0.0);
    }
    vColor = aColor * uColor * vec4(light, 1.0);
    vUv = aUv + uUvOffset;
    float d = distance(wp.xyz, uCamPos);
    vFog = uFog.z * clamp((d - uFog.x) / max(uFog.y - uFog.x, 0.0001), 0.0, 1.0);
#if defined(FOG_TO_BLACK)
    // Textured light that adds itself fades to black in the fog: texel * colour * (1 - fog) is
    // the texel times the colour so faded, and a card's colour is the same at its corners, so
    // the fog goes into the vertex colour and the rasterizer interpolates one value less.
    vColor.rgb *= 1.0 - vFog;
#elif !defined(TEXTURED)
    // Untextured, the fog is mixed into the vertex colour: a face's colour is the same at its
    // corners, so mixing before or after the interpolation gives the same pixels, and the
    // rasterizer's per-pixel work is the colour alone.
    vColor.rgb = mix(vColor.rgb, uFogColor, vFog);
#endif
}
)";

const char* kMeshFS = R"(
in vec4 vColor;
out vec4 fragColor;
#if defined(TEXTURED) && defined(FOG_TO_BLACK)
in vec2 vUv;
uniform sampler2D uTex;
void main() { fragColor = texture(uTex, vUv) * vColor; }  // fogged per vertex
#elif defined(TEXTURED)
in vec2 vUv;
in float vFog;
uniform sampler2D uTex;
uniform vec3 uFogColor;
void main() {
    vec4 c = texture(uTex, vUv) * vColor;
    fragColor = vec4(mix(c.rgb, uFogColor, vFog), c.a);
}
#else
void main() { fragColor = vColor; }  // fogged per vertex
#endif
)";

// The 2-D pass: the vertex colour times the texel, nothing else (no light, no fog). Each of
// its triangles has one colour (Canvas2D draws no gradients), so the colour is not
// interpolated; its positions are pixels at w = 1, so texture coordinates need no perspective
// divide (GLSL ES has no noperspective: there they interpolate as usual, to the same values).
// Built twice: with the texture, and without one for the runs of solid shapes (their texel is
// the atlas's white corner, exactly 1: the same bytes for less work per pixel).
const char* k2dVS = R"(
layout(location = 0) in vec3 aPos;
layout(location = 2) in vec4 aColor;
uniform mat4 uViewProj;
flat out vec4 vColor;
#ifdef TEXTURED
layout(location = 3) in vec2 aUv;
UV_INTERPOLATION out vec2 vUv;
#endif
void main() {
    gl_Position = uViewProj * vec4(aPos, 1.0);
    vColor = aColor;
#ifdef TEXTURED
    vUv = aUv;
#endif
}
)";

const char* k2dFS = R"(
flat in vec4 vColor;
out vec4 fragColor;
#ifdef TEXTURED
UV_INTERPOLATION in vec2 vUv;
uniform sampler2D uTex;
void main() { fragColor = texture(uTex, vUv) * vColor; }
#else
void main() { fragColor = vColor; }
#endif
)";

// The sky: a strip over the whole screen, coloured per vertex by the elevation of the view ray.
const char* kSkyVS = R"(
uniform mat4 uInvViewProj;
uniform vec3 uCamPos;
uniform vec3 uTop;
uniform vec3 uHorizon;
out vec3 vColor;
void main() {
    int id = gl_VertexID;
    float x = (id - (id / 2) * 2) == 0 ? -1.0 : 1.0;
    float y = -1.0 + 2.0 * float(id / 2) / 16.0;
    vec4 w = uInvViewProj * vec4(x, y, 1.0, 1.0);
    vec3 dir = normalize(w.xyz / w.w - uCamPos);
    float t = sqrt(clamp(dir.y / 0.6, 0.0, 1.0));
    vColor = mix(uHorizon, uTop, t);
    gl_Position = vec4(x, y, 1.0, 1.0);  // on the far plane: drawn only where nothing else is
}
)";

const char* kSkyFS = R"(
in vec3 vColor;
out vec4 fragColor;
void main() { fragColor = vec4(vColor, 1.0); }
)";

constexpr int kSkyRows = 16;  // the strip's rows, bottom to top (the shader's 16.0)
constexpr int kSkyVertices = (kSkyRows + 1) * 2;

// The first row of the sky's strip to draw: the rows below it are covered by the scene, all
// their rays meeting the camera's covered ground (Camera::skyCover). A row's rays climb highest
// along its top edge, and along that edge they meet the ground on a straight line between the
// rays at the screen's sides (the shader's corners): the row is left out when those two do.
uint32_t skyFirstRow(const glm::mat4& invViewProj, const glm::vec3& eye, const Camera::SkyCover& cover) {
    if (!(cover.reach > 0.0f) || !(eye.y > cover.y)) return 0;
    uint32_t first = 0;
    for (int row = 1; row < kSkyRows; ++row) {
        const float y = -1.0f + 2.0f * static_cast<float>(row) / static_cast<float>(kSkyRows);
        bool covered = true;
        for (float x : {-1.0f, 1.0f}) {
            const glm::vec4 w = invViewProj * glm::vec4(x, y, 1.0f, 1.0f);
            if (!(std::fabs(w.w) > 1e-12f)) return first;
            const glm::vec3 d = glm::vec3(w) / w.w - eye;
            if (!(d.y < 0.0f)) {
                covered = false;
                break;
            }
            const glm::vec3 hit = eye + d * ((cover.y - eye.y) / d.y);
            if (!(std::fabs(hit.x) <= cover.halfWidth) || !(glm::length(glm::vec2(hit.x - eye.x, hit.z - eye.z)) <= cover.reach))
                covered = false;
        }
        if (!covered) break;
        first = static_cast<uint32_t>(row);
    }
    return first;
}

uint32_t compile(GLenum type, const std::string& src) {
    const GLuint s = glCreateShader(type);
    const char* p = src.c_str();
    glShaderSource(s, 1, &p, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        Log::error(std::string("shader compile failed: ") + log);
        glDeleteShader(s);
        return 0;
    }
    return s;
}

uint32_t link(bool gles, const char* vs, const char* fs, const char* defines = "") {
    const std::string header = std::string(gles ? "#version 300 es\nprecision highp float;\nprecision highp int;\n" : "#version 330 core\n") + defines;
    const std::string fsHeader = std::string(gles ? "#version 300 es\nprecision mediump float;\n" : "#version 330 core\n") + defines;
    const uint32_t v = compile(GL_VERTEX_SHADER, header + vs);
    const uint32_t f = compile(GL_FRAGMENT_SHADER, fsHeader + fs);
    if (!v || !f) {
        if (v) glDeleteShader(v);
        if (f) glDeleteShader(f);
        return 0;
    }
    const GLuint p = glCreateProgram();
    glAttachShader(p, v);
    glAttachShader(p, f);
    glLinkProgram(p);
    glDeleteShader(v);
    glDeleteShader(f);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetProgramInfoLog(p, sizeof log, nullptr, log);
        Log::error(std::string("shader link failed: ") + log);
        glDeleteProgram(p);
        return 0;
    }
    return p;
}

void releaseGpu(uint32_t vao, uint32_t vbo, uint32_t ibo, uint32_t tex) {
    if (vao) glDeleteVertexArrays(1, &vao);
    if (vbo) glDeleteBuffers(1, &vbo);
    if (ibo) glDeleteBuffers(1, &ibo);
    if (tex) glDeleteTextures(1, &tex);
}

void setVertexLayout() {
    using V = Renderer::Vertex;
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(V), reinterpret_cast<void*>(offsetof(V, px)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(V), reinterpret_cast<void*>(offsetof(V, nx)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(V), reinterpret_cast<void*>(offsetof(V, color)));
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, sizeof(V), reinterpret_cast<void*>(offsetof(V, u)));
}

Renderer::Blend blendOf(const Shader* s) {
    if (!s || !s->transparent()) return Renderer::Blend::Opaque;
    return s->name() == "Particles/Additive" ? Renderer::Blend::Additive : Renderer::Blend::Alpha;
}

bool litShader(const Shader* s) {
    if (!s) return true;
    const std::string& n = s->name();
    return n == "Mobile/Diffuse" || n == "iPhone/AlphaBlend_Color";
}

// The colour a material gives its vertices: "_Color", and for the translucent and particle
// shaders the tint "_TintColor" on top.
glm::vec4 materialColor(const Material& m) {
    glm::vec4 c = m.color();
    if (m.shader() && m.shader()->transparent()) c *= m.getColor("_TintColor");
    return c;
}

// Whether a mesh's parts can stand for it: runs of whole triangles within its index list.
bool partsUsable(const Mesh& m, uint32_t indexCount) {
    if (m.parts.empty()) return false;
    for (const Mesh::Part& p : m.parts)
        if (p.firstIndex % 3 || p.indexCount % 3 || p.firstIndex > indexCount || p.indexCount > indexCount - p.firstIndex)
            return false;
    return true;
}

// Planes of the view frustum (GL clip space), for culling world boxes.
struct Frustum {
    glm::vec4 planes[6];
    explicit Frustum(const glm::mat4& m) {
        const glm::mat4 t = glm::transpose(m);
        planes[0] = t[3] + t[0];
        planes[1] = t[3] - t[0];
        planes[2] = t[3] + t[1];
        planes[3] = t[3] - t[1];
        planes[4] = t[3] + t[2];
        planes[5] = t[3] - t[2];
    }
    bool visible(const Bounds& b) const {
        for (const glm::vec4& p : planes) {
            const glm::vec3 n(p);
            const float r = glm::dot(glm::abs(n), b.extents);
            if (glm::dot(n, b.center) + p.w + r < 0) return false;
        }
        return true;
    }
};

}  // namespace

uint32_t Renderer::packColor(const glm::vec4& c) {
    // Each channel clamped to 0..1 (NaN to 0) and rounded to the nearest of 0..255, halves up:
    // what lround gives, without its call. In double, v * 255 + 0.5 is exact for every float v
    // of 0..1, so the truncation is the floor of it.
    auto b = [](float v) {
        const float k = v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
        return static_cast<uint32_t>(static_cast<double>(k * 255.0f) + 0.5);
    };
    return b(c.r) | (b(c.g) << 8) | (b(c.b) << 16) | (b(c.a) << 24);
}

bool Renderer::init(bool gles) {
    m_gles = gles;
    m_mesh[0].id = link(gles, kMeshVS, kMeshFS, "#define TEXTURED 1\n");
    m_mesh[1].id = link(gles, kMeshVS, kMeshFS);
    m_mesh[2].id = link(gles, kMeshVS, kMeshFS, "#define TEXTURED 1\n#define FOG_TO_BLACK 1\n");
    m_skyProgram = link(gles, kSkyVS, kSkyFS);
    const std::string uvInterpolation = gles ? "#define UV_INTERPOLATION smooth\n" : "#define UV_INTERPOLATION noperspective\n";
    m_2d[0].id = link(gles, k2dVS, k2dFS, (uvInterpolation + "#define TEXTURED 1\n").c_str());
    m_2d[1].id = link(gles, k2dVS, k2dFS, uvInterpolation.c_str());
    if (!m_mesh[0].id || !m_mesh[1].id || !m_mesh[2].id || !m_skyProgram || !m_2d[0].id || !m_2d[1].id) {
        shutdown();
        return false;
    }
    for (MeshProgram& p : m_mesh) {
        auto loc = [&](const char* n) { return glGetUniformLocation(p.id, n); };
        p.viewProj = loc("uViewProj");
        p.model = loc("uModel");
        p.normalMat = loc("uNormalMat");
        p.color = loc("uColor");
        p.uvOffset = loc("uUvOffset");
        p.lit = loc("uLit");
        p.lightDir = loc("uLightDir");
        p.lightColor = loc("uLightColor");
        p.ambient = loc("uAmbient");
        p.camPos = loc("uCamPos");
        p.fog = loc("uFog");
        p.fogColor = loc("uFogColor");
        p.tex = loc("uTex");
    }
    s_invViewProj = glGetUniformLocation(m_skyProgram, "uInvViewProj");
    s_camPos = glGetUniformLocation(m_skyProgram, "uCamPos");
    s_top = glGetUniformLocation(m_skyProgram, "uTop");
    s_horizon = glGetUniformLocation(m_skyProgram, "uHorizon");
    for (Program2D& p : m_2d) {
        p.viewProj = glGetUniformLocation(p.id, "uViewProj");
        p.tex = glGetUniformLocation(p.id, "uTex");
    }

    glGenVertexArrays(1, &m_streamVao);
    glGenBuffers(1, &m_streamVbo);
    glGenBuffers(1, &m_streamIbo);
    glBindVertexArray(m_streamVao);
    glBindBuffer(GL_ARRAY_BUFFER, m_streamVbo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_streamIbo);
    setVertexLayout();
    glBindVertexArray(0);
    glGenVertexArrays(1, &m_emptyVao);

    const uint8_t white[4] = {255, 255, 255, 255};
    glGenTextures(1, &m_whiteTexture);
    glBindTexture(GL_TEXTURE_2D, m_whiteTexture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // The soft dot: white, its alpha falling smoothly from the centre to nothing at the rim.
    constexpr int kDot = 32;
    std::vector<uint8_t> dot(kDot * kDot * 4);
    for (int y = 0; y < kDot; ++y)
        for (int x = 0; x < kDot; ++x) {
            const float dx = (static_cast<float>(x) + 0.5f) / kDot * 2.0f - 1.0f;
            const float dy = (static_cast<float>(y) + 0.5f) / kDot * 2.0f - 1.0f;
            const float r = std::min(std::sqrt(dx * dx + dy * dy), 1.0f);
            const float a = (1.0f - r) * (1.0f - r) * (1.0f + 2.0f * r);  // smooth to zero at the rim
            uint8_t* px = &dot[static_cast<size_t>(y * kDot + x) * 4];
            px[0] = px[1] = px[2] = 255;
            px[3] = static_cast<uint8_t>(std::lround(a * 255.0f));
        }
    glGenTextures(1, &m_dotTexture);
    glBindTexture(GL_TEXTURE_2D, m_dotTexture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kDot, kDot, 0, GL_RGBA, GL_UNSIGNED_BYTE, dot.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);

#ifndef __EMSCRIPTEN__
    // Every program is linked: the compiler's own memory can go (Mesa drops its parsed built-in
    // functions, about 6 MB, and would make them again for a later compile).
    glReleaseShaderCompiler();
#endif
    m_context = gpu::newContextGeneration();
    gpu::setReleaser(&releaseGpu);
    m_vboCapacity = m_iboCapacity = 0;
    m_ready = true;
    return true;
}

void Renderer::shutdown() {
    readBackArrays();
    gpu::setReleaser(nullptr);
    for (MeshProgram& p : m_mesh) {
        if (p.id) glDeleteProgram(p.id);
        p = MeshProgram();
    }
    if (m_skyProgram) glDeleteProgram(m_skyProgram);
    for (Program2D& p : m_2d) {
        if (p.id) glDeleteProgram(p.id);
        p = Program2D();
    }
    if (m_streamVao) glDeleteVertexArrays(1, &m_streamVao);
    if (m_emptyVao) glDeleteVertexArrays(1, &m_emptyVao);
    if (m_streamVbo) glDeleteBuffers(1, &m_streamVbo);
    if (m_streamIbo) glDeleteBuffers(1, &m_streamIbo);
    if (m_whiteTexture) glDeleteTextures(1, &m_whiteTexture);
    if (m_dotTexture) glDeleteTextures(1, &m_dotTexture);
    releaseTarget();
    m_skyProgram = m_streamVao = m_emptyVao = m_streamVbo = m_streamIbo = m_whiteTexture = m_dotTexture = 0;
    // Ids held by meshes and textures now belong to a dead context; the next context's
    // generation tells the renderer to upload them again.
    gpu::newContextGeneration();
    m_ready = false;
}

// ---- Collection -----------------------------------------------------------------------------

void Renderer::collect(Node* n, const glm::mat4& parent, int root) {
    if (!n->activeSelf() || n->pendingDestroy()) return;
    const glm::mat4 m = parent * glm::translate(glm::mat4(1.0f), n->localPosition()) *
                        glm::mat4_cast(n->localRotation()) * glm::scale(glm::mat4(1.0f), n->localScale());
    for (size_t i = 0, cnt = n->componentCount(); i < cnt; ++i) {
        Component* c = n->componentAt(i);
        if (!c->enabled()) continue;
        if (auto* r = dynamic_cast<MeshRenderer*>(c)) {
            Material* mat = r->material().get();
            if (!r->mesh || r->mesh->indexCount() == 0 || r->mesh->vertexCount() == 0) continue;
            Item it{r, r->mesh.get(), mat, m, 0, Blend::Opaque, true, false, root};
            if (mat) {
                if (mat->shader() && mat->shader()->name() == "Skybox/Gradient") continue;  // the sky is drawn by the camera
                it.blend = blendOf(mat->shader());
                it.lit = litShader(mat->shader());
                it.prepass = it.blend != Blend::Opaque && mat->shader() && mat->shader()->depthPrepass();
            }
            m_items.push_back(it);
        } else if (auto* p = dynamic_cast<ParticleSystem*>(c)) {
            if (!p->particles().empty()) m_particles.push_back(ParticleItem{p, m, 0, root});
        } else if (auto* cam = dynamic_cast<Camera*>(c)) {
            m_cams.push_back(CameraItem{cam, root});
            if (cam->orthographic) m_uiRoot[static_cast<size_t>(root)] = true;
        } else if (auto* l = dynamic_cast<Light*>(c)) {
            if (m_lightColor == glm::vec3(0.0f)) {  // the first light of the frame
                const glm::vec3 fwd = glm::normalize(glm::vec3(m * glm::vec4(0, 0, 1, 0)));
                m_lightDir = -fwd;
                m_lightColor = l->color * l->intensity;
            }
        }
    }
    for (size_t i = 0, cnt = n->childCount(); i < cnt; ++i) collect(n->child(i), m, root);
}

// ---- Geometry -------------------------------------------------------------------------------

void Renderer::appendMesh(const Item& it, const glm::vec4& color, const glm::vec2& uvOffset, const glm::vec3* eye) {
    const Mesh& mesh = *it.mesh;
    const size_t n = mesh.positions.size();
    const uint32_t base = static_cast<uint32_t>(m_vertices.size());
    const glm::mat3 rot(it.model);
    const glm::mat3 nrm = glm::transpose(glm::inverse(rot));
    const glm::vec3 t(it.model[3]);
    const bool hasN = mesh.normals.size() == n && it.lit;
    const bool hasC = mesh.colors.size() == n;
    const bool hasUv = mesh.uvs.size() == n;
    const uint32_t flat = packColor(color);
    m_worldPositions.resize(n);
    for (size_t i = 0; i < n; ++i) m_worldPositions[i] = rot * mesh.positions[i] + t;

    // The triangles, turned from the eye ones left out (the rasterizer would cull them): a
    // plane's side towards the eye is the same all over it, so the world-space test and the
    // screen's winding agree; only triangles clearly turned away (by more than a hundredth of
    // the angle's cosine) are left to this test, the edge-on ones to the rasterizer. Each
    // vertex a kept triangle uses is written once, numbered in the order first used.
    const bool mirrored = glm::determinant(rot) < 0;  // a mirrored model turns its faces inside out
    const size_t ni = mesh.indices.size() - mesh.indices.size() % 3;
    const size_t ib = m_indices.size();
    m_indices.resize(ib + ni);
    uint32_t* idx = m_indices.data() + ib;
    m_vertexSlot.assign(n, UINT32_MAX);
    uint32_t used = 0;
    size_t kept = 0;
    for (size_t i = 0; i < ni; i += 3) {
        uint32_t a = mesh.indices[i], b = mesh.indices[i + 1], c = mesh.indices[i + 2];
        if (a >= n || b >= n || c >= n) continue;  // a bad index draws nothing
        if (mirrored) std::swap(b, c);
        if (eye) {
            const glm::vec3& pa = m_worldPositions[a];
            const glm::vec3 normal = glm::cross(m_worldPositions[b] - pa, m_worldPositions[c] - pa), toEye = *eye - pa;
            // The fronts (clockwise on screen) have their corners' normal towards the eye.
            if (glm::dot(normal, toEye) < -0.01f * glm::length(normal) * glm::length(toEye)) continue;
        }
        for (uint32_t* v : {&a, &b, &c}) {
            if (m_vertexSlot[*v] == UINT32_MAX) m_vertexSlot[*v] = used++;
            *v = m_vertexSlot[*v];
        }
        idx[kept] = base + a;
        idx[kept + 1] = base + b;
        idx[kept + 2] = base + c;
        kept += 3;
    }
    m_indices.resize(ib + kept);
    m_vertices.resize(base + used);
    Vertex* out = m_vertices.data() + base;
    for (size_t i = 0; i < n; ++i) {
        if (m_vertexSlot[i] == UINT32_MAX) continue;
        const glm::vec3& p = m_worldPositions[i];
        Vertex& v = out[m_vertexSlot[i]];
        v.px = p.x;
        v.py = p.y;
        v.pz = p.z;
        if (hasN) {
            glm::vec3 nn = nrm * mesh.normals[i];
            const float l2 = glm::dot(nn, nn);
            nn = l2 > 1e-20f ? nn / std::sqrt(l2) : glm::vec3(0, 1, 0);
            v.nx = nn.x;
            v.ny = nn.y;
            v.nz = nn.z;
        } else {
            v.nx = v.ny = v.nz = 0;
        }
        v.color = hasC ? packColor(mesh.colors[i] * color) : flat;
        if (hasUv) {
            v.u = mesh.uvs[i].x + uvOffset.x;
            v.v = mesh.uvs[i].y + uvOffset.y;
        } else {
            v.u = v.v = 0;
        }
    }
}

void Renderer::appendParticles(const ParticleItem& p, const CameraData& cam, const glm::vec3& right, const glm::vec3& up,
                               const glm::vec3& forward) {
    const ParticleSystem& ps = *p.system;
    const auto& parts = ps.particles();
    m_particleOrder.resize(parts.size());
    for (size_t i = 0; i < parts.size(); ++i) m_particleOrder[i] = static_cast<uint32_t>(i);
    auto worldPos = [&](const ParticleSystem::Particle& q) {
        return ps.worldSpace ? q.position : glm::vec3(p.model * glm::vec4(q.position, 1.0f));
    };
    if (ps.blend == ParticleSystem::Blend::Alpha) {  // alpha blending needs back to front
        std::sort(m_particleOrder.begin(), m_particleOrder.end(), [&](uint32_t a, uint32_t b) {
            return glm::distance(worldPos(parts[a]), cam.position) > glm::distance(worldPos(parts[b]), cam.position);
        });
    }
    // The sprite's cell; without a texture the whole soft dot. Only the cell's outline is drawn
    // (its clear rest would add nothing): corners at (x, y) of the cell, a fan from the first.
    const glm::vec4 uvr = ps.texture ? ps.uvRect : glm::vec4(0, 0, 1, 1);
    static const glm::vec2 kWholeCell[4] = {{0, 1}, {0, 0}, {1, 0}, {1, 1}};
    const bool cut = ps.texture && ps.outline.size() >= 3;
    const glm::vec2* outline = cut ? ps.outline.data() : kWholeCell;
    const uint32_t corners = cut ? static_cast<uint32_t>(ps.outline.size()) : 4u;
    for (uint32_t k : m_particleOrder) {
        float scale = 1.0f;
        const ParticleSystem::Particle& q = parts[k];
        glm::vec3 c = worldPos(q);
        if (ps.towardsCamera != 0.0f) {
            const glm::vec3 toCam = cam.position - c;
            const float d = glm::length(toCam);
            // Moved along the line of sight, and shrunk with it, so it covers the same pixels.
            if (d > 1e-3f) {
                const float pull = std::min(ps.towardsCamera, d * 0.8f);
                c += toCam * (pull / d);
                scale = (d - pull) / d;
            }
        }
        // Sprites closer than 4 units to the camera fade out, and are gone at 1 unit.
        const float fade = std::clamp((glm::dot(c - cam.position, forward) - 1.0f) / 3.0f, 0.0f, 1.0f);
        if (fade <= 0.0f) continue;
        glm::vec4 colour = ps.colorOf(q);
        colour.a *= fade;
        const float h = std::max(q.size, 0.0f) * 0.5f * scale;
        glm::vec3 across = right * h, along = up * h;
        if (ps.stretch > 0.0f) {
            // Long along the motion as seen on screen, as wide as the particle's size.
            glm::vec3 v = ps.worldSpace ? q.velocity : glm::vec3(p.model * glm::vec4(q.velocity, 0.0f));
            v -= forward * glm::dot(v, forward);
            const float len = glm::length(v);
            if (len > 1e-4f) {
                const glm::vec3 dir = v / len;
                along = dir * (h + len * ps.stretch * 0.5f * scale);
                across = glm::normalize(glm::cross(forward, dir)) * h;
            }
        }
        const uint32_t col = packColor(colour);
        const uint32_t base = static_cast<uint32_t>(m_vertices.size());
        for (uint32_t i = 0; i < corners; ++i) {
            // x runs from -across to +across, y from +along (the cell's top, v0) to -along.
            const glm::vec2 o = outline[i];
            const glm::vec3 at = c + across * (2.0f * o.x - 1.0f) + along * (1.0f - 2.0f * o.y);
            m_vertices.push_back(Vertex{at.x, at.y, at.z, 0, 0, 0, col, uvr.x + o.x * (uvr.z - uvr.x), uvr.y + o.y * (uvr.w - uvr.y)});
        }
        for (uint32_t i = 1; i + 1 < corners; ++i) m_indices.insert(m_indices.end(), {base, base + i, base + i + 1});
    }
}

void Renderer::pushStreamCommand(const Command& c) {
    if (c.count == 0) return;
    if (!m_commands.empty()) {
        Command& last = m_commands.back();
        // Runs that follow each other in the stream with the same state become one draw.
        if (last.kind == c.kind && last.kind == Command::Kind::Stream && last.camera == c.camera &&
            last.blend == c.blend && last.texture == c.texture && last.depthWrite == c.depthWrite &&
            last.cull == c.cull && last.fog == c.fog && last.colorWrite == c.colorWrite && last.solid == c.solid &&
            last.first + last.count == c.first) {
            last.count += c.count;
            return;
        }
    }
    m_commands.push_back(c);
}

void Renderer::uploadMesh(Mesh& m) {
    if (m.arraysOnGpu) {
        if (m.positions.empty() && m.gpuContext == m_context && m.gpuVao) return;  // the GPU has them
        // New arrays were given: they are uploaded (and left to the GPU) in turn.
        std::vector<Mesh*>& list = gpu::meshesOnGpuOnly();
        list.erase(std::remove(list.begin(), list.end(), &m), list.end());
        m.arraysOnGpu = false;
    }
    // The arrays stay for a later upload (to a new context), but not the slack left by building them.
    m.compact();
    const size_t n = m.positions.size();
    std::vector<Vertex> verts(n);
    const bool hasN = m.normals.size() == n, hasC = m.colors.size() == n, hasUv = m.uvs.size() == n;
    for (size_t i = 0; i < n; ++i) {
        const glm::vec3 nn = hasN ? m.normals[i] : glm::vec3(0.0f);
        const glm::vec2 uv = hasUv ? m.uvs[i] : glm::vec2(0.0f);
        verts[i] = Vertex{m.positions[i].x, m.positions[i].y, m.positions[i].z, nn.x, nn.y, nn.z,
                          hasC ? packColor(m.colors[i]) : 0xFFFFFFFFu, uv.x, uv.y};
    }
    std::vector<uint32_t> idx(m.indices.begin(), m.indices.end() - static_cast<long>(m.indices.size() % 3));
    for (uint32_t& i : idx)
        if (i >= n) i = 0;
    if (m.gpuContext != m_context) m.gpuVao = m.gpuVbo = m.gpuIbo = 0;  // ids of a dead context
    if (!m.gpuVao) {
        glGenVertexArrays(1, &m.gpuVao);
        glGenBuffers(1, &m.gpuVbo);
        glGenBuffers(1, &m.gpuIbo);
    }
    glBindVertexArray(m.gpuVao);
    glBindBuffer(GL_ARRAY_BUFFER, m.gpuVbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(verts.size() * sizeof(Vertex)), verts.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.gpuIbo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(idx.size() * sizeof(uint32_t)), idx.data(), GL_STATIC_DRAW);
    setVertexLayout();
    glBindVertexArray(0);
    m.gpuContext = m_context;
#ifndef __EMSCRIPTEN__
    if (m.gpuOnly) {
        m.cachedBounds = m.localBounds();
        m.gpuVertices = n;
        m.gpuIndices = idx.size();
        std::vector<glm::vec3>().swap(m.positions);  // swapped out: a cleared vector keeps its memory
        std::vector<glm::vec3>().swap(m.normals);
        std::vector<glm::vec4>().swap(m.colors);
        std::vector<glm::vec2>().swap(m.uvs);
        std::vector<uint32_t>().swap(m.indices);
        m.arraysOnGpu = true;
        gpu::meshesOnGpuOnly().push_back(&m);
    }
#endif
}

void Renderer::readBackArrays() {
#ifndef __EMSCRIPTEN__
    std::vector<Mesh*>& list = gpu::meshesOnGpuOnly();
    for (Mesh* m : list) {
        m->arraysOnGpu = false;
        if (m->gpuContext != m_context || !m->gpuVbo || !m->gpuIbo) continue;
        const size_t n = m->gpuVertices, ni = m->gpuIndices;
        std::vector<Vertex> verts(n);
        glBindBuffer(GL_COPY_READ_BUFFER, m->gpuVbo);
        if (const void* p = glMapBufferRange(GL_COPY_READ_BUFFER, 0, static_cast<GLsizeiptr>(n * sizeof(Vertex)), GL_MAP_READ_BIT)) {
            std::memcpy(verts.data(), p, n * sizeof(Vertex));
            glUnmapBuffer(GL_COPY_READ_BUFFER);
        }
        m->indices.resize(ni);
        glBindBuffer(GL_COPY_READ_BUFFER, m->gpuIbo);
        if (const void* p = glMapBufferRange(GL_COPY_READ_BUFFER, 0, static_cast<GLsizeiptr>(ni * sizeof(uint32_t)), GL_MAP_READ_BIT)) {
            std::memcpy(m->indices.data(), p, ni * sizeof(uint32_t));
            glUnmapBuffer(GL_COPY_READ_BUFFER);
        }
        // What uploadMesh packs again into the same bytes: a colour byte b comes back as b / 255.
        m->positions.resize(n);
        m->normals.resize(n);
        m->colors.resize(n);
        m->uvs.resize(n);
        for (size_t i = 0; i < n; ++i) {
            const Vertex& v = verts[i];
            m->positions[i] = glm::vec3(v.px, v.py, v.pz);
            m->normals[i] = glm::vec3(v.nx, v.ny, v.nz);
            m->colors[i] = glm::vec4(static_cast<float>(v.color & 0xFFu), static_cast<float>((v.color >> 8) & 0xFFu),
                                     static_cast<float>((v.color >> 16) & 0xFFu), static_cast<float>(v.color >> 24)) /
                           255.0f;
            m->uvs[i] = glm::vec2(v.u, v.v);
        }
    }
    glBindBuffer(GL_COPY_READ_BUFFER, 0);
    list.clear();
#endif
}

uint32_t Renderer::textureId(Texture* t) {
    if (!t || !t->complete()) return m_whiteTexture;
    const bool stale = t->gpuContext != m_context || !t->gpuId;
    if (stale) {
        t->gpuId = 0;
        glGenTextures(1, &t->gpuId);
        t->gpuContext = m_context;
        t->gpuDirty = true;
    }
    glBindTexture(GL_TEXTURE_2D, t->gpuId);
    const bool atlas = t == Fonts::atlas().get();
    if (t->gpuDirty || stale) {
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        const bool alpha = t->format == Texture::Format::Alpha8;
        int first = 0, last = 0;
        const bool rows = !stale && atlas && Fonts::dirtyRows(first, last) && first >= 0 && last <= t->height;
        if (!rows) first = 0, last = t->height;
#ifdef __EMSCRIPTEN__
        // WebGL 2 has no texture swizzle: one alpha byte a texel goes up as white with that alpha.
        const GLenum format = GL_RGBA;
        const uint8_t* data = t->pixels.data();
        if (alpha) {
            const size_t n = static_cast<size_t>(t->width) * static_cast<size_t>(last - first);
            const size_t begin = static_cast<size_t>(t->width) * static_cast<size_t>(first);
            m_expanded.resize(n * 4);
            for (size_t i = 0; i < n; ++i) {
                m_expanded[i * 4] = m_expanded[i * 4 + 1] = m_expanded[i * 4 + 2] = 255;
                m_expanded[i * 4 + 3] = begin + i < t->pixels.size() ? t->pixels[begin + i] : 0;  // past them: clear
            }
            data = m_expanded.data();
        } else {
            data += static_cast<size_t>(t->width) * 4 * static_cast<size_t>(first);
        }
        if (rows) glTexSubImage2D(GL_TEXTURE_2D, 0, 0, first, t->width, last - first, format, GL_UNSIGNED_BYTE, data);
        else glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, t->width, t->height, 0, format, GL_UNSIGNED_BYTE, data);
#else
        const GLenum format = alpha ? GL_RED : GL_RGBA;
        // Rows [from, to): those the pixels hold from them, the clear ones past them from zeros.
        const auto sendRows = [&](int from, int to) {
            const size_t row = t->rowBytes();
            const int held = std::clamp(t->rowsHeld(), from, to);
            if (held > from)
                glTexSubImage2D(GL_TEXTURE_2D, 0, 0, from, t->width, held - from, format, GL_UNSIGNED_BYTE,
                                t->pixels.data() + row * static_cast<size_t>(from));
            constexpr int kClearRows = 16;
            const std::vector<uint8_t> clear(held < to ? row * kClearRows : 0, 0);
            for (int y = held; y < to; y += kClearRows)
                glTexSubImage2D(GL_TEXTURE_2D, 0, 0, y, t->width, std::min(kClearRows, to - y), format, GL_UNSIGNED_BYTE,
                                clear.data());
        };
        if (rows) {
            sendRows(first, last);  // new glyphs: only the rows they changed
        } else if (t->rowsHeld() < t->height) {
            glTexImage2D(GL_TEXTURE_2D, 0, alpha ? GL_R8 : GL_RGBA8, t->width, t->height, 0, format, GL_UNSIGNED_BYTE, nullptr);
            sendRows(0, t->height);
            t->opaque = false;
        } else {
            glTexImage2D(GL_TEXTURE_2D, 0, alpha ? GL_R8 : GL_RGBA8, t->width, t->height, 0, format, GL_UNSIGNED_BYTE,
                         t->pixels.data());
            t->opaque = !alpha;
            for (size_t i = 3; t->opaque && i < t->pixels.size(); i += 4) t->opaque = t->pixels[i] == 255;
        }
        // One alpha byte a texel draws as white with that alpha.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_R, alpha ? GL_ONE : GL_RED);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_G, alpha ? GL_ONE : GL_GREEN);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_B, alpha ? GL_ONE : GL_BLUE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, alpha ? GL_RED : GL_ALPHA);
#endif
        const GLint filter = t->smooth ? GL_LINEAR : GL_NEAREST;
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
        const GLint wrap = t->repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
        t->gpuDirty = false;
        if (atlas) Fonts::clearDirty();
    }
    return t->gpuId;
}

// ---- One camera -----------------------------------------------------------------------------

void Renderer::buildCamera(const CameraItem& ci, int cameraIndex, bool first, int width, int height) {
    Camera& cam = *ci.camera;
    const float aspect = static_cast<float>(width) / static_cast<float>(std::max(height, 1));
    CameraData cd;
    const glm::mat4 view = cam.viewMatrix();
    cd.viewProj = cam.projectionMatrix(aspect) * view;
    cd.invViewProj = glm::inverse(cd.viewProj);
    cd.position = cam.node()->position();
    cd.fog = RenderSettings::fog && !cam.orthographic;
    m_cameraData.push_back(cd);

    // Clear.
    Camera::ClearFlags flags = cam.clearFlags;
    if (flags == Camera::ClearFlags::Auto)
        flags = first ? (RenderSettings::sky && !cam.orthographic ? Camera::ClearFlags::Skybox : Camera::ClearFlags::SolidColor)
                      : Camera::ClearFlags::DepthOnly;
    if (flags != Camera::ClearFlags::Nothing) {
        Command c{Command::Kind::Clear};
        c.camera = cameraIndex;
        c.clearDepth = true;
        c.clearColor = flags == Camera::ClearFlags::SolidColor;
        c.clearValue = cam.clearColor;
        m_commands.push_back(c);
    }
    const bool sky = flags == Camera::ClearFlags::Skybox;

    // What this camera sees: the UI's camera its own tree only, the others everything else.
    const Frustum frustum(cd.viewProj);
    const glm::vec3 viewDir = glm::normalize(glm::vec3(glm::inverse(view) * glm::vec4(0, 0, 1, 0)));
    m_opaque.clear();
    m_sorted.clear();
    for (Item& it : m_items) {
        const bool uiTree = m_uiRoot[static_cast<size_t>(it.root)];
        if (cam.orthographic ? it.root != ci.root : uiTree) continue;
        Mesh& mesh = *it.mesh;
        if (mesh.gpuDirty) {  // read once after each edit; a large mesh's buffers fill when it is first drawn
            mesh.cachedBounds = mesh.localBounds();
            mesh.gpuDirty = false;
            mesh.gpuUploadDue = mesh.vertexCount() > STATIC_MESH_VERTICES;
        }
        const Bounds wb = worldBoundsOfBox(it.model, mesh.cachedBounds.center, mesh.cachedBounds.size());
        if (!frustum.visible(wb)) continue;
        it.distance = glm::dot(wb.center - cd.position, viewDir);
        if (it.blend == Blend::Opaque) m_opaque.push_back(&it);
        else m_sorted.push_back(TransparentRef{it.distance, 0, static_cast<size_t>(&it - m_items.data())});
    }
    for (size_t i = 0; i < m_particles.size(); ++i) {
        ParticleItem& p = m_particles[i];
        const bool uiTree = m_uiRoot[static_cast<size_t>(p.root)];
        if (cam.orthographic ? p.root != ci.root : uiTree) continue;
        const glm::vec3 pos(p.model[3]);
        p.distance = glm::dot(pos - cd.position, viewDir);
        m_sorted.push_back(TransparentRef{p.distance, 1, i});
    }

    // Opaque: grouped by texture (one draw each), front to back within a group so hidden
    // fragments fail the depth test early.
    std::sort(m_opaque.begin(), m_opaque.end(), [](const Item* a, const Item* b) {
        const Texture* ta = a->material ? a->material->mainTexture.get() : nullptr;
        const Texture* tb = b->material ? b->material->mainTexture.get() : nullptr;
        if (ta != tb) return ta < tb;
        if (a->distance != b->distance) return a->distance < b->distance;
        return a < b;
    });
    auto emitItem = [&](Item& it) {
        Mesh& mesh = *it.mesh;
        const glm::vec4 color = it.material ? materialColor(*it.material) : glm::vec4(1.0f);
        const glm::vec2 uvOffset = it.material ? it.material->textureOffset("_MainTex") : glm::vec2(0.0f);
        const uint32_t tex = textureId(it.material ? it.material->mainTexture.get() : nullptr);
        Command c{Command::Kind::Stream};
        c.camera = cameraIndex;
        c.blend = it.blend;
        c.texture = tex;
        c.lit = true;  // per vertex: unlit geometry carries no normals
        c.depthWrite = it.blend == Blend::Opaque;
        c.solid = it.prepass;
        c.fog = cd.fog;
        if (mesh.vertexCount() > STATIC_MESH_VERTICES) {
            if (mesh.gpuUploadDue || mesh.gpuContext != m_context || !mesh.gpuVao) {
                uploadMesh(mesh);
                mesh.gpuUploadDue = false;
            }
            c.kind = Command::Kind::Static;
            c.mesh = &mesh;
            c.model = it.model;
            c.color = color;
            c.uvOffset = uvOffset;
            c.lit = it.lit;
            c.frontCW = glm::determinant(glm::mat3(it.model)) >= 0;
            const uint32_t total = static_cast<uint32_t>(mesh.indexCount() - mesh.indexCount() % 3);
            if (!partsUsable(mesh, total)) {
                c.count = total;
                m_commands.push_back(c);
                return;
            }
            // Only the parts in view; neighbours in the index buffer go as one draw.
            const size_t before = m_commands.size();
            for (const Mesh::Part& part : mesh.parts) {
                if (part.indexCount == 0) continue;
                if (!frustum.visible(worldBoundsOfBox(it.model, part.bounds.center, part.bounds.size()))) continue;
                if (m_commands.size() > before) {
                    Command& last = m_commands.back();
                    if (last.first + last.count == part.firstIndex) {
                        last.count += part.indexCount;
                        continue;
                    }
                }
                c.first = part.firstIndex;
                c.count = part.indexCount;
                m_commands.push_back(c);
            }
            return;
        }
        c.first = static_cast<uint32_t>(m_indices.size());
        appendMesh(it, color, uvOffset, c.cull && !cam.orthographic && RenderSettings::cullTurnedAway ? &cd.position : nullptr);
        c.count = static_cast<uint32_t>(m_indices.size()) - c.first;
        pushStreamCommand(c);
    };
    for (Item* it : m_opaque) emitItem(*it);
    if (sky) {  // after the opaque scene: only the pixels it left uncovered are shaded
        Command c{Command::Kind::Sky};
        c.camera = cameraIndex;
        c.first = skyFirstRow(cd.invViewProj, cd.position, cam.skyCover);
        m_commands.push_back(c);
    }

    // Transparent meshes and particles: back to front.
    std::sort(m_sorted.begin(), m_sorted.end(), [](const TransparentRef& a, const TransparentRef& b) {
        if (a.distance != b.distance) return a.distance > b.distance;
        return a.kind != b.kind ? a.kind < b.kind : a.index < b.index;  // a fixed order for ties
    });
    const glm::mat4 inv = glm::inverse(view);
    const glm::vec3 right = glm::normalize(glm::vec3(inv[0])), up = glm::normalize(glm::vec3(inv[1]));
    for (size_t i = 0; i < m_sorted.size(); ++i) {
        const TransparentRef& r = m_sorted[i];
        if (r.kind == 0 && m_items[r.index].prepass) {
            // A run of translucent solids (the parts of one see-through car): their depth first,
            // then their colour where they are front-most, so no inner face shows through.
            size_t end = i;
            while (end < m_sorted.size() && m_sorted[end].kind == 0 && m_items[m_sorted[end].index].prepass) ++end;
            const size_t firstCommand = m_commands.size();
            for (size_t k = i; k < end; ++k) emitItem(m_items[m_sorted[k].index]);
            const size_t colourCommands = m_commands.size();
            for (size_t k = firstCommand; k < colourCommands; ++k) {
                Command depth = m_commands[k];
                depth.colorWrite = false;
                depth.depthWrite = true;
                m_commands.push_back(depth);
            }
            // The depth commands go before the colour ones.
            std::rotate(m_commands.begin() + static_cast<long>(firstCommand), m_commands.begin() + static_cast<long>(colourCommands),
                        m_commands.end());
            i = end - 1;
            continue;
        }
        if (r.kind == 0) {
            emitItem(m_items[r.index]);
            continue;
        }
        const ParticleItem& p = m_particles[r.index];
        Command c{Command::Kind::Stream};
        c.camera = cameraIndex;
        c.blend = p.system->blend == ParticleSystem::Blend::Additive ? Blend::Additive : Blend::Alpha;
        c.texture = p.system->texture ? textureId(p.system->texture.get()) : m_dotTexture;
        c.depthWrite = false;
        c.cull = false;
        c.fog = cd.fog;
        c.first = static_cast<uint32_t>(m_indices.size());
        appendParticles(p, cd, right, up, viewDir);
        c.count = static_cast<uint32_t>(m_indices.size()) - c.first;
        pushStreamCommand(c);
    }
}

// ---- The 2-D pass ---------------------------------------------------------------------------

void Renderer::build2D(int width, int height) {
    const auto& verts = Canvas2D::vertices();
    const auto& batches = Canvas2D::batches();
    if (verts.empty()) return;
    CameraData cd;
    cd.viewProj = glm::ortho(0.0f, static_cast<float>(width), static_cast<float>(height), 0.0f, -1.0f, 1.0f);
    cd.invViewProj = glm::inverse(cd.viewProj);
    cd.position = glm::vec3(0.0f);
    cd.fog = false;
    const int camIndex = static_cast<int>(m_cameraData.size());
    m_cameraData.push_back(cd);
    const uint32_t base = static_cast<uint32_t>(m_vertices.size());
    m_vertices.reserve(base + verts.size());
    for (const Canvas2D::Vertex& v : verts)
        m_vertices.push_back(Vertex{v.pos.x, v.pos.y, 0, 0, 0, 0, packColor(v.color), v.uv.x, v.uv.y});
    const size_t cover = Canvas2D::coverVertex();  // what comes before it is hidden
    for (const Canvas2D::Batch& b : batches) {
        if (b.vertexCount == 0) continue;
        const size_t first = cover == Canvas2D::NO_COVER ? b.firstVertex : std::max(b.firstVertex, cover);
        if (first >= b.firstVertex + b.vertexCount) continue;
        Command c{Command::Kind::StreamArrays};
        c.camera = camIndex;
        c.blend = b.opaque ? Blend::Opaque : Blend::Alpha;
        c.depthTest = false;
        c.depthWrite = false;
        c.cull = false;
        c.fog = false;
        c.lit = false;
        c.texture = b.plain ? 0 : textureId(b.texture ? b.texture.get() : Fonts::atlas().get());  // 0: no texel
        c.first = base + static_cast<uint32_t>(first);
        c.count = static_cast<uint32_t>(b.firstVertex + b.vertexCount - first);
        if (first == cover && !b.clipped) {
            // The covering image (two triangles, opaque texels at full alpha) without blending:
            // blended over what is under it, it would give back its own colour.
            Command image = c;
            image.blend = Blend::Opaque;
            image.count = std::min<uint32_t>(c.count, 6);
            m_commands.push_back(image);
            c.first += image.count;
            c.count -= image.count;
            if (c.count == 0) continue;
        }
        if (b.clipped) {
            c.scissor = true;
            c.sx = static_cast<int>(std::floor(b.clip.x));
            c.sw = std::max(0, static_cast<int>(std::ceil(b.clip.x + b.clip.w)) - c.sx);
            const int top = static_cast<int>(std::floor(b.clip.y));
            c.sh = std::max(0, static_cast<int>(std::ceil(b.clip.y + b.clip.h)) - top);
            c.sy = height - (top + c.sh);  // GL counts rows from the bottom
        }
        m_commands.push_back(c);
    }
}

// ---- Execution ------------------------------------------------------------------------------

void Renderer::execute(int width, int height) {
    // One upload of the frame's stream.
    glBindVertexArray(m_streamVao);
    glBindBuffer(GL_ARRAY_BUFFER, m_streamVbo);
    const size_t vbytes = m_vertices.size() * sizeof(Vertex), ibytes = m_indices.size() * sizeof(uint32_t);
    if (vbytes > m_vboCapacity) {
        m_vboCapacity = std::max(vbytes, m_vboCapacity * 2);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(m_vboCapacity), nullptr, GL_STREAM_DRAW);
    }
    if (vbytes) glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(vbytes), m_vertices.data());
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_streamIbo);
    if (ibytes > m_iboCapacity) {
        m_iboCapacity = std::max(ibytes, m_iboCapacity * 2);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(m_iboCapacity), nullptr, GL_STREAM_DRAW);
    }
    if (ibytes) glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(ibytes), m_indices.data());

    glViewport(0, 0, m_targetW, m_targetH);
    glActiveTexture(GL_TEXTURE0);
    for (const MeshProgram& p : m_mesh) {  // what stays the same all frame
        glUseProgram(p.id);
        glUniform1i(p.tex, 0);
        glUniform3fv(p.lightDir, 1, glm::value_ptr(m_lightDir));
        glUniform3fv(p.lightColor, 1, glm::value_ptr(m_lightColor));
        glUniform3fv(p.ambient, 1, glm::value_ptr(RenderSettings::ambient));
    }
    const glm::vec3 fogColor = RenderSettings::fogColor;
    int cameraOf[3] = {-2, -2, -2};  // the camera each mesh program was last set up for
    int currentProgram = -1;  // 0, 1, 2 the mesh programs, 3 the sky, 4, 5 the 2-D programs
    int camera2d[2] = {-2, -2};  // the camera each 2-D program was last set up for
    Blend currentBlend = Blend::Opaque;
    bool blendOn = false;
    bool colorOn = true;
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_TRUE);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(GL_CW);
    glDisable(GL_SCISSOR_TEST);
    const glm::mat4 identity(1.0f);
    const glm::mat3 identity3(1.0f);

    bool flushed3d = false;
    for (const Command& c : m_commands) {
        const CameraData* cd = c.camera >= 0 ? &m_cameraData[static_cast<size_t>(c.camera)] : nullptr;
        if (!colorOn && (c.kind == Command::Kind::Clear || c.kind == Command::Kind::Sky)) {
            glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
            colorOn = true;
        }
        if (c.kind == Command::Kind::Clear) {
            GLbitfield bits = 0;
            if (c.clearColor) {
                glClearColor(c.clearValue.r, c.clearValue.g, c.clearValue.b, 1.0f);
                bits |= GL_COLOR_BUFFER_BIT;
            }
            if (c.clearDepth) bits |= GL_DEPTH_BUFFER_BIT;
            glDisable(GL_SCISSOR_TEST);
            glDepthMask(GL_TRUE);
            if (bits) glClear(bits);
            continue;
        }
        if (c.kind == Command::Kind::Sky) {
            glUseProgram(m_skyProgram);
            currentProgram = 3;
            glUniformMatrix4fv(s_invViewProj, 1, GL_FALSE, glm::value_ptr(cd->invViewProj));
            glUniform3fv(s_camPos, 1, glm::value_ptr(cd->position));
            glUniform3fv(s_top, 1, glm::value_ptr(RenderSettings::skyTop));
            glUniform3fv(s_horizon, 1, glm::value_ptr(RenderSettings::skyHorizon));
            glEnable(GL_DEPTH_TEST);  // drawn after the opaque scene, only where it left the far depth
            glDepthMask(GL_FALSE);
            glDisable(GL_BLEND);
            blendOn = false;
            glDisable(GL_CULL_FACE);
            glDisable(GL_SCISSOR_TEST);
            glBindVertexArray(m_emptyVao);
            const GLint first = static_cast<GLint>(std::min<uint32_t>(c.first, kSkyRows - 1)) * 2;
            glDrawArrays(GL_TRIANGLE_STRIP, first, kSkyVertices - first);
            ++m_drawCalls;
            continue;
        }
        if (c.kind == Command::Kind::StreamArrays) {  // the 2-D pass: no depth, no culling
            if (!flushed3d) {
                // The 3-D scene is drawn now: a software rasterizer frees the memory it binned
                // the scene into before binning the 2-D pass, instead of holding both at once.
                glFlush();
                flushed3d = true;
            }
            const int k = c.texture ? 0 : 1;  // a run of solid shapes samples no texture
            if (currentProgram != 4 + k) {
                glUseProgram(m_2d[k].id);
                currentProgram = 4 + k;
            }
            if (c.camera != camera2d[k]) {
                camera2d[k] = c.camera;
                if (c.texture) glUniform1i(m_2d[k].tex, 0);
                glUniformMatrix4fv(m_2d[k].viewProj, 1, GL_FALSE, glm::value_ptr(cd->viewProj));
            }
            if (c.blend == Blend::Opaque) {
                if (blendOn) glDisable(GL_BLEND);
                blendOn = false;
            } else {
                if (!blendOn) glEnable(GL_BLEND);
                blendOn = true;
                if (c.blend != currentBlend) glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
            }
            currentBlend = c.blend;
            glDisable(GL_DEPTH_TEST);
            glDepthMask(GL_FALSE);
            if (!colorOn) {
                glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
                colorOn = true;
            }
            glDisable(GL_CULL_FACE);
            if (c.scissor) {
                glEnable(GL_SCISSOR_TEST);
                scissor(c, width, height);
            } else {
                glDisable(GL_SCISSOR_TEST);
            }
            if (c.texture) glBindTexture(GL_TEXTURE_2D, c.texture);
            glBindVertexArray(m_streamVao);
            glDrawArrays(GL_TRIANGLES, static_cast<GLint>(c.first), static_cast<GLsizei>(c.count));
            ++m_drawCalls;
            continue;
        }
        const bool textured = c.texture && c.texture != m_whiteTexture;
        const int progIndex = !textured ? 1 : c.blend == Blend::Additive ? 2 : 0;
        const MeshProgram& P = m_mesh[progIndex];
        if (currentProgram != progIndex) {
            glUseProgram(P.id);
            currentProgram = progIndex;
        }
        if (c.camera != cameraOf[progIndex]) {
            cameraOf[progIndex] = c.camera;
            glUniformMatrix4fv(P.viewProj, 1, GL_FALSE, glm::value_ptr(cd->viewProj));
            glUniform3fv(P.camPos, 1, glm::value_ptr(cd->position));
        }
        // Fog: additive geometry fades to black, everything else to the fog colour.
        const bool fog = c.fog && cd->fog;
        glUniform3f(P.fog, RenderSettings::fogStart, RenderSettings::fogEnd, fog ? 1.0f : 0.0f);
        const glm::vec3 fc = c.blend == Blend::Additive ? glm::vec3(0.0f) : fogColor;
        glUniform3fv(P.fogColor, 1, glm::value_ptr(fc));
        if (c.blend == Blend::Opaque) {
            if (blendOn) glDisable(GL_BLEND);
            blendOn = false;
        } else {
            if (!blendOn) glEnable(GL_BLEND);
            blendOn = true;
            if (c.blend != currentBlend) {
                if (c.blend == Blend::Additive) glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_ONE);
                else glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
            }
        }
        currentBlend = c.blend;
        if (c.depthTest) glEnable(GL_DEPTH_TEST);
        else glDisable(GL_DEPTH_TEST);
        glDepthMask(c.depthWrite ? GL_TRUE : GL_FALSE);
        if (c.colorWrite != colorOn) {
            const GLboolean on = c.colorWrite ? GL_TRUE : GL_FALSE;
            glColorMask(on, on, on, on);
            colorOn = c.colorWrite;
        }
        if (c.cull) glEnable(GL_CULL_FACE);
        else glDisable(GL_CULL_FACE);
        glFrontFace(c.frontCW ? GL_CW : GL_CCW);
        if (c.scissor) {
            glEnable(GL_SCISSOR_TEST);
            scissor(c, width, height);
        } else {
            glDisable(GL_SCISSOR_TEST);
        }
        glBindTexture(GL_TEXTURE_2D, c.texture ? c.texture : m_whiteTexture);
        if (c.kind == Command::Kind::Static) {
            const glm::mat3 nm = glm::transpose(glm::inverse(glm::mat3(c.model)));
            glUniformMatrix4fv(P.model, 1, GL_FALSE, glm::value_ptr(c.model));
            glUniformMatrix3fv(P.normalMat, 1, GL_FALSE, glm::value_ptr(nm));
            glUniform4fv(P.color, 1, glm::value_ptr(c.color));
            glUniform2fv(P.uvOffset, 1, glm::value_ptr(c.uvOffset));
            glUniform1f(P.lit, c.lit ? 1.0f : 0.0f);
            glBindVertexArray(c.mesh->gpuVao);
            glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(c.count), GL_UNSIGNED_INT,
                           reinterpret_cast<void*>(static_cast<uintptr_t>(c.first) * sizeof(uint32_t)));
            ++m_drawCalls;
            glBindVertexArray(m_streamVao);
            continue;
        }
        glUniformMatrix4fv(P.model, 1, GL_FALSE, glm::value_ptr(identity));
        glUniformMatrix3fv(P.normalMat, 1, GL_FALSE, glm::value_ptr(identity3));
        glUniform4f(P.color, 1, 1, 1, 1);
        glUniform2f(P.uvOffset, 0, 0);
        glUniform1f(P.lit, c.lit ? 1.0f : 0.0f);
        glBindVertexArray(m_streamVao);
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(c.count), GL_UNSIGNED_INT,
                       reinterpret_cast<void*>(static_cast<uintptr_t>(c.first) * sizeof(uint32_t)));
        ++m_drawCalls;
    }
    glDisable(GL_SCISSOR_TEST);
    glDepthMask(GL_TRUE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glBindVertexArray(0);
}

// ---- A smaller target, scaled up -----------------------------------------------------------

void Renderer::scissor(const Command& c, int width, int height) const {
    if (m_targetW == width && m_targetH == height) {
        glScissor(c.sx, c.sy, c.sw, c.sh);
        return;
    }
    // The clip in the target's pixels: the rows and columns it touches, at least.
    const double kx = static_cast<double>(m_targetW) / width, ky = static_cast<double>(m_targetH) / height;
    const int x0 = static_cast<int>(std::floor(c.sx * kx)), y0 = static_cast<int>(std::floor(c.sy * ky));
    const int x1 = static_cast<int>(std::ceil((c.sx + c.sw) * kx)), y1 = static_cast<int>(std::ceil((c.sy + c.sh) * ky));
    glScissor(x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0));
}

bool Renderer::bindTarget(int width, int height) {
    if (m_fbo && m_fboContext == m_context && m_fboW == width && m_fboH == height) {
        glBindFramebuffer(GL_FRAMEBUFFER, m_fbo);
        return true;
    }
    releaseTarget();
    glGenFramebuffers(1, &m_fbo);
    glGenRenderbuffers(1, &m_colorRb);
    glGenRenderbuffers(1, &m_depthRb);
    glBindRenderbuffer(GL_RENDERBUFFER, m_colorRb);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, m_depthRb);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, m_fbo);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_colorRb);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, m_depthRb);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        if (!m_targetFailed) Log::error("the render scale is not available here (no offscreen framebuffer): drawing at full size");
        m_targetFailed = true;
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        releaseTarget();
        return false;
    }
    m_fboW = width;
    m_fboH = height;
    m_fboContext = m_context;
    return true;
}

void Renderer::releaseTarget() {
    if (m_fboContext == m_context) {  // ids of a dead context are gone with it
        if (m_fbo) glDeleteFramebuffers(1, &m_fbo);
        if (m_colorRb) glDeleteRenderbuffers(1, &m_colorRb);
        if (m_depthRb) glDeleteRenderbuffers(1, &m_depthRb);
    }
    m_fbo = m_colorRb = m_depthRb = 0;
    m_fboW = m_fboH = 0;
}

void Renderer::drawFrame(int width, int height, float renderScale) {
    if (!m_ready) return;
    // Below full scale the frame is drawn into a smaller target and stretched over the screen.
    m_targetW = width;
    m_targetH = height;
    bool scaled = false;
    if (renderScale < 1.0f && !m_targetFailed) {
        const float k = std::max(renderScale, MIN_RENDER_SCALE);
        const int tw = std::max(1, static_cast<int>(std::lround(static_cast<float>(width) * k)));
        const int th = std::max(1, static_cast<int>(std::lround(static_cast<float>(height) * k)));
        scaled = (tw != width || th != height) && bindTarget(tw, th);
        if (scaled) {
            m_targetW = tw;
            m_targetH = th;
        }
    }
    m_drawCalls = 0;
    m_cams.clear();
    m_items.clear();
    m_particles.clear();
    m_uiRoot.clear();
    m_vertices.clear();
    m_indices.clear();
    m_commands.clear();
    m_cameraData.clear();
    m_lightColor = glm::vec3(0.0f);
    m_lightDir = glm::vec3(0, 1, 0);

    // The 2-D pass first: when one of its images hides the whole screen, the cameras' views
    // below it are not drawn (nothing of them would show).
    Canvas2D::paint();
    const bool covered = Canvas2D::coverVertex() != Canvas2D::NO_COVER;
    int root = 0;
    for (const auto& scene : SceneManager::scenes())
        for (size_t i = 0; i < scene->rootCount(); ++i, ++root) {
            m_uiRoot.push_back(false);
            collect(scene->root(i), glm::mat4(1.0f), root);
        }
    // By depth, keeping scene order between equal depths (an insertion sort: a few cameras,
    // and no allocation as a stable sort would make).
    for (size_t i = 1; i < m_cams.size(); ++i)
        for (size_t j = i; j > 0 && m_cams[j].camera->depth < m_cams[j - 1].camera->depth; --j) std::swap(m_cams[j], m_cams[j - 1]);
    if (covered) m_cams.clear();
    else if (m_cams.empty()) {  // nothing looks at the scene: a plain sky-coloured frame
        Command c{Command::Kind::Clear};
        c.clearColor = c.clearDepth = true;
        c.clearValue = glm::vec4(RenderSettings::skyHorizon, 1.0f);
        m_commands.push_back(c);
    }
    for (size_t i = 0; i < m_cams.size(); ++i) buildCamera(m_cams[i], static_cast<int>(m_cameraData.size()), i == 0, width, height);
    build2D(width, height);
    execute(width, height);
    Canvas2D::clear();
    if (scaled) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, m_fbo);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        glDisable(GL_SCISSOR_TEST);
        glBlitFramebuffer(0, 0, m_targetW, m_targetH, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_LINEAR);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
}

}  // namespace engine::gl
