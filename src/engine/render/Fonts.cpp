#include "engine/render/Fonts.h"
#include "engine/core/Log.h"
#include <SDL2/SDL.h>
#include <SDL2/SDL_ttf.h>
#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace engine {

uint32_t decodeUtf8(const std::string& s, size_t& i) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = byte(i);
    if (c < 0x80) { ++i; return c; }
    int extra = 0;
    uint32_t cp = 0;
    if ((c & 0xE0) == 0xC0) { extra = 1; cp = c & 0x1F; }
    else if ((c & 0xF0) == 0xE0) { extra = 2; cp = c & 0x0F; }
    else if ((c & 0xF8) == 0xF0) { extra = 3; cp = c & 0x07; }
    else { ++i; return 0xFFFD; }
    if (i + extra >= s.size()) { i = s.size(); return 0xFFFD; }
    for (int k = 1; k <= extra; ++k) {
        const unsigned char cc = byte(i + k);
        if ((cc & 0xC0) != 0x80) { i += k; return 0xFFFD; }
        cp = (cp << 6) | (cc & 0x3F);
    }
    i += extra + 1;
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0xFFFD;
    return cp;
}

namespace {

// One open font per face (0 DejaVu, 1.. the fallbacks) and weight, set to the size last asked
// for: every size of a face shares its tables (an open font per size holds about 190 KB with its
// caches, and a race shows a dozen sizes). What text asks for every frame (kerning, line height,
// ascent) is kept per size, so drawing does not switch sizes; only making a new glyph may.
struct OpenFont {
    TTF_Font* font = nullptr;
    int size = 0;
};
struct State {
    bool tried = false, ok = false;
    std::map<std::pair<int, bool>, OpenFont> fonts;                 // by face and bold
    std::unordered_map<uint64_t, int> kerning;                       // by the pair, size and bold (DejaVu)
    std::unordered_map<uint32_t, std::pair<int, int>> lineMetrics;  // by size and bold: height, ascent
    std::vector<bool> fallbackMissing;                               // a fallback file that could not be read
    std::unordered_map<uint64_t, Fonts::Glyph> glyphs;
    std::map<std::pair<uint64_t, uint32_t>, Fonts::Glyph> outlines;  // by the glyph's key, and the shifts and alpha
    std::unordered_map<uint64_t, bool> missing;
    int generation = 0;
    TexturePtr atlas;
    int shelfX = 0, shelfY = 0, shelfH = 0;
    int dirtyFirst = 0, dirtyLast = 0;
};
State& st() {
    static State s;
    return s;
}

constexpr size_t kKerningPairsKept = 1 << 16;  // pairs remembered before starting over
constexpr int kPad = 1;         // empty texels around each glyph, against bleeding
constexpr int kWhiteSize = 4;   // white square at the atlas's top-left

void markDirty(int y0, int y1) {
    State& s = st();
    if (s.dirtyFirst == s.dirtyLast) {
        s.dirtyFirst = y0;
        s.dirtyLast = y1;
    } else {
        s.dirtyFirst = std::min(s.dirtyFirst, y0);
        s.dirtyLast = std::max(s.dirtyLast, y1);
    }
}

// The pages of a vector's room past its elements go back to the system until they are written:
// the room may come from memory the heap had in use before, and stay resident for nothing.
void giveBackRoomPastRows(std::vector<uint8_t>& v) {
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
    const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t from = (reinterpret_cast<uintptr_t>(v.data() + v.size()) + page - 1) / page * page;
    const uintptr_t to = reinterpret_cast<uintptr_t>(v.data() + v.capacity()) / page * page;
    if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
#else
    (void)v;
#endif
}

void resetAtlas() {
    State& s = st();
    const int n = Fonts::ATLAS_SIZE;
    if (!s.atlas) {
        s.atlas = std::make_shared<Texture>();
        s.atlas->width = s.atlas->height = n;
        s.atlas->format = Texture::Format::Alpha8;
        s.atlas->smooth = true;
    }
    // Room for every row, written (and so resident) only as far down as glyphs are placed: a
    // race fills about half of the atlas.
    const size_t full = static_cast<size_t>(n) * n;
    if (s.atlas->pixels.capacity() < full) {
        std::vector<uint8_t> room;
        room.reserve(full);
        s.atlas->pixels.swap(room);
    }
    s.atlas->rowsPastPixelsClear = true;
    s.atlas->pixels.assign(static_cast<size_t>(n) * kWhiteSize, 0);
    giveBackRoomPastRows(s.atlas->pixels);
    for (int y = 0; y < kWhiteSize; ++y) std::fill_n(&s.atlas->pixels[static_cast<size_t>(y) * n], kWhiteSize, 255);
    s.atlas->gpuDirty = true;
    s.glyphs.clear();
    s.outlines.clear();
    ++s.generation;
    s.shelfX = kWhiteSize + kPad;
    s.shelfY = 0;
    s.shelfH = kWhiteSize;
    markDirty(0, n);
}

// A free w x h place in the atlas (top-left at x0, y0), kPad empty texels round it; a full
// atlas starts over first. False when the size can never fit.
bool allocate(int w, int h, int& x0, int& y0) {
    State& s = st();
    const int n = Fonts::ATLAS_SIZE;
    if (w + 2 * kPad > n || h + 2 * kPad > n) return false;
    if (s.shelfX + w + kPad > n) {  // next shelf
        s.shelfY += s.shelfH + kPad;
        s.shelfX = 0;
        s.shelfH = 0;
    }
    if (s.shelfY + h + kPad > n) {
        Log::info("the glyph atlas is full: starting it over");
        resetAtlas();
        s.shelfY = kWhiteSize + kPad;
        s.shelfX = 0;
        s.shelfH = 0;
    }
    x0 = s.shelfX;
    y0 = s.shelfY;
    s.shelfX += w + kPad;
    s.shelfH = std::max(s.shelfH, h);
    const size_t rows = static_cast<size_t>(y0 + h) * static_cast<size_t>(n);
    if (s.atlas->pixels.size() < rows) s.atlas->pixels.resize(rows, 0);  // within the room reserved
    markDirty(y0, y0 + h);
    s.atlas->gpuDirty = true;
    return true;
}

// Face 0 is DejaVu, face k > 0 the fallback k − 1. Null when that face cannot be opened.
TTF_Font* font(int face, int size, bool bold) {
    State& s = st();
    if (!Fonts::available()) return nullptr;
    size = std::clamp(size, 4, 256);
    const auto key = std::make_pair(face, bold);
    auto it = s.fonts.find(key);
    if (it != s.fonts.end()) {
        OpenFont& open = it->second;
        if (open.font && open.size != size) {
            if (TTF_SetFontSize(open.font, size) != 0) {
                Log::error(std::string("cannot set the font to size ") + std::to_string(size) + ": " + TTF_GetError());
                return nullptr;
            }
            open.size = size;
        }
        return open.font;
    }
    TTF_Font* f = nullptr;
    if (face == 0) {
        f = TTF_OpenFont((bold ? Fonts::BOLD_PATH : Fonts::REGULAR_PATH).c_str(), size);
        if (!f && bold) f = TTF_OpenFont(Fonts::REGULAR_PATH.c_str(), size);  // no bold face: regular will do
        if (!f) Log::error(std::string("cannot open the font at size ") + std::to_string(size) + ": " + TTF_GetError());
    } else {
        const size_t k = static_cast<size_t>(face - 1);
        if (k >= Fonts::FALLBACKS.size()) return nullptr;
        if (s.fallbackMissing.size() < Fonts::FALLBACKS.size()) s.fallbackMissing.resize(Fonts::FALLBACKS.size(), false);
        if (s.fallbackMissing[k]) return nullptr;
        const Fonts::Fallback& fb = Fonts::FALLBACKS[k];
        if (bold && !fb.bold.empty()) f = TTF_OpenFont(fb.bold.c_str(), size);
        if (!f) f = TTF_OpenFont(fb.regular.c_str(), size);
        if (!f) {
            s.fallbackMissing[k] = true;
            Log::info("the fallback font " + fb.regular + " is missing: the scripts it covers are not drawn");
            return nullptr;
        }
    }
    s.fonts[key] = OpenFont{f, size};
    return f;
}

TTF_Font* font(int size, bool bold) { return font(0, size, bold); }

int faceCount() { return 1 + static_cast<int>(Fonts::FALLBACKS.size()); }

uint64_t glyphKey(uint32_t cp, int size, bool bold) {
    return (static_cast<uint64_t>(cp) << 20) | (static_cast<uint64_t>(size & 0x3FF) << 1) | (bold ? 1u : 0u);
}

}  // namespace

