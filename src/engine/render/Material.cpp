/*
 * Serves a fixed table of shaders by name and answers a material's property lookups, with neutral
 * defaults for names never set.
 */
#include "engine/render/Material.h"
#include "engine/render/Texture.h"
#include <memory>
#include <vector>

namespace engine {

namespace {
// The built-in shaders, created once and never freed: materials keep plain pointers to them.
const std::vector<std::unique_ptr<Shader>>& registry() {
    // Built on the first call, so a material constructed during another file's static
    // initialisation still finds its shader.
    static const std::vector<std::unique_ptr<Shader>> shaders = [] {
        std::vector<std::unique_ptr<Shader>> v;
        v.push_back(std::make_unique<Shader>("Mobile/Diffuse", false));
        v.push_back(std::make_unique<Shader>("Unlit/Color", false));
        v.push_back(std::make_unique<Shader>("iPhone/AlphaBlend_Color", true, true));
        v.push_back(std::make_unique<Shader>("Particles/Additive", true));
        v.push_back(std::make_unique<Shader>("Particles/Alpha Blended", true));
        v.push_back(std::make_unique<Shader>("Unlit/Transparent", true));
        v.push_back(std::make_unique<Shader>("Skybox/Gradient", false));
        return v;
    }();
    return shaders;
}
}  // namespace

// The match is exact and case-sensitive; the pointer stays valid because the table is const once
// built.
const Shader* Shader::find(const std::string& name) {
    for (const auto& s : registry())
        if (s->name() == name) return s.get();
    return nullptr;
}

// Null falls back here and setShader ignores null, so m_shader is never null.
Material::Material(const Shader* shader) : m_shader(shader ? shader : Shader::find("Mobile/Diffuse")) {}

bool Material::hasProperty(const std::string& name) const {
    if (name == "_Color" || name == "_TintColor" || name == "_MainTex") return true;  // every built-in shader reads them
    // A name set only as a texture offset counts too, though getColor still returns white for it.
    return m_colors.count(name) > 0 || m_offsets.count(name) > 0;
}

glm::vec4 Material::getColor(const std::string& name) const {
    auto it = m_colors.find(name);
    if (it != m_colors.end()) return it->second;
    return glm::vec4(1.0f);  // unset colours read as white: they leave the others unchanged
}

glm::vec2 Material::textureOffset(const std::string& name) const {
    auto it = m_offsets.find(name);
    // The offset is added to the mesh's uvs, so zero leaves them unshifted.
    return it != m_offsets.end() ? it->second : glm::vec2(0.0f);
}

}  // namespace engine
