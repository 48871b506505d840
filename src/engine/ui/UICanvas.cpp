// The UI's drawing on the renderer's 2-D canvas.
#include "engine/render/Canvas2D.h"
#include "engine/ui/UIDraw.h"

namespace engine {

namespace {
// Zero stands for no painter yet, so the first installPainter has nothing to remove.
int g_painterId = 0;
std::vector<UIDrawCommand> g_frame;  // reused every frame
}  // namespace

void UIDraw::paint(const std::vector<UIDrawCommand>& cmds) {
    for (const UIDrawCommand& c : cmds) {
        const Rect2D r{c.pos.x, c.pos.y, c.size.x, c.size.y};
        // Pushed and popped within the same pass of the loop, so one command's clip never reaches
        // the next.
        if (c.clipped) Canvas2D::pushClip(Rect2D{c.clipPos.x, c.clipPos.y, c.clipSize.x, c.clipSize.y});
        switch (c.kind) {
            case UIDrawCommand::Kind::Box:
                // A radius of half a pixel or less is drawn as a plain rectangle; the rim below
                // still gets the radius as it is.
                if (c.radius > 0.5f) Canvas2D::drawRoundedRect(r, c.radius, c.color);
                else Canvas2D::drawRect(r, c.color);
                if (c.borderPx > 0.0f) Canvas2D::drawRoundedFrame(r, c.radius, c.borderPx, c.borderColor);
                break;
            case UIDrawCommand::Kind::Image:
                // The command holds two uv corners, the canvas call gets a corner and a size:
                // uv0.x 0.25 with uv1.x 1 becomes x 0.25, width 0.75.
                Canvas2D::drawImage(r, c.image, c.color, Fill(),
                                    Rect2D{c.uv0.x, c.uv0.y, c.uv1.x - c.uv0.x, c.uv1.y - c.uv0.y});
                break;
            case UIDrawCommand::Kind::Text: {
                TextStyle st;
                st.size = c.fontPx;
                st.color = c.color;
                st.bold = c.bold;
                st.valign = TextStyle::VAlign::Middle;
                // The anchor is halfway down the box, to go with VAlign::Middle; the switch then
                // moves it sideways. For a box at x 100, 60 wide, it is 100 for Left, 130 for
                // Center and 160 for Right. With no width all three share one x, and only st.align
                // tells them apart.
                glm::vec2 p(r.x, r.y + r.h * 0.5f);
                switch (c.align) {
                    case UILabel::Alignment::Left: st.align = TextStyle::Align::Left; break;
                    case UILabel::Alignment::Center:
                        st.align = TextStyle::Align::Center;
                        p.x += r.w * 0.5f;
                        break;
                    case UILabel::Alignment::Right:
                        st.align = TextStyle::Align::Right;
                        p.x += r.w;
                        break;
                }
                if (c.effect == UILabel::Effect::Outline) {
                    st.outline = c.effectPx;
                    st.outlineColor = c.effectColor;
                } else if (c.effect == UILabel::Effect::Shadow) {
                    st.shadowOffset = glm::vec2(c.effectPx, c.effectPx);
                    st.shadowColor = c.effectColor;
                }
                Canvas2D::drawText(p, c.text, st);
                break;
            }
        }
        if (c.clipped) Canvas2D::popClip();
    }
}

void UIDraw::installPainter() {
    // Again on every call: a canvas reset (between tests) forgets its painters.
    if (g_painterId) Canvas2D::removePainter(g_painterId);
    // The id is kept so that the next call can take this painter off first; otherwise the UI would
    // be queued twice a frame.
    g_painterId = Canvas2D::addPainter(
        [] {
            collect(g_frame);
            paint(g_frame);
        },
        100);  // after the game's own 2-D drawing
}

}  // namespace engine
