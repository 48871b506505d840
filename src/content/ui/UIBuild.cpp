/*
 * Builds UI trees in two layers: free functions make or complete the root, camera and anchor
 * chain, and UINode wraps one node so that calls can be chained on it. A chained setter changes
 * the wrapped node at once and returns the same wrapper, while child() returns a new one. Order
 * matters: outline() and shadow() need the label to exist already, and button() without a size
 * reads the sprite.
 */
#include "content/ui/UIBuild.h"

namespace content::ui {

engine::Node* buildUIRoot(const std::string& name, const std::string& tag, int cameraDepth) {
    engine::Node* root = engine::Node::create(name);
    root->setTag(tag);
    root->addComponent<engine::UIRoot>();
    engine::Node* cam = engine::Node::create("Camera", root);
    cam->addComponent<engine::UICamera>()->depth = cameraDepth;
    engine::Node::create("Anchor", cam)->addComponent<engine::UIAnchor>();
    return root;
}

// Makes just what is missing: a "Camera" without an "Anchor" is reused and gets one. A camera made
// here keeps its default depth, unlike one from buildUIRoot().
engine::Node* anchorOf(engine::Node* uiRoot) {
    if (!uiRoot) return nullptr;
    if (engine::Node* a = uiRoot->find("Camera/Anchor")) return a;
    engine::Node* cam = uiRoot->find("Camera");
    if (!cam) {
        cam = engine::Node::create("Camera", uiRoot);
        cam->addComponent<engine::UICamera>();
    }
    engine::Node* a = engine::Node::create("Anchor", cam);
    a->addComponent<engine::UIAnchor>();
    return a;
}

UINode UINode::child(const std::string& name) const { return UINode(engine::Node::create(name, m_node)); }

const UINode& UINode::at(float x, float y) const {
    // z is read back and kept, so moving a node in the plane does not lose a z set earlier.
    const glm::vec3 p = m_node->localPosition();
    m_node->setLocalPosition(glm::vec3(x, y, p.z));
    return *this;
}

const UINode& UINode::scale(float s) const {
    m_node->setLocalScale(glm::vec3(s));
    return *this;
}

const UINode& UINode::anchor(engine::UIAnchor::Side side, glm::vec2 offset) const {
    auto* a = m_node->getComponent<engine::UIAnchor>();
    if (!a) a = m_node->addComponent<engine::UIAnchor>();
    a->side = side;
    a->offset = offset;
    // Runs after both fields are set, so it works from the new side and offset.
    a->apply();
    return *this;
}

const UINode& UINode::active(bool on) const {
    m_node->setActive(on);
    return *this;
}

const UINode& UINode::panel(int depth, float alpha) const {
    auto* p = m_node->getComponent<engine::UIPanel>();
    if (!p) p = m_node->addComponent<engine::UIPanel>();
    p->depth = depth;
    p->alpha = alpha;
    return *this;
}

const UINode& UINode::collider(float w, float h) const {
    auto* c = m_node->getComponent<engine::UICollider>();
    if (!c) c = m_node->addComponent<engine::UICollider>();
    c->setSize(glm::vec3(w, h, 0.0f));
    return *this;
}

// A second call adds another sprite, where panel(), collider() and anchor() reuse the component
// they find.
const UINode& UINode::box(float w, float h, const glm::vec4& color, float radius, int depth) const {
    auto* s = m_node->addComponent<engine::UISprite>();
    s->setSize(w, h);
    s->color = color;
    s->cornerRadius = radius;
    s->depth = depth;
    return *this;
}

const UINode& UINode::image(const engine::TexturePtr& img, int depth, const glm::vec4& tint) const {
    auto* s = m_node->addComponent<engine::UISprite>();
    s->image = img;
    // Takes the size from the image, so the image has to be set first.
    s->makePixelPerfect();
    s->color = tint;
    s->depth = depth;
    return *this;
}

const UINode& UINode::label(const std::string& text, float fontSize, const glm::vec4& color,
                            engine::UILabel::Alignment align, int depth) const {
    auto* l = m_node->addComponent<engine::UILabel>();
    l->setText(text);
    l->fontSize = fontSize;
    l->color = color;
    l->alignment = align;
    l->depth = depth;
    // An aligned label needs a box to align in; left and right labels grow from the node.
    if (align == engine::UILabel::Alignment::Left) l->pivot = engine::UIWidget::Pivot::Left;
    if (align == engine::UILabel::Alignment::Right) l->pivot = engine::UIWidget::Pivot::Right;
    l->setSize(0, fontSize);
    return *this;
}

const UINode& UINode::outline(const glm::vec4& color, float distance) const {
    // Outline and shadow share the same three effect fields, so the later call replaces the
    // earlier one.
    if (auto* l = labelWidget()) {
        l->effect = engine::UILabel::Effect::Outline;
        l->effectColor = color;
        l->effectDistance = distance;
    }
    return *this;
}

const UINode& UINode::shadow(const glm::vec4& color, float distance) const {
    if (auto* l = labelWidget()) {
        l->effect = engine::UILabel::Effect::Shadow;
        l->effectColor = color;
        l->effectDistance = distance;
    }
    return *this;
}

engine::UIButton* UINode::button(float w, float h) const {
    // One size of zero or less replaces both: button(100, 0) over a 96 x 96 sprite gives 96 x 96.
    // Without a sprite the values go to the collider unchanged.
    if (w <= 0 || h <= 0)
        if (auto* s = sprite()) {
            w = s->width();
            h = s->height();
        }
    collider(w, h);
    auto* b = m_node->getComponent<engine::UIButton>();
    return b ? b : m_node->addComponent<engine::UIButton>();
}

}  // namespace content::ui
