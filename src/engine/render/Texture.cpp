/*
 * Loads images into CPU-side pixel buffers and gives up the GPU names held by textures and meshes.
 * A name goes to the releaser only while its owner's gpuContext equals the current generation; a
 * name from an earlier context is just zeroed. File loading and the white texture both end in
 * fromPixels, which checks the size.
 */
#include "engine/render/Texture.h"
#include "engine/core/Log.h"
#include "engine/render/GpuHooks.h"
#include "engine/render/Mesh.h"
#include <stb/stb_image.h>

namespace engine {

namespace gpu {
namespace {
Releaser g_releaser = nullptr;
uint32_t g_generation = 0;
}
void setReleaser(Releaser r) { g_releaser = r; }
uint32_t contextGeneration() { return g_generation; }
uint32_t newContextGeneration() { return ++g_generation; }
void releaseMesh(Mesh& m) {
    if (g_releaser && m.gpuContext == g_generation) g_releaser(m.gpuVao, m.gpuVbo, m.gpuIbo, 0);
    m.gpuVao = m.gpuVbo = m.gpuIbo = 0;
    m.gpuDirty = true;
}
std::vector<Mesh*>& meshesOnGpuOnly() {
    static std::vector<Mesh*> meshes;
    return meshes;
}
void releaseTexture(Texture& t) {
    if (g_releaser && t.gpuContext == g_generation) g_releaser(0, 0, 0, t.gpuId);
    t.gpuId = 0;
    t.gpuDirty = true;
}
}  // namespace gpu

Texture::~Texture() {
    if (gpuId) gpu::releaseTexture(*this);
}

std::shared_ptr<Texture> Texture::load(const std::string& path) {
    int w = 0, h = 0, n = 0;
    // The last argument makes stb return four channels whatever the file holds, so n plays no part
    // in the size below.
    unsigned char* data = stbi_load(path.c_str(), &w, &h, &n, 4);
    if (!data) {
        Log::error("cannot read the image \"" + path + "\": " + (stbi_failure_reason() ? stbi_failure_reason() : "unknown"));
        return nullptr;
    }
    std::vector<uint8_t> px(data, data + static_cast<size_t>(w) * h * 4);
    stbi_image_free(data);
    return fromPixels(w, h, std::move(px));
}

std::shared_ptr<Texture> Texture::fromPixels(int w, int h, std::vector<uint8_t> rgba) {
    // The cast widens before multiplying, so large sizes do not overflow int. A 2 x 3 image needs
    // 24 bytes; a longer buffer passes.
    if (w <= 0 || h <= 0 || rgba.size() < static_cast<size_t>(w) * h * 4) {
        Log::error("a texture needs width * height * 4 bytes of pixels");
        return nullptr;
    }
    auto t = std::make_shared<Texture>();
    t->width = w;
    t->height = h;
    t->pixels = std::move(rgba);
    return t;
}

std::shared_ptr<Texture> Texture::white() {
    static std::shared_ptr<Texture> w = fromPixels(1, 1, {255, 255, 255, 255});
    return w;
}

}  // namespace engine
