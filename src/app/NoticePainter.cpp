/*
 * Paints the current notices as a stack of framed strips from the top of the screen down.
 * installNoticePainter registers paintNotices with the canvas; when called, that asks
 * engine::Notices what is showing, breaks each text with wrap and draws the strip before its text.
 * No layout is kept between calls, so sizes and line breaks follow the present screen width and
 * scale.
 */
#include "app/NoticePainter.h"
#include "engine/core/Notices.h"
#include "engine/platform/Screen.h"
#include "engine/render/Canvas2D.h"
#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace app {
namespace {

constexpr int kPainterOrder = 2000;  // over the UI and over an ad
constexpr int kMaxLines = 5;

// Breaks the text into lines no wider than `width` at `size`, at spaces (and inside a word, a
// long path, where one word alone is too wide).
std::vector<std::string> wrap(const std::string& text, float size, float width) {
    std::vector<std::string> lines;
    std::string line;
    auto fits = [&](const std::string& s) { return engine::Canvas2D::measureText(s, size).x <= width; };
    std::istringstream words(text);
    // Words join the line while the joined text still measures within the width. Reading by stream
    // drops the original spacing, so a line feed inside a notice counts as a space.
    for (std::string word; words >> word;) {
        const std::string tried = line.empty() ? word : line + " " + word;
        if (fits(tried)) {
            line = tried;
            continue;
        }
        if (!line.empty()) lines.push_back(line);
        line.clear();
        while (!word.empty() && !fits(word)) {
            size_t n = word.size() - 1;
            while (n > 1 && !fits(word.substr(0, n))) --n;
            lines.push_back(word.substr(0, n));
            word = word.substr(n);
        }
        // The tail of a split word stays open, so the next word may still join it.
        line = word;
    }
    if (!line.empty()) lines.push_back(line);
    if (lines.size() > static_cast<size_t>(kMaxLines)) {
        lines.resize(kMaxLines);
        lines.back() += "…";
    }
    return lines;
}

void paintNotices() {
    const std::vector<std::string> notices = engine::Notices::showing();
    if (notices.empty()) return;
    const float w = static_cast<float>(engine::Screen::width());
    const float scale = std::max(0.1f, engine::Canvas2D::referenceScale());
    const float size = std::max(10.0f, 28.0f * scale);
    const float pad = 14.0f * scale;
    float y = pad;
    for (const std::string& n : notices) {
        // Four pads: one outside the strip and one inside it, on both sides. At scale 1 and width
        // 1280 the text gets 1224; two lines make a strip 2 * 35 + 28 = 98 high, and the next
        // begins at 14 + 98 + 7 = 119.
        const std::vector<std::string> lines = wrap(n, size, std::max(1.0f, w - 4 * pad));
        const float lineHeight = size * 1.25f;
        const float h = lineHeight * static_cast<float>(lines.size()) + 2 * pad;
        engine::Canvas2D::drawRoundedRect({pad, y, w - 2 * pad, h}, pad, glm::vec4(0.08f, 0.06f, 0.10f, 0.92f));
        engine::Canvas2D::drawRoundedFrame({pad, y, w - 2 * pad, h}, pad, std::max(1.0f, 3.0f * scale),
                                           glm::vec4(1.0f, 0.72f, 0.15f, 1.0f));
        engine::TextStyle style;
        style.size = size;
        style.color = glm::vec4(1.0f);
        for (size_t i = 0; i < lines.size(); ++i)
            engine::Canvas2D::drawText({2 * pad, y + pad + lineHeight * static_cast<float>(i)}, lines[i], style);
        y += h + pad * 0.5f;
    }
}

}  // namespace

void installNoticePainter() {
    static int id = 0;
    // The id outlives the call, so a repeated call adds no second painter; if the canvas no longer
    // has it, it is added anew.
    if (id && engine::Canvas2D::hasPainter(id)) return;
    id = engine::Canvas2D::addPainter(paintNotices, kPainterOrder);
}

}  // namespace app