bool Fonts::available() {
    State& s = st();
    if (s.tried) return s.ok;
    s.tried = true;
    if (!TTF_WasInit() && TTF_Init() != 0) {
        Log::info(std::string("text is not drawn: SDL2_ttf could not start: ") + TTF_GetError());
        return false;
    }
    SDL_RWops* probe = SDL_RWFromFile(REGULAR_PATH.c_str(), "rb");
    if (!probe) {
        Log::info("text is not drawn: the font " + REGULAR_PATH + " is missing (install fonts-dejavu-core)");
        return false;
    }
    SDL_RWclose(probe);
    s.ok = true;
    resetAtlas();
    return true;
}

const Fonts::Glyph* Fonts::glyph(uint32_t cp, int size, bool bold) {
    State& s = st();
    size = std::clamp(size, 4, 256);
    const uint64_t key = glyphKey(cp, size, bold);
    auto it = s.glyphs.find(key);
    if (it != s.glyphs.end()) return &it->second;
    if (s.missing.count(key)) return nullptr;
    TTF_Font* primary = font(0, size, bold);
    if (!primary) return nullptr;
    // The first face of the chain that has the code point; none: the replacement mark.
    TTF_Font* f = nullptr;
    for (int face = 0; face < faceCount() && !f; ++face) {
        TTF_Font* candidate = font(face, size, bold);
        if (candidate && TTF_GlyphIsProvided32(candidate, cp)) f = candidate;
    }
    uint32_t drawn = cp;
    if (!f && cp != 0xFFFD && cp >= 0x20) {
        const Glyph* mark = glyph(0xFFFD, size, bold);
        if (!mark) {
            s.missing[key] = true;
            return nullptr;
        }
        return &(s.glyphs[key] = *mark);
    }
    int minx = 0, maxx = 0, miny = 0, maxy = 0, adv = 0;
    if (!f || TTF_GlyphMetrics32(f, drawn, &minx, &maxx, &miny, &maxy, &adv) != 0) {
        s.missing[key] = true;
        return nullptr;
    }
    Glyph g;
    g.advance = adv;
    g.xOffset = std::min(0, minx);
    // A fallback face sits on DejaVu's baseline: its bitmap starts where its ascent puts it.
    if (f != primary) g.yOffset = TTF_FontAscent(primary) - TTF_FontAscent(f);
    SDL_Surface* surf = nullptr;
    if (cp != ' ' && maxx > minx) surf = TTF_RenderGlyph32_Blended(f, drawn, SDL_Color{255, 255, 255, 255});
    if (surf) {
        SDL_Surface* rgba = SDL_ConvertSurfaceFormat(surf, SDL_PIXELFORMAT_ABGR8888, 0);  // bytes R, G, B, A
        SDL_FreeSurface(surf);
        if (!rgba) return nullptr;
        // Only the texels the glyph covers go into the atlas: the bitmap is a whole line high and
        // its empty rows and columns would cost a blend per pixel for nothing.
        SDL_LockSurface(rgba);
        const auto coverage = [&](int x, int y) {
            return static_cast<const uint8_t*>(rgba->pixels)[static_cast<size_t>(y) * rgba->pitch + static_cast<size_t>(x) * 4 + 3];
        };
        int left = rgba->w, right = 0, topRow = rgba->h, bottom = 0;
        for (int y = 0; y < rgba->h; ++y)
            for (int x = 0; x < rgba->w; ++x)
                if (coverage(x, y)) {
                    left = std::min(left, x);
                    right = std::max(right, x + 1);
                    topRow = std::min(topRow, y);
                    bottom = std::max(bottom, y + 1);
                }
        if (left >= right) {  // nothing to draw: advances the pen only
            SDL_UnlockSurface(rgba);
            SDL_FreeSurface(rgba);
            return &(s.glyphs[key] = g);
        }
        const int w = right - left, h = bottom - topRow, n = ATLAS_SIZE;
        int x0 = 0, y0 = 0;
        if (!allocate(w, h, x0, y0)) {
            SDL_UnlockSurface(rgba);
            SDL_FreeSurface(rgba);
            s.missing[key] = true;
            return nullptr;
        }
        for (int y = 0; y < h; ++y) {
            uint8_t* dst = &s.atlas->pixels[static_cast<size_t>(y0 + y) * n + x0];
            for (int x = 0; x < w; ++x) dst[x] = coverage(left + x, topRow + y);  // the colour is the vertex's
        }
        SDL_UnlockSurface(rgba);
        SDL_FreeSurface(rgba);
        g.xOffset += left;
        g.yOffset += topRow;
        g.width = w;
        g.height = h;
        g.uv0 = glm::vec2(static_cast<float>(x0) / n, static_cast<float>(y0) / n);
        g.uv1 = glm::vec2(static_cast<float>(x0 + w) / n, static_cast<float>(y0 + h) / n);
    }
    return &(s.glyphs[key] = g);
}

