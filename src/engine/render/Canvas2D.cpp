/*
 * Turns 2-D draw calls into one list of triangle vertices, cut into batches that share a texture,
 * draw flags and clip. Each draw call goes through beginCommand, which empties the lists when a
 * new frame has begun, then useTexture, which picks the batch, then pushTriangle or pushQuad,
 * which append to it. paint runs the registered painters in their order, and they issue such
 * calls. The lists, clip stack and painters are static state shared by all callers. Draw order is
 * list order, so later calls lie on top.
 */
#include "engine/render/Canvas2D.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/render/Fonts.h"
#include "engine/platform/Screen.h"
#include <algorithm>
#include <cmath>

namespace engine {

namespace {
constexpr float kPi = 3.14159265358979f;

// Untextured shapes sample this one point at every vertex, so they get their colour from the
// vertices alone. With an atlas 512 wide it is 2/512; without an atlas the width counts as 4,
// which gives 0.5.
glm::vec2 whiteUv() {
    const TexturePtr& a = Fonts::atlas();
    const float n = a ? static_cast<float>(a->width) : 4.0f;
    return glm::vec2(2.0f / n, 2.0f / n);  // the middle of the white corner
}

// Clips are compared for exact equality, and the rectangles are ignored when neither side is
// clipped, since they mean nothing then.
bool sameClip(const Canvas2D::Batch& b, bool clipped, const Rect2D& c) {
    if (b.clipped != clipped) return false;
    return !clipped || (b.clip.x == c.x && b.clip.y == c.y && b.clip.w == c.w && b.clip.h == c.h);
}
}  // namespace

// Runs first in each draw call, before its early returns, so calls that end up drawing nothing are
// counted too. The first call of a new frame drops what the previous frame queued; until then the
// old lists stay as they were.
void Canvas2D::beginCommand() {
    if (Time::frameCount() != s_frame) {
        clear();
        s_frame = Time::frameCount();
    }
    ++s_commands;
}

// Leaves the clip stack and painters alone: a clip pushed before the first draw of a frame must
// survive the clear that this draw triggers.
void Canvas2D::clear() {
    s_vertices.clear();
    s_batches.clear();
    s_commands = 0;
    s_coverVertex = NO_COVER;
}

// The painter id counter is not set back, so an id held from before the reset cannot remove a
// painter added after it.
void Canvas2D::reset() {
    clear();
    s_clips.clear();
    s_painters.clear();
    s_frame = -1;
}

// Keeps the list sorted by order. upper_bound finds the place after all equal orders, so painters
// of equal order run as they were added: with orders 0, 0, 5, a new 0 goes in third, before the 5.
int Canvas2D::addPainter(Painter painter, int order) {
    const int id = s_nextPainter++;
    PainterEntry e{id, order, std::move(painter)};
    auto pos = std::upper_bound(s_painters.begin(), s_painters.end(), order,
                                [](int o, const PainterEntry& p) { return o < p.order; });
    s_painters.insert(pos, std::move(e));
    return id;
}

void Canvas2D::removePainter(int id) {
    s_painters.erase(std::remove_if(s_painters.begin(), s_painters.end(), [id](const PainterEntry& p) { return p.id == id; }),
                     s_painters.end());
}

bool Canvas2D::hasPainter(int id) {
    return std::any_of(s_painters.begin(), s_painters.end(), [id](const PainterEntry& p) { return p.id == id; });
}

void Canvas2D::paint() {
    // The same check as in beginCommand, needed here because in a frame where no painter draws
    // anything the last frame's shapes would otherwise stay queued. Shapes already queued in this
    // frame are kept.
    if (Time::frameCount() != s_frame) {
        clear();
        s_frame = Time::frameCount();
    }
    // By index and on a copy of the callable: a painter may add or remove painters.
    for (size_t i = 0; i < s_painters.size(); ++i) {
        // The copy keeps the callable alive while it runs: an insert or erase in s_painters can
        // move or destroy the entry it came from.
        Painter fn = s_painters[i].fn;
        if (!fn) continue;
        // An exception ends only the painter that threw; the ones after it still run. What it
        // queued before throwing stays in the lists.
        try {
            fn();
        } catch (const std::exception& e) {
            Log::error(std::string("exception in a 2-D painter: ") + e.what());
        } catch (...) {
            Log::error("exception in a 2-D painter");
        }
    }
    s_clips.clear();  // an unbalanced push does not leak into the next frame
}

// Makes the last batch fit the coming vertices. It continues that batch only when texture, flags
// and the current top clip all match, so a change of clip takes effect at the next draw call, not
// at the push itself. Only the last batch is considered: joining an earlier one would change the
// draw order.
void Canvas2D::useTexture(const TexturePtr& t, bool plain, bool opaque) {
    const bool clipped = !s_clips.empty();
    const Rect2D clip = clipped ? s_clips.back() : Rect2D{};
    if (!s_batches.empty()) {
        Batch& b = s_batches.back();
        if (b.texture == t && b.plain == plain && b.opaque == opaque && sameClip(b, clipped, clip)) return;
        // firstVertex needs no update here: nothing was appended since the batch began, so it
        // still equals the size of the vertex list.
        if (b.vertexCount == 0) {  // an empty run is reused
            b.texture = t;
            b.plain = plain;
            b.opaque = opaque;
            b.clipped = clipped;
            b.clip = clip;
            return;
        }
    }
    Batch b;
    b.texture = t;
    b.plain = plain;
    b.opaque = opaque;
    b.firstVertex = s_vertices.size();
    b.clipped = clipped;
    b.clip = clip;
    s_batches.push_back(std::move(b));
}

// useTexture must have run before, as the vertices are counted into the last batch and there has
// to be one. Adding vertices by any other way would leave vertexCount behind the list.
void Canvas2D::pushTriangle(const Vertex& a, const Vertex& b, const Vertex& c) {
    s_vertices.push_back(a);
    s_vertices.push_back(b);
    s_vertices.push_back(c);
    s_batches.back().vertexCount += 3;
}

// The corners go round the outline, and the two triangles share the diagonal from a to c. Corners
// given in another order would fold the quad over itself. There is no index list, so a quad costs
// six vertices.
void Canvas2D::pushQuad(const glm::vec2& a, const glm::vec2& b, const glm::vec2& c, const glm::vec2& d,
                        const glm::vec2& ua, const glm::vec2& ub, const glm::vec2& uc, const glm::vec2& ud,
                        const glm::vec4& color) {
    pushTriangle({a, ua, color}, {b, ub, color}, {c, uc, color});
    pushTriangle({a, ua, color}, {c, uc, color}, {d, ud, color});
}

void Canvas2D::drawRect(const Rect2D& r, const glm::vec4& color) {
    beginCommand();
    if (r.w <= 0 || r.h <= 0 || color.a <= 0) return;
    // The batch counts as opaque only at full alpha. Alpha is part of the batch match, so solid
    // and see-through shapes never share one.
    useTexture(nullptr, true, color.a >= 1.0f);
    const glm::vec2 w = whiteUv();
    pushQuad({r.x, r.y}, {r.x + r.w, r.y}, {r.x + r.w, r.y + r.h}, {r.x, r.y + r.h}, w, w, w, w, color);
}

void Canvas2D::drawRoundedRect(const Rect2D& r, float radius, const glm::vec4& color) {
    beginCommand();
    if (r.w <= 0 || r.h <= 0 || color.a <= 0) return;
    // Half the shorter side is the most a corner can take: a 100 by 40 rectangle asked for radius
    // 30 gets 20, and its ends become half circles.
    radius = std::clamp(radius, 0.0f, std::min(r.w, r.h) * 0.5f);
    if (radius < 0.5f) {
        // drawRect counts the command again, so this one is taken back and the call counts once.
        --s_commands;
        drawRect(r, color);
        return;
    }
    useTexture(nullptr, true, color.a >= 1.0f);
    const glm::vec2 w = whiteUv();
    // The middle as rectangles (a full-height column and the two sides between the corners)
    // and each corner as a fan of six from its circle's centre: every pixel is covered once, as
    // by a fan from the middle over the same outline, but long thin slivers through the
    // middle would cost the rasterizer partly covered blocks all along them.
    const float x0 = r.x, x1 = r.x + radius, x2 = r.x + r.w - radius, x3 = r.x + r.w;
    const float y0 = r.y, y1 = r.y + radius, y2 = r.y + r.h - radius, y3 = r.y + r.h;
    // The middle column or the side pieces vanish when the corners meet. A 40 by 40 rectangle with
    // radius 20 has neither, and the four fans alone make the circle.
    if (x2 > x1) pushQuad({x1, y0}, {x2, y0}, {x2, y3}, {x1, y3}, w, w, w, w, color);
    if (y2 > y1) {
        pushQuad({x0, y1}, {x1, y1}, {x1, y2}, {x0, y2}, w, w, w, w, color);
        pushQuad({x2, y1}, {x3, y1}, {x3, y2}, {x2, y2}, w, w, w, w, color);
    }
    // Quarter circles clockwise from the top-right corner, each from and to a corner of the
    // rectangles exactly (no seam between them).
    constexpr int kSteps = 6;
    const glm::vec2 centres[4] = {{x2, y1}, {x2, y2}, {x1, y2}, {x1, y1}};
    const glm::vec2 from[4] = {{x2, y0}, {x3, y2}, {x1, y3}, {x0, y1}};
    const glm::vec2 to[4] = {{x3, y1}, {x2, y3}, {x0, y2}, {x1, y0}};
    for (int c = 0; c < 4; ++c) {
        glm::vec2 prev = from[c];
        for (int i = 1; i <= kSteps; ++i) {
            // Angles grow clockwise because y points down, and -0.5 pi is straight up. Corner 0
            // runs from -90 to 0 degrees in steps of 15, its first point at -75; each further
            // corner starts 90 degrees later. The last step takes the exact end point instead of
            // the rounded cosine and sine.
            const float a = (-0.5f + static_cast<float>(c) * 0.5f + 0.5f * static_cast<float>(i) / kSteps) * kPi;
            const glm::vec2 p = i == kSteps ? to[c] : centres[c] + glm::vec2(std::cos(a), std::sin(a)) * radius;
            pushTriangle({centres[c], w, color}, {prev, w, color}, {p, w, color});
            prev = p;
        }
    }
}

void Canvas2D::drawRoundedFrame(const Rect2D& r, float radius, float width, const glm::vec4& color) {
    beginCommand();
    if (r.w <= 0 || r.h <= 0 || color.a <= 0 || width <= 0) return;
    // A band wider than half the shorter side would turn the inner outline inside out. At the
    // limit the inner rectangle has no width or height left and the frame is a filled shape.
    width = std::min(width, std::min(r.w, r.h) * 0.5f);
    radius = std::clamp(radius, 0.0f, std::min(r.w, r.h) * 0.5f);
    // While the band is thinner than the radius, inner and outer corners share their centres. A
    // band at least as wide as the radius gets square inner corners: the seven inner points of a
    // corner then coincide and some triangles have no area.
    const float inner = std::max(radius - width, 0.0f);
    useTexture(nullptr, true, color.a >= 1.0f);
    const glm::vec2 w = whiteUv();
    // The inner outline is the outer one shrunk by the width (its corners' radius by as much),
    // so the band keeps its width round the corners; quads join matching points of the two.
    constexpr int kSteps = 6;
    const Rect2D ir{r.x + width, r.y + width, r.w - 2.0f * width, r.h - 2.0f * width};
    const glm::vec2 corners[4] = {{r.x + r.w - radius, r.y + radius},
                                  {r.x + r.w - radius, r.y + r.h - radius},
                                  {r.x + radius, r.y + r.h - radius},
                                  {r.x + radius, r.y + radius}};
    const glm::vec2 innerCorners[4] = {{ir.x + ir.w - inner, ir.y + inner},
                                       {ir.x + ir.w - inner, ir.y + ir.h - inner},
                                       {ir.x + inner, ir.y + ir.h - inner},
                                       {ir.x + inner, ir.y + inner}};
    glm::vec2 prevOut{0.0f}, prevIn{0.0f}, firstOut{0.0f}, firstIn{0.0f};
    bool first = true;
    for (int c = 0; c < 4; ++c) {
        // Both ends of each quarter circle are included, seven points a corner. The quad from the
        // last point of one corner to the first of the next forms the straight side between them.
        for (int i = 0; i <= kSteps; ++i) {
            const float a = (-0.5f + static_cast<float>(c) * 0.5f + 0.5f * static_cast<float>(i) / kSteps) * kPi;
            const glm::vec2 dir(std::cos(a), std::sin(a));
            const glm::vec2 out = corners[c] + dir * radius;
            const glm::vec2 in = innerCorners[c] + dir * inner;
            if (first) {
                firstOut = out;
                firstIn = in;
                first = false;
            } else {
                pushTriangle({prevOut, w, color}, {out, w, color}, {in, w, color});
                pushTriangle({prevOut, w, color}, {in, w, color}, {prevIn, w, color});
            }
            prevOut = out;
            prevIn = in;
        }
    }
    // Closes the ring: the last point is the upper end of the top-left corner and the first that
    // of the top-right one, so this quad is the top side.
    pushTriangle({prevOut, w, color}, {firstOut, w, color}, {firstIn, w, color});
    pushTriangle({prevOut, w, color}, {firstIn, w, color}, {prevIn, w, color});
}

void Canvas2D::drawImage(const Rect2D& r, const TexturePtr& texture, const glm::vec4& color, const Fill& fill,
                         const Rect2D& uv) {
    beginCommand();
    if (r.w <= 0 || r.h <= 0 || color.a <= 0) return;
    const float amount = std::clamp(fill.amount, 0.0f, 1.0f);
    // An amount of zero or less draws nothing, but only for the partial fills; Method::None
    // ignores the amount.
    if (fill.method != Fill::Method::None && amount <= 0.0f) return;
    useTexture(texture, !texture, !texture && color.a >= 1.0f);  // no image: a solid tinted shape
    const glm::vec2 white = whiteUv();
    // Maps a point of r to its texture coordinate.
    auto uvAt = [&](const glm::vec2& p) {
        if (!texture) return white;
        return glm::vec2(uv.x + (p.x - r.x) / r.w * uv.w, uv.y + (p.y - r.y) / r.h * uv.h);
    };
    auto quad = [&](float x0, float y0, float x1, float y1) {
        const glm::vec2 a{x0, y0}, b{x1, y0}, c{x1, y1}, d{x0, y1};
        pushQuad(a, b, c, d, uvAt(a), uvAt(b), uvAt(c), uvAt(d), color);
    };
    switch (fill.method) {
        case Fill::Method::None: {
            const size_t first = s_vertices.size();
            quad(r.x, r.y, r.x + r.w, r.y + r.h);
            // Hides the whole screen: an image of opaque pixels only (as last uploaded), at full
            // alpha, unclipped, over every pixel, sampling inside the image.
            const bool covers = texture && texture->opaque && !texture->gpuDirty &&
                                texture->format == Texture::Format::RGBA8 && color.a >= 1.0f && s_clips.empty() &&
                                r.x <= 0.0f && r.y <= 0.0f && r.x + r.w >= static_cast<float>(Screen::width()) &&
                                r.y + r.h >= static_cast<float>(Screen::height()) && uv.x >= 0.0f && uv.y >= 0.0f &&
                                uv.x + uv.w <= 1.0f && uv.y + uv.h <= 1.0f && uv.w > 0.0f && uv.h > 0.0f;
            // A later covering image replaces the index of an earlier one, so the topmost counts.
            // Only Method::None records a cover; another method at amount 1 draws the same area
            // without doing so.
            if (covers && s_vertices.size() > first) s_coverVertex = first;
            break;
        }
        case Fill::Method::Horizontal: {
            // Filling a 200 wide rectangle at x 10 by 0.25 covers 10 to 60, or 160 to 210 when
            // inverted.
            const float w = r.w * amount;
            if (fill.invert) quad(r.x + r.w - w, r.y, r.x + r.w, r.y + r.h);
            else quad(r.x, r.y, r.x + w, r.y + r.h);
            break;
        }
        case Fill::Method::Vertical: {
            const float h = r.h * amount;  // fills up from the bottom, or down from the top when inverted
            if (fill.invert) quad(r.x, r.y, r.x + r.w, r.y + h);
            else quad(r.x, r.y + r.h - h, r.x + r.w, r.y + r.h);
            break;
        }
        case Fill::Method::Radial360: {
            if (amount >= 1.0f) {
                quad(r.x, r.y, r.x + r.w, r.y + r.h);
                break;
            }
            // A sector from the top, clockwise (counter-clockwise when inverted), cut at the
            // rectangle's corners so each triangle's outer edge lies on one side.
            const glm::vec2 c(r.x + r.w * 0.5f, r.y + r.h * 0.5f);
            const float hw = r.w * 0.5f, hh = r.h * 0.5f;
            // Finds where a ray from the centre leaves the rectangle. Angle 0 points up and grows
            // clockwise; the nearer of the distances to a vertical and a horizontal side is the
            // hit. A ray parallel to a side gets a huge distance for it instead of a division by
            // zero.
            auto boundary = [&](float a) {
                const glm::vec2 d(std::sin(a), -std::cos(a));
                const float tx = std::fabs(d.x) > 1e-6f ? hw / std::fabs(d.x) : 1e30f;
                const float ty = std::fabs(d.y) > 1e-6f ? hh / std::fabs(d.y) : 1e30f;
                return c + d * std::min(tx, ty);
            };
            // The angle from straight up to the top-right corner. For 200 by 100 it is about 63.4
            // degrees, which puts the corners at 63.4, 116.6, 243.4 and 296.6.
            const float corner = std::atan2(hw, hh);
            const float breaks[4] = {corner, kPi - corner, kPi + corner, 2 * kPi - corner};
            const float total = amount * 2 * kPi;
            float a0 = 0;
            auto emit = [&](float from, float to) {
                // Negating the angles mirrors the sector left to right. The corner angles are
                // symmetric about the vertical, so the cuts still fall on corners.
                const float s = fill.invert ? -from : from, e = fill.invert ? -to : to;
                const glm::vec2 p0 = boundary(s), p1 = boundary(e);
                pushTriangle({c, uvAt(c), color}, {p0, uvAt(p0), color}, {p1, uvAt(p1), color});
            };
            // One triangle for each corner passed, then one for the rest. At amount 0.5 of a 200
            // by 100 rectangle these run 0 to 63.4, 63.4 to 116.6 and 116.6 to 180 degrees.
            for (float b : breaks) {
                if (b >= total) break;
                emit(a0, b);
                a0 = b;
            }
            emit(a0, total);
            break;
        }
    }
}

namespace {
// Width of text[begin, end) on one line, in pixels.
float lineWidth(const std::string& text, size_t begin, size_t end, int px, bool bold) {
    float width = 0;
    uint32_t prev = 0;
    for (size_t i = begin; i < end;) {
        const uint32_t cp = decodeUtf8(text, i);
        const Fonts::Glyph* g = Fonts::glyph(cp, px, bold);
        // A character without a glyph adds no width and leaves prev alone, so kerning joins its
        // neighbours. drawTextRun skips it the same way; the two must agree or aligned text would
        // sit off its place.
        if (!g) continue;
        if (prev) width += static_cast<float>(Fonts::kerning(prev, cp, px, bold));
        width += static_cast<float>(g->advance);
        prev = cp;
    }
    return width;
}
const std::string kEllipsis = "\xE2\x80\xA6";  // U+2026
// Sizes become whole pixels between 4 and 256: 12.5 gives 13, and 1 gives 4.
int pixelSize(float size) { return std::clamp(static_cast<int>(std::lround(size)), 4, 256); }
}  // namespace

glm::vec2 Canvas2D::measureText(const std::string& text, float size, bool bold) {
    if (text.empty() || !Fonts::available()) return glm::vec2(0.0f);
    const int px = pixelSize(size);
    float widest = 0;
    int lines = 0;
    // The comparison includes the end of the text so that a trailing newline opens one more, empty
    // line: "ab\n" measures as two lines.
    for (size_t start = 0; start <= text.size(); ++lines) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        widest = std::max(widest, lineWidth(text, start, end, px, bold));
        start = end + 1;
    }
    return glm::vec2(widest, static_cast<float>(Fonts::lineHeight(px, bold) * lines));
}

