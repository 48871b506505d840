#pragma once
// Materials: a shader chosen by name and named properties ("_Color", "_TintColor", "_MainTex"
// offset). Each renderer holds its own instances, so changing one car's material changes only it.
#include <glm/glm.hpp>
#include <map>
#include <memory>
#include <string>

namespace engine {

struct Texture;

// Shaders are found by name; the renderer knows how to draw each registered name.
// Built in: "Mobile/Diffuse" (lit, opaque), "Unlit/Color", "iPhone/AlphaBlend_Color"
// (translucent, tinted by "_TintColor", front faces only: see depthPrepass), "Particles/Additive",
// "Skybox/Gradient".
// Also "Particles/Alpha Blended" and "Unlit/Transparent" (unlit, alpha-blended).
// Every shader draws vertex colour x "_Color" x "_MainTex" (offset by its texture offset); the
// translucent ones multiply "_TintColor" in as well and take their alpha from the product.
// The sky is drawn by the camera from RenderSettings; meshes given "Skybox/Gradient" are skipped.
class Shader {
public:
    static const Shader* find(const std::string& name);  // none for an unknown name
    const std::string& name() const { return m_name; }
    bool transparent() const { return m_transparent; }
    // A translucent solid: the renderer lays down its depth before its colour, so only its
    // front-most surface shows (not the faces inside or behind it).
    bool depthPrepass() const { return m_depthPrepass; }
    Shader(std::string name, bool transparent, bool depthPrepass = false)
        : m_name(std::move(name)), m_transparent(transparent), m_depthPrepass(depthPrepass) {}

private:
    std::string m_name;
    bool m_transparent;
    bool m_depthPrepass;
};

class Material {
public:
    explicit Material(const Shader* shader = Shader::find("Mobile/Diffuse"));
    Material(const Material&) = default;
    Material& operator=(const Material&) = default;

    const Shader* shader() const { return m_shader; }
    void setShader(const Shader* s) { if (s) m_shader = s; }

    // "_Color" by default.
    glm::vec4 color() const { return getColor("_Color"); }
    void setColor(const glm::vec4& c) { setColor("_Color", c); }
    bool hasProperty(const std::string& name) const;
    glm::vec4 getColor(const std::string& name) const;
    void setColor(const std::string& name, const glm::vec4& c) { m_colors[name] = c; }
    glm::vec2 textureOffset(const std::string& name = "_MainTex") const;
    void setTextureOffset(const std::string& name, const glm::vec2& o) { m_offsets[name] = o; }
    std::shared_ptr<Texture> mainTexture;

private:
    const Shader* m_shader;
    std::map<std::string, glm::vec4> m_colors;
    std::map<std::string, glm::vec2> m_offsets;
};
using MaterialPtr = std::shared_ptr<Material>;

}  // namespace engine
