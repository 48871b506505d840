#pragma once
// Small builders for the race dialogs and the menu placeholder: boxes, texts and buttons in UI
// units (720 x 1280, origin at the centre, y up).
#include "engine/scene/Node.h"
#include "engine/ui/Widgets.h"
#include <functional>
#include <glm/glm.hpp>
#include <string>

namespace content::flow {

namespace colors {
inline constexpr glm::vec4 PANEL{0.07f, 0.09f, 0.17f, 0.94f};
inline constexpr glm::vec4 PANEL_EDGE{0.98f, 0.62f, 0.12f, 1.0f};
inline constexpr glm::vec4 INSET{0.14f, 0.17f, 0.29f, 1.0f};
inline constexpr glm::vec4 SHADE{0.0f, 0.0f, 0.0f, 0.55f};
inline constexpr glm::vec4 TEXT{1.0f, 1.0f, 1.0f, 1.0f};
inline constexpr glm::vec4 DIM_TEXT{0.72f, 0.78f, 0.9f, 1.0f};
inline constexpr glm::vec4 ACCENT{1.0f, 0.78f, 0.18f, 1.0f};
inline constexpr glm::vec4 GREEN{0.18f, 0.72f, 0.33f, 1.0f};
inline constexpr glm::vec4 BLUE{0.2f, 0.48f, 0.93f, 1.0f};
inline constexpr glm::vec4 RED{0.88f, 0.26f, 0.24f, 1.0f};
inline constexpr glm::vec4 ORANGE{0.98f, 0.55f, 0.1f, 1.0f};
inline constexpr glm::vec4 PURPLE{0.58f, 0.34f, 0.9f, 1.0f};
inline constexpr glm::vec4 GREY{0.42f, 0.46f, 0.56f, 1.0f};
}  // namespace colors

// A node at a local position.
engine::Node* group(engine::Node* parent, const std::string& name, glm::vec2 pos = glm::vec2(0.0f));
// A coloured box (rounded when radius > 0).
engine::UISprite* box(engine::Node* parent, const std::string& name, glm::vec2 pos, glm::vec2 size,
                      const glm::vec4& color, float radius = 0.0f, int depth = 0);
// A text, outlined so it reads over the road.
engine::UILabel* text(engine::Node* parent, const std::string& name, glm::vec2 pos, const std::string& value,
                      float fontSize, const glm::vec4& color = colors::TEXT, int depth = 2,
                      engine::UILabel::Alignment align = engine::UILabel::Alignment::Center);
// A hit box for the UI camera.
engine::UICollider* hitBox(engine::Node* node, glm::vec2 size);
// A rounded button named `name` with a caption; `onClick` runs on a click.
engine::UIButton* button(engine::Node* parent, const std::string& name, glm::vec2 pos, glm::vec2 size,
                         const glm::vec4& color, const std::string& caption, float fontSize,
                         std::function<void()> onClick);
// A panel with a coloured edge.
engine::Node* framedPanel(engine::Node* parent, const std::string& name, glm::vec2 pos, glm::vec2 size);

}  // namespace content::flow