// Shrinks text to fit box, first by size down to minSize, then by cutting its end and adding an
// ellipsis. The text is measured as a single line. An empty text, a box of zero or less, or
// missing fonts return it unchanged.
Canvas2D::FitResult Canvas2D::fitText(const std::string& text, float size, float minSize, bool bold, float box,
                                      float margin, const std::string& suffix) {
    FitResult out;
    out.text = text;
    out.size = size;
    if (text.empty() || box <= 0.0f || !Fonts::available()) return out;
    const bool endsWithSuffix =
        !suffix.empty() && text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
    const size_t bodyEnd = endsWithSuffix ? text.size() - suffix.size() : text.size();
    const auto widthAt = [&](int px, size_t end, bool ellipsis) {
        float w = lineWidth(text, 0, end, px, bold);
        if (ellipsis) w += lineWidth(kEllipsis, 0, kEllipsis.size(), px, bold);
        // The suffix is measured apart from the body, and room is kept for it even when the text
        // does not end with it.
        if (!suffix.empty()) w += lineWidth(suffix, 0, suffix.size(), px, bold);
        return w + 2.0f * margin;
    };
    const int startPx = pixelSize(size);
    // The floor never exceeds the starting size, which the clamp below needs for a valid range.
    const int floorPx = std::min(startPx, pixelSize(std::max(minSize, 1.0f)));
    const float full = widthAt(startPx, bodyEnd, false);
    if (full <= box) return out;
    // The size in proportion, then down a pixel at a time while rounding leaves it too wide.
    int px = std::clamp(static_cast<int>(std::floor(static_cast<float>(startPx) * (box - 2.0f * margin) /
                                                    std::max(1.0f, full - 2.0f * margin))),
                        floorPx, startPx);
    while (px > floorPx && widthAt(px, bodyEnd, false) > box) --px;
    out.size = static_cast<float>(px);
    if (widthAt(px, bodyEnd, false) <= box) return out;
    // At the floor and still too wide: as many whole characters as fit before the ellipsis.
    std::vector<size_t> ends;  // the end of each code point of the body
    for (size_t i = 0; i < bodyEnd;) {
        decodeUtf8(text, i);
        ends.push_back(std::min(i, bodyEnd));
    }
    size_t keep = 0;
    // Tries the longest piece first, so the first that fits is the best. If none fits, keep stays
    // 0 and only the ellipsis, with the suffix if the text had it, is left, even where that is
    // wider than the box.
    for (size_t k = ends.size(); k-- > 0;)
        if (widthAt(px, ends[k], true) <= box) {
            keep = ends[k];
            break;
        }
    out.text = text.substr(0, keep) + kEllipsis + (endsWithSuffix ? suffix : std::string());
    out.cut = true;
    return out;
}

