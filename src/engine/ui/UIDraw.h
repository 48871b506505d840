#pragma once
// What the UI looks like this frame, as a flat list of drawing commands in window pixels
// (origin top-left, y down), back to front: the trees in increasing camera depth, within a tree
// by panel depth, widget depth and tree order. The renderer's 2-D pass draws the list after the
// 3-D scene; tests read it to check where things are.
#include "engine/render/Texture.h"
#include "engine/ui/Widgets.h"
#include <glm/glm.hpp>
#include <string>
#include <vector>

namespace engine {

struct UIDrawCommand {
    enum class Kind { Box, Image, Text };
    Kind kind = Kind::Box;
    const Node* node = nullptr;  // the widget's node
    glm::vec2 pos{0.0f};         // top-left corner, pixels
    glm::vec2 size{0.0f};        // pixels
    glm::vec4 color{1.0f};       // alpha already multiplied by the panels'
    float radius = 0.0f;         // Box: corner radius in pixels
    float borderPx = 0.0f;       // Box: width of its rim in pixels (0: none)
    glm::vec4 borderColor{0.0f};
    TexturePtr image;
    glm::vec2 uv0{0.0f}, uv1{1.0f};  // Image: the part of the image drawn (a filled sprite shows part)
    // Text.
    std::string text;
    float fontPx = 0.0f;
    bool bold = false;
    UILabel::Alignment align = UILabel::Alignment::Center;
    UILabel::Effect effect = UILabel::Effect::None;
    glm::vec4 effectColor{0.0f};
    float effectPx = 0.0f;
    // Cut to a rectangle of pixels (a UIClip above the widget).
    bool clipped = false;
    glm::vec2 clipPos{0.0f}, clipSize{0.0f};
};

class UIDraw {
public:
    // Fills `out` (cleared first) with every visible widget of the loaded scenes.
    static void collect(std::vector<UIDrawCommand>& out);
    // The widgets of one UI tree, back to front, appended to `out`.
    static void collectTree(const Node* root, std::vector<UIDrawCommand>& out);

    // Queues the list on the renderer's 2-D canvas.
    static void paint(const std::vector<UIDrawCommand>& cmds);
    // Makes the canvas draw the UI every drawn frame (done when a UI root wakes; idempotent).
    static void installPainter();
};

}  // namespace engine
