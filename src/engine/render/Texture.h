#pragma once
// An image for materials and 2-D sprites: RGBA8, or one alpha byte a texel that draws as white
// with that alpha (the glyph atlas: a quarter of the memory). Pixels stay on the CPU side so the
// renderer can (re)upload them to a new GL context; rows run from the top of the image down.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace engine {

struct Texture {
    enum class Format : uint8_t { RGBA8, Alpha8 };
    int width = 0, height = 0;
    Format format = Format::RGBA8;
    std::vector<uint8_t> pixels;  // width * height * bytesPerTexel()
    bool smooth = true;           // linear filtering
    bool repeat = false;          // wrap instead of clamping
    // An alpha texture filled from the top down (the glyph atlas) may hold only its first rows
    // in `pixels` (a whole number of them): the rows past those are clear, all zero.
    bool rowsPastPixelsClear = false;

    // GPU-side data, owned by the renderer.
    uint32_t gpuId = 0;
    bool gpuDirty = true;
    uint32_t gpuContext = 0;  // the GL context the id belongs to
    // RGBA8 with every texel's alpha at 255, as found by the renderer when it last uploaded the
    // pixels (stale while gpuDirty says they changed since).
    bool opaque = false;
    ~Texture();

    int bytesPerTexel() const { return format == Format::Alpha8 ? 1 : 4; }
    size_t rowBytes() const { return static_cast<size_t>(width) * static_cast<size_t>(bytesPerTexel()); }
    bool complete() const {
        if (width <= 0 || height <= 0) return false;
        if (pixels.size() >= rowBytes() * static_cast<size_t>(height)) return true;
        return rowsPastPixelsClear && format == Format::Alpha8 && !pixels.empty() && pixels.size() % rowBytes() == 0;
    }
    // The rows `pixels` holds (all of them unless rowsPastPixelsClear).
    int rowsHeld() const {
        return width > 0 ? static_cast<int>(std::min<size_t>(static_cast<size_t>(height), pixels.size() / rowBytes())) : 0;
    }

    // A texture from a PNG (or JPEG) file; none with a log line when it cannot be read.
    static std::shared_ptr<Texture> load(const std::string& path);
    static std::shared_ptr<Texture> fromPixels(int w, int h, std::vector<uint8_t> rgba);
    // A plain white 1 x 1 texture.
    static std::shared_ptr<Texture> white();
};
using TexturePtr = std::shared_ptr<Texture>;

}  // namespace engine