// Lays out the text once for each layer. PrepareOutline walks the same glyphs but queues nothing,
// Outline queues their outline images, Glyphs the letters themselves. The caller must have chosen
// the batch with useTexture. False means an outline image could not be had.
bool Canvas2D::drawTextRun(const glm::vec2& p, const std::string& text, const TextStyle& style, const glm::vec2& offset,
                           const glm::vec4& color, RunPart part, uint8_t alpha) {
    const int px = pixelSize(style.size);
    const float lineH = static_cast<float>(Fonts::lineHeight(px, style.bold)) * style.lineSpacing;
    int lineCount = 1;
    for (char ch : text) lineCount += ch == '\n';
    // The last line takes its plain height, without the spacing: three lines of height 20 at
    // spacing 1.5 make 2 * 30 + 20 = 80.
    const float blockH = lineH * static_cast<float>(lineCount - 1) + static_cast<float>(Fonts::lineHeight(px, style.bold));
    float y = p.y;
    if (style.valign == TextStyle::VAlign::Middle) y -= blockH * 0.5f;
    else if (style.valign == TextStyle::VAlign::Bottom) y -= blockH;
    size_t lineStart = 0;
    while (lineStart <= text.size()) {
        size_t lineEnd = text.find('\n', lineStart);
        if (lineEnd == std::string::npos) lineEnd = text.size();
        const float w = lineWidth(text, lineStart, lineEnd, px, style.bold);
        float x = p.x;
        if (style.align == TextStyle::Align::Center) x -= w * 0.5f;
        else if (style.align == TextStyle::Align::Right) x -= w;
        // Whole pixels keep the glyphs sharp.
        float pen = std::round(x + offset.x);
        const float top = std::round(y + offset.y);
        // An outline's copies lie where the text shifted by the outline's width in each
        // direction would be placed, each rounded to whole pixels as the text is.
        Fonts::OutlineShifts shifts;
        if (part != RunPart::Glyphs) {
            const float o = style.outline;
            // Measured from the rounded pen, so the left and right shifts can differ: x 10.4 with
            // outline 1.5 puts the pen at 10 and the copies at 9 and 12, shifts of -1 and 2.
            shifts = {static_cast<int>(std::round(x - o) - pen), static_cast<int>(std::round(x + o) - pen),
                      static_cast<int>(std::round(y - o) - top), static_cast<int>(std::round(y + o) - top)};
        }
        uint32_t prev = 0;
        for (size_t i = lineStart; i < lineEnd;) {
            const uint32_t cp = decodeUtf8(text, i);
            const Fonts::Glyph* g = Fonts::glyph(cp, px, style.bold);
            if (!g) continue;
            // Read now: making the outline's image may start the atlas over, which drops g.
            const float advance = static_cast<float>(g->advance);
            if (prev) pen += static_cast<float>(Fonts::kerning(prev, cp, px, style.bold));
            // A glyph of zero width queues no quad but still moves the pen.
            if (g->width > 0) {
                const Fonts::Glyph* q = g;
                if (part != RunPart::Glyphs) {
                    q = Fonts::outlineGlyph(cp, px, style.bold, shifts, alpha);
                    if (!q) return false;
                }
                if (part != RunPart::PrepareOutline) {
                    const float x0 = pen + static_cast<float>(q->xOffset), x1 = x0 + static_cast<float>(q->width);
                    const float y0 = top + static_cast<float>(q->yOffset), y1 = y0 + static_cast<float>(q->height);
                    pushQuad({x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, q->uv0, {q->uv1.x, q->uv0.y}, q->uv1,
                             {q->uv0.x, q->uv1.y}, color);
                }
            }
            pen += advance;
            prev = cp;
        }
        y += lineH;
        lineStart = lineEnd + 1;
    }
    return true;
}

// Queues the shadow first, then the outline, then the letters, so each covers the one before.
// Everything the atlas must hold is made before the first quad, because quads keep the texture
// coordinates they were queued with.
void Canvas2D::drawText(const glm::vec2& p, const std::string& text, const TextStyle& style) {
    beginCommand();
    if (text.empty() || style.color.a <= 0 || !Fonts::available()) return;
    useTexture(nullptr);
    // Glyphs may restart the atlas only before any of this text's quads are queued: warm them.
    const int px = pixelSize(style.size);
    for (size_t i = 0; i < text.size();) Fonts::glyph(decodeUtf8(text, i), px, style.bold);
    // An outline of text at full alpha: one image a glyph, its eight copies composited in the
    // atlas, instead of eight quads a glyph (the same blend, an eighth of the pixels' work).
    // Fading text keeps the copies: its alpha changes every frame.
    glm::vec4 outline = style.outlineColor;
    // Without the clamp, an alpha above 1 would overflow the 8-bit value below: 1.5 would come to
    // 383 and wrap to 127.
    outline.a = std::clamp(outline.a, 0.0f, 1.0f);
    const auto outlineAlpha = static_cast<uint8_t>(std::lround(outline.a * 255.0f));
    bool composite = style.outline > 0 && style.color.a >= 1.0f;
    if (composite) {
        // A changed generation means the atlas started over during the preparation, so letters and
        // outlines made before that are gone and both are made again.
        const int generation = Fonts::atlasGeneration();
        composite = drawTextRun(p, text, style, glm::vec2(0.0f), outline, RunPart::PrepareOutline, outlineAlpha);
        if (composite && Fonts::atlasGeneration() != generation) {  // started over: all again
            for (size_t i = 0; i < text.size();) Fonts::glyph(decodeUtf8(text, i), px, style.bold);
            composite = drawTextRun(p, text, style, glm::vec2(0.0f), outline, RunPart::PrepareOutline, outlineAlpha);
        }
    }
    if (style.shadowOffset != glm::vec2(0.0f)) {
        glm::vec4 c = style.shadowColor;
        c.a *= style.color.a;
        drawTextRun(p, text, style, style.shadowOffset, c);
    }
    if (composite) {
        // Drawn at alpha 1 because the outline's own alpha was already passed in for the making of
        // the image; using it here too would apply it twice.
        drawTextRun(p, text, style, glm::vec2(0.0f), glm::vec4(glm::vec3(outline), 1.0f), RunPart::Outline, outlineAlpha);
    } else if (style.outline > 0) {
        glm::vec4 c = style.outlineColor;
        c.a *= style.color.a;
        const float o = style.outline;
        const glm::vec2 offsets[8] = {{-o, 0}, {o, 0}, {0, -o}, {0, o}, {-o, -o}, {o, -o}, {-o, o}, {o, o}};
        for (const glm::vec2& off : offsets) drawTextRun(p, text, style, off, c);
    }
    drawTextRun(p, text, style, glm::vec2(0.0f), style.color);
}

// Clips nest: the new one is cut down to the one around it, so 80 to 150 inside 0 to 100 leaves 80
// to 100. Rectangles that do not meet give an empty clip, which is still pushed so that each
// popClip finds its match.
void Canvas2D::pushClip(const Rect2D& r) {
    Rect2D c = r;
    if (!s_clips.empty()) {
        const Rect2D& o = s_clips.back();
        const float x0 = std::max(o.x, r.x), y0 = std::max(o.y, r.y);
        const float x1 = std::min(o.x + o.w, r.x + r.w), y1 = std::min(o.y + o.h, r.y + r.h);
        c = Rect2D{x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
    }
    s_clips.push_back(c);
}

void Canvas2D::popClip() {
    if (s_clips.empty()) {
        Log::error("Canvas2D::popClip without a pushClip");
        return;
    }
    s_clips.pop_back();
}

float Canvas2D::referenceScale() {
    return std::min(static_cast<float>(Screen::width()) / REFERENCE_WIDTH,
                    static_cast<float>(Screen::uiHeight()) / REFERENCE_HEIGHT);
}

// Reference coordinates start at the centre of the screen with y up, pixels at the top left with y
// down. At scale 2 on 800 by 600, (10, 20) becomes (420, 260).
glm::vec2 Canvas2D::fromReference(const glm::vec2& ref) {
    const float s = referenceScale();
    return glm::vec2(static_cast<float>(Screen::width()) * 0.5f + ref.x * s,
                     static_cast<float>(Screen::uiHeight()) * 0.5f - ref.y * s);
}

// The exact reverse of fromReference; it needs a scale other than zero.
glm::vec2 Canvas2D::toReference(const glm::vec2& px) {
    const float s = referenceScale();
    return glm::vec2((px.x - static_cast<float>(Screen::width()) * 0.5f) / s,
                     (static_cast<float>(Screen::uiHeight()) * 0.5f - px.y) / s);
}

// Takes the centre and size in reference units and returns a pixel rectangle by its top-left
// corner, as the draw calls expect.
Rect2D Canvas2D::referenceRect(const glm::vec2& centre, const glm::vec2& size) {
    const float s = referenceScale();
    const glm::vec2 c = fromReference(centre);
    return Rect2D{c.x - size.x * s * 0.5f, c.y - size.y * s * 0.5f, size.x * s, size.y * s};
}

}  // namespace engine
