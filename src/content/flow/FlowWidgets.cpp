/*
 * Builds UI nodes in layers: group makes a positioned node, box and text put a sprite or a label
 * on such a node, and button and framedPanel are put together from those. Each builder hands back
 * what it made, so a caller can set more on it or hang children under it.
 */
#include "content/flow/FlowWidgets.h"

namespace content::flow {

using engine::Node;

Node* group(Node* parent, const std::string& name, glm::vec2 pos) {
    Node* n = Node::create(name, parent);
    n->setLocalPosition(glm::vec3(pos, 0.0f));
    return n;
}

engine::UISprite* box(Node* parent, const std::string& name, glm::vec2 pos, glm::vec2 size, const glm::vec4& color,
                      float radius, int depth) {
    Node* n = group(parent, name, pos);
    auto* s = n->addComponent<engine::UISprite>();
    s->setSize(size.x, size.y);
    s->color = color;
    s->cornerRadius = radius;
    s->depth = depth;
    return s;
}

engine::UILabel* text(Node* parent, const std::string& name, glm::vec2 pos, const std::string& value, float fontSize,
                      const glm::vec4& color, int depth, engine::UILabel::Alignment align) {
    Node* n = group(parent, name, pos);
    auto* l = n->addComponent<engine::UILabel>();
    l->setText(value);
    l->fontSize = fontSize;
    l->color = color;
    l->depth = depth;
    l->alignment = align;
    l->effect = engine::UILabel::Effect::Outline;
    // Large type gets the thicker outline: size 104 gets 3, size 46 gets 2.
    l->effectDistance = fontSize >= 60.0f ? 3.0f : 2.0f;
    // With a side alignment, pos marks that edge of the text instead of its centre.
    if (align == engine::UILabel::Alignment::Left) l->pivot = engine::UIWidget::Pivot::Left;
    if (align == engine::UILabel::Alignment::Right) l->pivot = engine::UIWidget::Pivot::Right;
    return l;
}

engine::UICollider* hitBox(Node* node, glm::vec2 size) {
    auto* c = node->addComponent<engine::UICollider>();
    c->setSize(glm::vec3(size, 1.0f));
    return c;
}

engine::UIButton* button(Node* parent, const std::string& name, glm::vec2 pos, glm::vec2 size, const glm::vec4& color,
                         const std::string& caption, float fontSize, std::function<void()> onClick) {
    // The radius follows the height, so a button 120 high gets corners of 36.
    engine::UISprite* face = box(parent, name, pos, size, color, size.y * 0.3f, 1);
    Node* n = face->node();
    hitBox(n, size);
    auto* b = n->addComponent<engine::UIButton>();
    // An empty function is left out, because calling an empty std::function throws.
    if (onClick) b->onClick.push_back(std::move(onClick));
    text(n, "Label", glm::vec2(0.0f), caption, fontSize, colors::TEXT, 3);
    return b;
}

Node* framedPanel(Node* parent, const std::string& name, glm::vec2 pos, glm::vec2 size) {
    // The edge is 12 larger in all, which leaves a 6-unit border; its radius 34 is the face's 28
    // plus that 6.
    engine::UISprite* edge = box(parent, name, pos, size + glm::vec2(12.0f), colors::PANEL_EDGE, 34.0f, 0);
    box(edge->node(), "Face", glm::vec2(0.0f), size, colors::PANEL, 28.0f, 0);
    return edge->node();
}

}  // namespace content::flow