const Fonts::Glyph* Fonts::outlineGlyph(uint32_t cp, int size, bool bold, const OutlineShifts& sh, uint8_t alpha) {
    State& s = st();
    size = std::clamp(size, 4, 256);
    const int m = MAX_OUTLINE_SHIFT;
    if (sh.left > 0 || sh.up > 0 || sh.right < 0 || sh.down < 0 || -sh.left > m || -sh.up > m || sh.right > m || sh.down > m)
        return nullptr;
    const auto key = std::make_pair(glyphKey(cp, size, bold),
                                    static_cast<uint32_t>((-sh.left) | (sh.right << 4) | ((-sh.up) << 8) | (sh.down << 12) | (alpha << 16)));
    auto it = s.outlines.find(key);
    if (it != s.outlines.end()) return &it->second;
    const Glyph* base = glyph(cp, size, bold);
    if (!base) return nullptr;
    Glyph g = *base;
    if (g.width <= 0) return &(s.outlines[key] = g);  // nothing to outline: advances the pen only
    // The glyph's coverage, read before a restart of the atlas could wipe it.
    const int n = ATLAS_SIZE, gw = g.width, gh = g.height;
    const int gx = static_cast<int>(std::lround(g.uv0.x * n)), gy = static_cast<int>(std::lround(g.uv0.y * n));
    std::vector<uint8_t> cover(static_cast<size_t>(gw) * gh);
    for (int y = 0; y < gh; ++y)
        std::copy_n(&s.atlas->pixels[static_cast<size_t>(gy + y) * n + gx], gw, &cover[static_cast<size_t>(y) * gw]);
    const int w = gw + sh.right - sh.left, h = gh + sh.down - sh.up;
    int x0 = 0, y0 = 0;
    if (!allocate(w, h, x0, y0)) return nullptr;
    // What one copy lets through at a texel, 1 − alpha × coverage, in the rasterizer's steps:
    // the texel's byte and the colour's alpha byte as fractions of 255.
    const float a = static_cast<float>(alpha) / 255.0f;
    const int xs[3] = {sh.left, 0, sh.right}, ys[3] = {sh.up, 0, sh.down};
    for (int y = 0; y < h; ++y) {
        uint8_t* dst = &s.atlas->pixels[static_cast<size_t>(y0 + y) * n + x0];
        for (int x = 0; x < w; ++x) {
            float through = 1.0f;
            for (int j = 0; j < 3; ++j)
                for (int i = 0; i < 3; ++i) {
                    if (i == 1 && j == 1) continue;  // the text itself, not a copy
                    // The texel of the copy shifted by (xs[i], ys[j]) under this one.
                    const int cx = x + sh.left - xs[i], cy = y + sh.up - ys[j];
                    if (cx < 0 || cy < 0 || cx >= gw || cy >= gh) continue;
                    through *= 1.0f - a * (static_cast<float>(cover[static_cast<size_t>(cy) * gw + cx]) / 255.0f);
                }
            dst[x] = static_cast<uint8_t>(std::lround((1.0f - through) * 255.0f));
        }
    }
    g.xOffset += sh.left;
    g.yOffset += sh.up;
    g.width = w;
    g.height = h;
    g.uv0 = glm::vec2(static_cast<float>(x0) / n, static_cast<float>(y0) / n);
    g.uv1 = glm::vec2(static_cast<float>(x0 + w) / n, static_cast<float>(y0 + h) / n);
    return &(s.outlines[key] = g);
}

