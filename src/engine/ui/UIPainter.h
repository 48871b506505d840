#pragma once
// Painting the UI's images (engine::Texture, RGBA kept on the CPU) in code: icons, panels, bars.
#include "engine/render/Texture.h"
#include <glm/glm.hpp>
#include <vector>

namespace engine {

// A new transparent image for painting (one pixel is one UI unit when a sprite is pixel-perfect).
TexturePtr makeUIImage(int width, int height);
// A pixel of an image, 0..1; transparent black outside.
glm::vec4 imagePixel(const Texture& image, int x, int y);

// Draws anti-aliased shapes into an image. Coordinates in pixels, origin top-left, y down.
// Every shape is a signed-distance test per pixel, so edges are smooth without supersampling.
class UIPainter {
public:
    explicit UIPainter(Texture& image) : m_img(image) {}

    void clear(const glm::vec4& c = glm::vec4(0));
    void fillRect(float x0, float y0, float x1, float y1, const glm::vec4& c);
    void fillRoundedRect(float x0, float y0, float x1, float y1, float radius, const glm::vec4& c);
    void strokeRoundedRect(float x0, float y0, float x1, float y1, float radius, float thickness, const glm::vec4& c);
    void fillCircle(float cx, float cy, float r, const glm::vec4& c);
    void strokeCircle(float cx, float cy, float r, float thickness, const glm::vec4& c);
    // A ring sector between angles a0 and a1 (radians, 0 = right, counter-clockwise on screen).
    void fillArc(float cx, float cy, float rInner, float rOuter, float a0, float a1, const glm::vec4& c);
    // A convex or concave polygon (even-odd rule), points in order.
    void fillPolygon(const std::vector<glm::vec2>& points, const glm::vec4& c);
    // A thick line with round ends.
    void line(glm::vec2 a, glm::vec2 b, float thickness, const glm::vec4& c);
    // Multiplies the colour of every pixel already drawn by a factor running from `top` at the
    // first row to `bottom` at the last (a soft highlight for buttons and panels).
    void shadeVertical(float top, float bottom);

private:
    int width() const { return m_img.width; }
    int height() const { return m_img.height; }
    struct Fill;
    struct PixelBox {
        int x0, y0, x1, y1;  // inclusive
    };
    PixelBox pixelsAround(float x0, float y0, float x1, float y1) const;
    template <class Dist> void fillByDistance(float x0, float y0, float x1, float y1, const glm::vec4& c, Dist d);
    template <class Dist> void fillByRowDistance(float x0, float y0, float x1, float y1, const glm::vec4& c, Dist d);
    void cover(int x, int y, const Fill& f, float coverage);
    glm::vec4 pixel(int x, int y) const;
    void setPixel(int x, int y, const glm::vec4& c);
    void blendPixel(int x, int y, const glm::vec4& c, float coverage);
    Texture& m_img;
};

}  // namespace engine
