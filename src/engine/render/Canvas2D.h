#pragma once
// The 2-D pass: rectangles, rounded rectangles, images and text queued during the frame and drawn
// over the 3-D scene, in the order they were queued (later draws cover earlier ones). The UI
// layer builds its widgets on it.
//
// Coordinates are pixels of the drawable, origin at the top-left, y down (as the pointer). The
// UI's reference space (720 x 1280 units, origin at the screen centre, y up) converts with
// fromReference()/toReference() and referenceRect(); reference units scale uniformly so the whole
// 720 x 1280 frame fits the window.
//
// Draw from a painter (addPainter): the renderer runs the painters at the start of the 2-D pass,
// so they cost nothing on frames that are not drawn. Draws made elsewhere during a frame
// (update, lateUpdate) are drawn too; the queue starts empty on every new frame.
// The queue works without a GL context: headless tests call paint() and read it back.
// Every queued triangle has one colour at its three corners: the renderer does not interpolate
// it (a shape with a gradient would need the renderer's 2-D program changed).
#include "engine/render/Texture.h"
#include <functional>
#include <glm/glm.hpp>
#include <string>
#include <vector>

namespace engine {

struct Rect2D {
    float x = 0, y = 0, w = 0, h = 0;  // top-left corner and size, pixels
    bool contains(const glm::vec2& p) const { return p.x >= x && p.x <= x + w && p.y >= y && p.y <= y + h; }
};

struct TextStyle {
    enum class Align { Left, Center, Right };
    enum class VAlign { Top, Middle, Bottom };
    float size = 32.0f;  // pixel height of the font
    glm::vec4 color{1.0f};
    Align align = Align::Left;
    VAlign valign = VAlign::Top;
    bool bold = false;
    float outline = 0.0f;  // outline width in pixels (0: none)
    glm::vec4 outlineColor{0, 0, 0, 1};
    glm::vec2 shadowOffset{0.0f};  // pixels, (0, 0): no shadow
    glm::vec4 shadowColor{0, 0, 0, 0.5f};
    float lineSpacing = 1.0f;  // multiple of the font's line height, for "\n"
};

// How much of an image is drawn (a filled sprite: bars, radial timers).
struct Fill {
    enum class Method { None, Horizontal, Vertical, Radial360 };
    Method method = Method::None;
    float amount = 1.0f;   // 0..1
    bool invert = false;   // fill from the right / top / counter-clockwise
};

class Canvas2D {
public:
    struct Vertex {
        glm::vec2 pos;
        glm::vec2 uv;
        glm::vec4 color;
    };
    // One run of triangles with one texture (null: the text atlas, whose corner is white) and
    // one clip rectangle. A plain run holds solid shapes only: every vertex samples the atlas's
    // white corner (texel 1), so the renderer draws it without reading a texture; an opaque one
    // only shapes at full alpha, which it draws without blending (the same bytes: blended at
    // alpha 1 they give their own colour).
    struct Batch {
        TexturePtr texture;
        bool plain = false;
        bool opaque = false;
        size_t firstVertex = 0, vertexCount = 0;
        bool clipped = false;
        Rect2D clip;
    };

