#pragma once
// Glyphs of DejaVu Sans (regular and bold) rendered by SDL2_ttf into one shared atlas of alpha
// texels (drawn white, tinted by the vertex colour), cached by size and code point. A code point
// DejaVu lacks (Chinese, Japanese, Korean, the Indic scripts, Thai, ...) is taken from the first
// font of the fallback chain that has it, set on DejaVu's baseline; one that no font has draws
// as the replacement mark, so a typed name never comes out blank. The atlas's
// top-left texels are opaque, so solid 2-D shapes draw with the same texture as text. Works
// without a GL context; the renderer uploads the atlas.
#include "engine/render/Texture.h"
#include <cstdint>
#include <glm/glm.hpp>
#include <string>
#include <vector>

namespace engine {

class Fonts {
public:
    struct Glyph {
        glm::vec2 uv0{0.0f}, uv1{0.0f};  // atlas rectangle (v down)
        int width = 0, height = 0;       // size in pixels of the part of the bitmap the glyph covers
        int xOffset = 0;                 // from the pen to that part's left edge
        int yOffset = 0;                 // from the line's top to that part's top
        int advance = 0;
    };
    static constexpr int ATLAS_SIZE = 1024;
    static inline const std::string REGULAR_PATH = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    static inline const std::string BOLD_PATH = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
    // Tried in order for code points DejaVu lacks; a missing file is skipped (one log line).
    struct Fallback {
        std::string regular, bold;  // bold: empty when the family has no bold face
    };
    static inline const std::vector<Fallback> FALLBACKS{
        {"/usr/share/fonts/truetype/wqy/wqy-microhei.ttc", ""},  // CJK: fonts-wqy-microhei
        {"/usr/share/fonts/truetype/freefont/FreeSans.ttf", "/usr/share/fonts/truetype/freefont/FreeSansBold.ttf"},
        {"/usr/share/fonts/truetype/freefont/FreeSerif.ttf", "/usr/share/fonts/truetype/freefont/FreeSerifBold.ttf"},
    };

    // False (after one log line) when SDL2_ttf or the font files are missing: text then draws
    // nothing and measures as zero.
    static bool available();
    // A cached glyph; null when the font is missing (or not even the replacement mark exists).
    static const Glyph* glyph(uint32_t codepoint, int size, bool bold);
    // A text's outline drawn as eight copies of each glyph, shifted by whole pixels (`left` and
    // `up` at most 0, `right` and `down` at least 0; the copies at the eight combinations of
    // left/0/right and up/0/down other than 0, 0) in one colour at `alpha`, composited into one
    // image: each texel is 1 − the product of what each copy lets through, (1 − alpha × its
    // coverage). One quad of it at full alpha blends as the eight copies blend one over the
    // other. Offsets are from the unshifted glyph's pen and line top. Null where the glyph is
    // (see glyph()) or when a shift is more than MAX_OUTLINE_SHIFT.
    struct OutlineShifts {
        int left = 0, right = 0, up = 0, down = 0;
    };
    static constexpr int MAX_OUTLINE_SHIFT = 15;
    static const Glyph* outlineGlyph(uint32_t codepoint, int size, bool bold, const OutlineShifts& shifts, uint8_t alpha);
    // Counts the atlas's restarts (a full atlas starts over: every glyph's place is forgotten).
    static int atlasGeneration();
    // Whether some font of the chain has a glyph of its own for the code point.
    static bool covers(uint32_t codepoint);
    static int kerning(uint32_t a, uint32_t b, int size, bool bold);
    static int lineHeight(int size, bool bold);
    static int ascent(int size, bool bold);
    static const TexturePtr& atlas();
    // Rows of the atlas changed since the renderer last uploaded it: [first, last) rows; the
    // renderer clears the mark.
    static bool dirtyRows(int& first, int& last);
    static void clearDirty();
    static void shutdown();  // closes the fonts and forgets the glyphs
};

// Decodes one UTF-8 code point at text[i] and advances i; bad bytes read as U+FFFD.
uint32_t decodeUtf8(const std::string& text, size_t& i);

}  // namespace engine
