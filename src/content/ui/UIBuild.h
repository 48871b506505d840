#pragma once
// Small fluent helpers for laying out UI trees in content code:
//
//   engine::Node* root = content::ui::buildUIRoot("GameUIRoot", "GameUIRoot", 0);
//   content::ui::UINode(content::ui::anchorOf(root)).child("Score")
//       .anchor(engine::UIAnchor::Side::TopLeft, {150, -60})
//       .label("0", 44).outline();
//
// Positions and sizes are UI units (720 x 1280 reference, origin at the centre, y up).
#include "engine/scene/Node.h"
#include "engine/ui/UI.h"
#include <glm/glm.hpp>
#include <string>

namespace content::ui {

// A UI tree: `name` (tagged `tag`, with UIRoot) / "Camera" (UICamera of `cameraDepth`) /
// "Anchor" (centred). The root sits at the world origin with unit scale, so world positions of
// its nodes are UI units. Returns the root.
engine::Node* buildUIRoot(const std::string& name, const std::string& tag, int cameraDepth = 0);
// The root's "Camera/Anchor", made when missing.
engine::Node* anchorOf(engine::Node* uiRoot);

// Colours that read over a bright day, a dusk sky and a night road alike.
namespace colors {
inline const glm::vec4 TEXT{1.0f, 1.0f, 1.0f, 1.0f};
inline const glm::vec4 GOLD{1.0f, 0.84f, 0.2f, 1.0f};
inline const glm::vec4 ACCENT{0.35f, 0.85f, 1.0f, 1.0f};
inline const glm::vec4 PANEL{0.05f, 0.07f, 0.12f, 0.55f};
// The rim of a race HUD panel: a pale blue edge that keeps the panel's shape on a night road.
inline const glm::vec4 PANEL_RIM{0.7f, 0.86f, 1.0f, 0.7f};
inline constexpr float PANEL_RIM_WIDTH = 3.0f;
inline const glm::vec4 OUTLINE{0.0f, 0.0f, 0.0f, 0.9f};
}  // namespace colors

class UINode {
public:
    explicit UINode(engine::Node* n) : m_node(n) {}
    engine::Node* node() const { return m_node; }
    operator engine::Node*() const { return m_node; }

    // A new child node.
    UINode child(const std::string& name) const;
    const UINode& at(float x, float y) const;
    const UINode& scale(float s) const;
    const UINode& anchor(engine::UIAnchor::Side side, glm::vec2 offset = glm::vec2(0.0f)) const;
    const UINode& active(bool on) const;
    const UINode& panel(int depth, float alpha = 1.0f) const;
    const UINode& collider(float w, float h) const;

    // Widgets on this node (the last one made is returned by sprite()/label()).
    const UINode& box(float w, float h, const glm::vec4& color, float radius = 0.0f, int depth = 0) const;
    const UINode& image(const engine::TexturePtr& image, int depth = 0, const glm::vec4& tint = glm::vec4(1.0f)) const;
    const UINode& label(const std::string& text, float fontSize, const glm::vec4& color = colors::TEXT,
                        engine::UILabel::Alignment align = engine::UILabel::Alignment::Center, int depth = 10) const;
    const UINode& outline(const glm::vec4& color = colors::OUTLINE, float distance = 2.5f) const;
    const UINode& shadow(const glm::vec4& color = colors::OUTLINE, float distance = 3.0f) const;
    // A button over the node's sprite, its collider the sprite's size (or w x h when given).
    engine::UIButton* button(float w = 0, float h = 0) const;

    engine::UISprite* sprite() const { return m_node->getComponent<engine::UISprite>(); }
    engine::UILabel* labelWidget() const { return m_node->getComponent<engine::UILabel>(); }

private:
    engine::Node* m_node;
};

}  // namespace content::ui