int Fonts::atlasGeneration() { return st().generation; }

bool Fonts::covers(uint32_t cp) {
    constexpr int probeSize = 16;
    for (int face = 0; face < faceCount(); ++face) {
        TTF_Font* f = font(face, probeSize, false);
        if (f && TTF_GlyphIsProvided32(f, cp)) return true;
    }
    return false;
}

int Fonts::kerning(uint32_t a, uint32_t b, int size, bool bold) {
    State& s = st();
    size = std::clamp(size, 4, 256);
    const uint64_t key = (static_cast<uint64_t>(a & 0x1FFFFF) << 31) | (static_cast<uint64_t>(b & 0x1FFFFF) << 10) |
                         (static_cast<uint64_t>(size) << 1) | (bold ? 1u : 0u);
    if (auto it = s.kerning.find(key); it != s.kerning.end()) return it->second;
    TTF_Font* f = font(size, bold);
    if (!f) return 0;
    const int k = TTF_GetFontKerningSizeGlyphs32(f, a, b);
    if (s.kerning.size() >= kKerningPairsKept) s.kerning.clear();
    s.kerning.emplace(key, k);
    return k;
}

namespace {
// Line height and ascent of DejaVu at a size; zeros when the font is missing.
std::pair<int, int> lineMetrics(int size, bool bold) {
    State& s = st();
    size = std::clamp(size, 4, 256);
    const uint32_t key = (static_cast<uint32_t>(size) << 1) | (bold ? 1u : 0u);
    if (auto it = s.lineMetrics.find(key); it != s.lineMetrics.end()) return it->second;
    TTF_Font* f = font(size, bold);
    if (!f) return {0, 0};
    return s.lineMetrics[key] = {TTF_FontHeight(f), TTF_FontAscent(f)};
}
}  // namespace

