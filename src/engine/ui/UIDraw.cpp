/*
 * Turns the active sprites and labels under the UI roots into one flat list of drawing commands in
 * pixels. collect orders the roots by camera depth and hands each active one to collectTree, which
 * walks the nodes with the clip passed down, sorts the widgets found, and lets each emit its
 * commands before that widget's clip marks or drops them. Geometry is worked out in UI units and
 * goes through UIRoot::uiToScreen, while lengths such as font sizes and rims are multiplied by
 * UIRoot::scale. The working vectors are static and refilled on each call, so neither function may
 * be entered again while it runs.
 */
#include "engine/ui/UIDraw.h"
#include "engine/scene/Scene.h"
#include "engine/ui/UICamera.h"
#include "engine/ui/UIRoot.h"
#include <algorithm>

namespace engine {

namespace {

// The pixel rectangle the widgets of a subtree are cut to (none: `on` false).
struct Clip {
    bool on = false;
    glm::vec2 pos{0.0f}, size{0.0f};
};

// A widget with its sort keys and the clip in force at its node, kept together because sorting
// loses the place in the tree.
struct Entry {
    const UIWidget* widget;
    int panelDepth;
    size_t order;
    Clip clip;
};

// The overlap of two rectangles: x 0 to 100 cut with 60 to 150 gives 60 to 100. Rectangles that do
// not meet give a size of 0 with `on` still true, so applyClip drops everything instead of drawing
// it uncut.
Clip intersect(const Clip& outer, const glm::vec2& pos, const glm::vec2& size) {
    if (!outer.on) return Clip{true, pos, size};
    const glm::vec2 lo = glm::max(outer.pos, pos);
    const glm::vec2 hi = glm::min(outer.pos + outer.size, pos + size);
    return Clip{true, lo, glm::max(hi - lo, glm::vec2(0.0f))};
}

// The clip comes by value: a UIClip narrows it for its own node and those below, and siblings keep
// the parent's.
void gatherWidgets(const Node* n, std::vector<Entry>& out, size_t& order, Clip clip) {
    // Leaves out the whole subtree, not just this node's widgets.
    if (!n->activeInHierarchy() || n->pendingDestroy()) return;
    // A clip without a positive width and height is ignored, so it hides nothing. It is applied
    // before the widgets are read, so it also cuts those on its own node.
    if (const UIClip* c = n->getComponent<UIClip>(); c && c->enabled() && c->size.x > 0.0f && c->size.y > 0.0f) {
        glm::vec2 pos, size;
        c->pixelRect(pos, size);
        clip = intersect(clip, pos, size);
    }
    for (size_t i = 0; i < n->componentCount(); ++i) {
        const Component* c = n->componentAt(i);
        if (!c->enabled()) continue;
        if (const auto* w = dynamic_cast<const UIWidget*>(c)) {
            // The nearest panel at or above the node gives the depth; panel depths do not add up.
            // Without a panel it is 0.
            const UIPanel* p = UIPanel::of(n);
            out.push_back({w, p ? p->depth : 0, order++, clip});
        }
    }
    for (size_t i = 0; i < n->childCount(); ++i) gatherWidgets(n->child(i), out, order, clip);
}

// Marks the commands added since `first` as clipped; drops those wholly outside the clip.
void applyClip(const Clip& clip, std::vector<UIDrawCommand>& out, size_t first) {
    if (!clip.on) return;
    // Kept commands are packed down in place, and those before `first` are left alone. With
    // `first` 4, seven commands and number 5 outside, number 6 moves to slot 5 and the list
    // shrinks to six.
    size_t kept = first;
    for (size_t i = first; i < out.size(); ++i) {
        UIDrawCommand& c = out[i];
        glm::vec2 lo = c.pos, hi = c.pos + c.size;
        if (c.kind == UIDrawCommand::Kind::Text) {
            // A label's text may run out of its box sideways (a box of no width): only its
            // height tells that it is outside; the scissor cuts the rest.
            lo.x = -1e9f;
            hi.x = 1e9f;
        }
        // Touching edges count as outside: with a clip from x 100 to 200, a command starting at
        // 200 is dropped.
        const bool outside = hi.x <= clip.pos.x || lo.x >= clip.pos.x + clip.size.x || hi.y <= clip.pos.y ||
                             lo.y >= clip.pos.y + clip.size.y || clip.size.x <= 0.0f || clip.size.y <= 0.0f;
        if (outside) continue;
        c.clipped = true;
        c.clipPos = clip.pos;
        c.clipSize = clip.size;
        // The test avoids moving a command onto itself.
        if (kept != i) out[kept] = std::move(c);
        ++kept;
    }
    out.resize(kept);
}

// UI rectangle (y up) to a pixel rectangle (top-left, y down).
void toPixels(const UIRect& r, glm::vec2& pos, glm::vec2& size) {
    // The top-left pixel comes from min x and max y because the y axis turns over; with the
    // corners mixed up the size would come out negative.
    const glm::vec2 tl = UIRoot::uiToScreen(glm::vec2(r.min.x, r.max.y));
    const glm::vec2 br = UIRoot::uiToScreen(glm::vec2(r.max.x, r.min.y));
    pos = tl;
    size = br - tl;
}

void emitSprite(const UISprite* s, float alpha, std::vector<UIDrawCommand>& out) {
    UIRect r = s->uiRect();
    glm::vec2 uv0(0.0f), uv1(1.0f);  // image v runs down from the top row
    if (s->type == UISprite::Type::Filled) {
        const float f = s->fillAmount();
        // An empty bar adds no command at all.
        if (f <= 0.0f) return;
        if (s->fillDirection == UISprite::FillDirection::Horizontal) {
            const float w = r.size().x * f;
            if (!s->invert) {
                // The rectangle and the uv range are cut by the same share, so the image is
                // uncovered rather than squeezed. At 0.25 a sprite 200 wide keeps its left 50
                // units and u 0 to 0.25; inverted, its right 50 and u 0.75 to 1.
                r.max.x = r.min.x + w;
                uv1.x = f;
            } else {
                r.min.x = r.max.x - w;
                uv0.x = 1.0f - f;
            }
        } else {
            const float h = r.size().y * f;
            if (!s->invert) {  // from the bottom up
                r.max.y = r.min.y + h;
                // v runs down while UI y runs up, so the bottom quarter of the sprite takes v 0.75
                // to 1.
                uv0.y = 1.0f - f;
            } else {
                r.min.y = r.max.y - h;
                uv1.y = f;
            }
        }
    }
    if (s->type == UISprite::Type::Tiled && s->image && s->image->width > 0 && s->image->height > 0) {
        // One command per tile; the last one shows part of its image.
        const glm::vec2 sc = glm::abs(UIRoot::uiScale(s->node()));
        const float tileW = static_cast<float>(s->image->width) * sc.x;
        const float tileH = static_cast<float>(s->image->height) * sc.y;
        // Tiles run from the top-left corner. Across 250 units with tiles of 100 the widths are
        // 100, 100 and 50, the last with uv1.x 0.5. The 1e-3 margin keeps rounding from adding a
        // sliver of a tile at the far edge.
        for (float y = r.max.y; y > r.min.y + 1e-3f; y -= tileH)
            for (float x = r.min.x; x < r.max.x - 1e-3f; x += tileW) {
                const float w = std::min(tileW, r.max.x - x), h = std::min(tileH, y - r.min.y);
                UIDrawCommand t;
                t.kind = UIDrawCommand::Kind::Image;
                t.node = s->node();
                toPixels(UIRect{{x, y - h}, {x + w, y}}, t.pos, t.size);
                t.color = glm::vec4(glm::vec3(s->color), alpha);
                t.image = s->image;
                t.uv1 = glm::vec2(w / tileW, h / tileH);
                out.push_back(std::move(t));
            }
        return;
    }
    UIDrawCommand cmd;
    cmd.node = s->node();
    toPixels(r, cmd.pos, cmd.size);
    if (cmd.size.x <= 0.0f || cmd.size.y <= 0.0f) return;
    cmd.color = glm::vec4(glm::vec3(s->color), alpha);
    if (s->image) {
        cmd.kind = UIDrawCommand::Kind::Image;
        cmd.image = s->image;
        cmd.uv0 = uv0;
        cmd.uv1 = uv1;
    } else {
        cmd.kind = UIDrawCommand::Kind::Box;
        // Radius and rim follow the vertical scale only, so a sprite stretched sideways keeps even
        // corners.
        cmd.radius = s->cornerRadius * UIRoot::scale() * std::abs(UIRoot::uiScale(s->node()).y);
        cmd.borderPx = s->borderWidth * UIRoot::scale() * std::abs(UIRoot::uiScale(s->node()).y);
        cmd.borderColor = glm::vec4(glm::vec3(s->borderColor), s->borderColor.a * alpha);
    }
    out.push_back(std::move(cmd));
}

void emitLabel(const UILabel* l, float alpha, std::vector<UIDrawCommand>& out) {
    if (l->text().empty()) return;
    UIDrawCommand cmd;
    cmd.kind = UIDrawCommand::Kind::Text;
    cmd.node = l->node();
    const float sy = std::abs(UIRoot::uiScale(l->node()).y);
    // A label's box is its width (0: just the text) and at least one line high.
    UIRect r = l->uiRect();
    // A box lower than one line grows evenly about its centre, so the text stays where it was:
    // height 10 with a 24-unit line becomes 12 either side. applyClip relies on this height to
    // judge text.
    if (r.size().y < l->fontSize * sy) {
        const float c = r.center().y, h = l->fontSize * sy * 0.5f;
        r.min.y = c - h;
        r.max.y = c + h;
    }
    toPixels(r, cmd.pos, cmd.size);
    cmd.color = glm::vec4(glm::vec3(l->color), alpha);
    cmd.fontPx = l->fontSize * sy * UIRoot::scale();
    if (l->fits()) {
        const float margin = l->effect == UILabel::Effect::None ? 0.0f : l->effectDistance * sy * UIRoot::scale();
        // Box width, font sizes and margin are all passed in pixels, so they must be converted
        // alike. The fitted size then replaces the one set above.
        const UILabel::Fitted& f = l->fitted(cmd.size.x, cmd.fontPx, l->minFontSize * sy * UIRoot::scale(), margin);
        cmd.text = f.text;
        cmd.fontPx = f.fontPx;
    } else {
        cmd.text = l->text();
    }
    cmd.bold = l->bold;
    cmd.align = l->alignment;
    cmd.effect = l->effect;
    cmd.effectColor = glm::vec4(glm::vec3(l->effectColor), l->effectColor.a * alpha);
    cmd.effectPx = l->effectDistance * sy * UIRoot::scale();
    out.push_back(std::move(cmd));
}

}  // namespace

void UIDraw::collectTree(const Node* root, std::vector<UIDrawCommand>& out) {
    if (!root) return;
    static std::vector<Entry> entries;  // reused: no allocation in a steady frame
    entries.clear();
    size_t order = 0;
    gatherWidgets(root, entries, order, Clip{});
    // The tree order breaks every tie, so a plain sort gives one order.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        // Panel depth outranks widget depth: a widget of depth 100 in panel 0 is still drawn
        // before one of depth 0 in panel 1.
        if (a.panelDepth != b.panelDepth) return a.panelDepth < b.panelDepth;
        if (a.widget->depth != b.widget->depth) return a.widget->depth < b.widget->depth;
        return a.order < b.order;
    });
    for (const Entry& e : entries) {
        const float alpha = e.widget->finalAlpha();
        if (alpha <= 0.001f) continue;
        // A widget may add no command, one, or many when tiled; this index tells applyClip which
        // are its own.
        const size_t first = out.size();
        if (const auto* s = dynamic_cast<const UISprite*>(e.widget)) emitSprite(s, alpha, out);
        else if (const auto* l = dynamic_cast<const UILabel*>(e.widget)) emitLabel(l, alpha, out);
        applyClip(e.clip, out, first);
    }
}

void UIDraw::collect(std::vector<UIDrawCommand>& out) {
    out.clear();
    static std::vector<UIRoot*> roots;
    roots.clear();
    findObjectsOfType<UIRoot>(roots);
    // By camera depth; equal depths keep the scenes' order (insertion sort: a handful of trees).
    for (size_t i = 1; i < roots.size(); ++i)
        for (size_t j = i; j > 0; --j) {
            const UICamera* ca = roots[j - 1]->camera();
            const UICamera* cb = roots[j]->camera();
            // A root without a camera counts as depth 0. Stopping on equal depths is what keeps
            // the order: depths 1, 0, 0 for A, B, C end as B, C, A.
            if ((ca ? ca->depth : 0) <= (cb ? cb->depth : 0)) break;
            std::swap(roots[j - 1], roots[j]);
        }
    for (UIRoot* r : roots)
        if (r->isActiveAndEnabled()) collectTree(r->node(), out);
}

}  // namespace engine