    static void drawRect(const Rect2D& r, const glm::vec4& color);
    static void drawRoundedRect(const Rect2D& r, float radius, const glm::vec4& color);
    // The rim of a rounded rectangle: a band `width` pixels wide just inside its edge.
    static void drawRoundedFrame(const Rect2D& r, float radius, float width, const glm::vec4& color);
    // An image stretched over r, tinted by color (alpha included); uv is the part of the image
    // (0..1, v down from the top). A null texture draws a plain tinted rectangle.
    static void drawImage(const Rect2D& r, const TexturePtr& texture, const glm::vec4& color = glm::vec4(1.0f),
                          const Fill& fill = Fill(), const Rect2D& uv = Rect2D{0, 0, 1, 1});
    // Text anchored at p by the style's alignment ("\n" starts a new line). Names typed by the
    // player are drawn as they are, never interpreted.
    static void drawText(const glm::vec2& p, const std::string& text, const TextStyle& style = TextStyle());
    // Width and height in pixels that drawText would cover (without outline or shadow).
    static glm::vec2 measureText(const std::string& text, float size, bool bold = false);
    // Fits one line of text into a width of `box` pixels: at `size` when it fits, else at the
    // largest whole pixel size down to `minSize` that fits, else at `minSize` cut with an ellipsis
    // ("…") after as many whole characters as fit. `margin` is added to the measured width on
    // both sides (an outline); `suffix` is measured as if appended when the text does not already
    // end with it (an input's blinking caret, so the size does not change as it blinks) and is
    // kept after the ellipsis when the text ends with it.
    struct FitResult {
        std::string text;
        float size = 0.0f;
        bool cut = false;
    };
    static FitResult fitText(const std::string& text, float size, float minSize, bool bold, float box,
                             float margin = 0.0f, const std::string& suffix = std::string());

    // Clip the following draws to r (pixels) until popClip; nested clips intersect.
    static void pushClip(const Rect2D& r);
    static void popClip();

    // Reference units (720 x 1280, origin at the centre, y up) <-> pixels.
    static constexpr float REFERENCE_WIDTH = 720.0f, REFERENCE_HEIGHT = 1280.0f;
    static float referenceScale();  // pixels per reference unit
    static glm::vec2 fromReference(const glm::vec2& ref);
    static glm::vec2 toReference(const glm::vec2& pixels);
    static Rect2D referenceRect(const glm::vec2& centre, const glm::vec2& size);

    // Painters run in increasing order, then in the order they were added.
    using Painter = std::function<void()>;
    static int addPainter(Painter painter, int order = 0);  // an id for removePainter
    static void removePainter(int id);
    static bool hasPainter(int id);
    // Runs the painters into this frame's queue (the renderer calls it once per drawn frame).
    static void paint();

    // The queued frame, read by the renderer and by tests.
    static const std::vector<Vertex>& vertices() { return s_vertices; }
    static const std::vector<Batch>& batches() { return s_batches; }
    static size_t commandCount() { return s_commands; }
    // The first vertex of this frame's last image that hides everything drawn before it: an
    // opaque image, untinted by alpha and unclipped, over the whole screen. NO_COVER without one.
    static constexpr size_t NO_COVER = static_cast<size_t>(-1);
    static size_t coverVertex() { return s_coverVertex; }
    static void clear();
    static void reset();  // clear, and forget the painters

private:
    static void pushQuad(const glm::vec2& a, const glm::vec2& b, const glm::vec2& c, const glm::vec2& d,
                         const glm::vec2& ua, const glm::vec2& ub, const glm::vec2& uc, const glm::vec2& ud,
                         const glm::vec4& color);
    static void pushTriangle(const Vertex& a, const Vertex& b, const Vertex& c);
    static void useTexture(const TexturePtr& t, bool plain = false, bool opaque = false);
    // What a pass over the text's lines queues: its glyphs; each glyph's outline image
    // (Fonts::outlineGlyph, the style's outline wide at `alpha`); or nothing, only making those
    // images ready in the atlas. False when an outline is too wide for the images.
    enum class RunPart { Glyphs, Outline, PrepareOutline };
    static bool drawTextRun(const glm::vec2& p, const std::string& text, const TextStyle& style, const glm::vec2& offset,
                            const glm::vec4& color, RunPart part = RunPart::Glyphs, uint8_t alpha = 255);
    static inline std::vector<Vertex> s_vertices;
    static inline std::vector<Batch> s_batches;
    static inline std::vector<Rect2D> s_clips;
    static void beginCommand();
    static inline size_t s_commands = 0;
    static inline size_t s_coverVertex = NO_COVER;
    static inline int s_frame = -1;
    struct PainterEntry {
        int id, order;
        Painter fn;
    };
    static inline std::vector<PainterEntry> s_painters;
    static inline int s_nextPainter = 1;
};

}  // namespace engine