int Fonts::lineHeight(int size, bool bold) { return lineMetrics(size, bold).first; }

int Fonts::ascent(int size, bool bold) { return lineMetrics(size, bold).second; }

const TexturePtr& Fonts::atlas() {
    available();
    State& s = st();
    if (!s.atlas) {  // no font: a white atlas still serves the solid shapes
        s.atlas = std::make_shared<Texture>();
        s.atlas->width = s.atlas->height = 4;
        s.atlas->format = Texture::Format::Alpha8;
        s.atlas->pixels.assign(4 * 4, 255);
        s.dirtyFirst = 0;
        s.dirtyLast = 4;
    }
    return s.atlas;
}

bool Fonts::dirtyRows(int& first, int& last) {
    State& s = st();
    first = s.dirtyFirst;
    last = s.dirtyLast;
    return first < last;
}

void Fonts::clearDirty() { st().dirtyFirst = st().dirtyLast = 0; }

void Fonts::shutdown() {
    State& s = st();
    for (auto& [k, open] : s.fonts)
        if (open.font) TTF_CloseFont(open.font);
    s.fonts.clear();
    s.kerning.clear();
    s.lineMetrics.clear();
    s.glyphs.clear();
    s.outlines.clear();
    s.missing.clear();
    s.fallbackMissing.clear();
    if (s.ok) resetAtlas();
}

}  // namespace engine
