/*
 * Works out the boxes of UI widgets and runs the behaviour of the controls: buttons, text inputs,
 * sliders and clip animations. Boxes come from a node's position and scale in its root's units,
 * and a slider uses them to turn a pointer position into a value. Press, click and drag events
 * change a control's state, which is then written to the label, sprite or node that shows it. Text
 * focus is one static reference shared by all inputs, so at most one of them reads typed text. The
 * start methods fill in missing references and record starting sizes that later refreshes depend
 * on.
 */
#include "engine/ui/Widgets.h"
#include "engine/render/Canvas2D.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/ui/UICamera.h"
#include "engine/ui/UIRoot.h"
#include <algorithm>
#include <cmath>

namespace engine {

// ---- Boxes -----------------------------------------------------------------------------------

UIRect UICollider::uiRect() const {
    // The collider's centre offset and size are in node units, so both are scaled. With the node
    // at (100, 0), scale 2, centre (10, 0) and size (40, 20), the box runs from (80, -20) to (160,
    // 20). Taking the absolute scale keeps min below max on a mirrored node.
    const Node* n = node();
    const glm::vec2 pos = UIRoot::uiPosition(n);
    const glm::vec2 s = glm::abs(UIRoot::uiScale(n));
    const glm::vec2 c = pos + s * glm::vec2(center());
    const glm::vec2 half = s * glm::vec2(size()) * 0.5f;
    return UIRect{c - half, c + half};
}

UIRect UIWidget::uiRect() const {
    const Node* n = node();
    const glm::vec2 pos = UIRoot::uiPosition(n);
    const glm::vec2 s = glm::abs(UIRoot::uiScale(n));
    const glm::vec2 size = s * glm::vec2(m_width, m_height);
    glm::vec2 mn = pos - size * 0.5f;  // centre pivot
    // The pivot names the point of the box that sits on the node. With y up, min is the bottom
    // left corner: a 100 x 40 widget with TopLeft at (10, 20) covers (10, -20) to (110, 20).
    switch (pivot) {
        case Pivot::Center: break;
        case Pivot::Left: mn.x = pos.x; break;
        case Pivot::Right: mn.x = pos.x - size.x; break;
        case Pivot::Top: mn.y = pos.y - size.y; break;
        case Pivot::Bottom: mn.y = pos.y; break;
        case Pivot::TopLeft: mn = {pos.x, pos.y - size.y}; break;
        case Pivot::TopRight: mn = {pos.x - size.x, pos.y - size.y}; break;
        case Pivot::BottomLeft: mn = pos; break;
        case Pivot::BottomRight: mn = {pos.x - size.x, pos.y}; break;
    }
    return UIRect{mn, mn + size};
}

float UIWidget::finalAlpha() const { return color.a * UIPanel::alphaOf(node()); }

void UISprite::makePixelPerfect() {
    if (!image) return;
    setSize(static_cast<float>(image->width), static_cast<float>(image->height));
}

// ---- Button ----------------------------------------------------------------------------------

bool UIButton::isEnabled() const {
    // Both the button component and its collider must be on; a button without a collider counts as
    // disabled.
    if (!enabled()) return false;
    const UICollider* c = getComponent<UICollider>();
    return c && c->enabled();
}

void UIButton::setIsEnabled(bool v) {
    // Only the collider is switched. The update that follows shows the new look at once instead of
    // on the next frame.
    if (UICollider* c = getComponent<UICollider>()) c->setEnabled(v);
    update();
}

void UIButton::start() {
    if (!tweenTarget) tweenTarget = getComponent<UISprite>();
    if (node()) m_normalScale = node()->localScale();
    update();
}

void UIButton::applyLook(Look look) {
    if (look == m_look) return;
    UISprite* target = tweenTarget.get();
    Node* n = node();
    // Normal values are saved only when leaving Normal, so going from Pressed to Disabled still
    // starts from the true colour. A channel of 0.8 is 0.6 when pressed (factor 0.75), then 0.44
    // when disabled (factor 0.55), not 0.33.
    if (m_look == Look::Normal) {  // leaving the normal look: remember it as it is now
        if (target) m_normalColor = target->color;
        if (n) m_normalScale = n->localScale();
    }
    m_look = look;
    if (target) {
        switch (look) {
            case Look::Normal: target->color = m_normalColor; break;
            case Look::Pressed:
                target->color = glm::vec4(glm::vec3(m_normalColor) * pressedDarken, m_normalColor.a);
                break;
            case Look::Disabled: target->color = m_normalColor * disabledColor; break;
        }
    }
    if (n) n->setLocalScale(look == Look::Pressed ? m_normalScale * pressedScale : m_normalScale);
}

void UIButton::update() {
    // Only state changes touch the target, so other code may change its colour meanwhile.
    const UICollider* c = getComponent<UICollider>();
    const bool on = c && c->enabled();
    // Disabled wins over pressed, so a button whose collider goes off while held shows the
    // disabled look.
    applyLook(!on ? Look::Disabled : (m_pressed ? Look::Pressed : Look::Normal));
}

void UIButton::onUIPress(bool pressed) {
    m_pressed = pressed;
    update();
    if (pressed) {
        if (onPress) onPress();
    } else {
        if (onRelease) onRelease();
    }
}

void UIButton::onUIClick() {
    // Copy first: a click may rebuild the screen and this list with it.
    const auto handlers = onClick;
    for (const auto& h : handlers)
        if (h) h();
}

// ---- Text input ------------------------------------------------------------------------------

namespace {
// Counts every byte that is not a UTF-8 continuation byte (10xxxxxx), which gives one per
// character in valid text.
size_t codePoints(const std::string& s) {
    size_t n = 0;
    for (unsigned char ch : s)
        if ((ch & 0xC0) != 0x80) ++n;
    return n;
}
// Drops continuation bytes from the end until a lead or ASCII byte has gone too, so a two-byte
// character disappears whole. Empty text is left alone.
void popCodePoint(std::string& s) {
    while (!s.empty()) {
        const unsigned char ch = static_cast<unsigned char>(s.back());
        s.pop_back();
        if ((ch & 0xC0) != 0x80) break;
    }
}
// Splits UTF-8 text into code points (bytes of a broken sequence become single characters).
std::vector<std::string> splitCodePoints(const std::string& s) {
    std::vector<std::string> out;
    for (size_t i = 0; i < s.size();) {
        const unsigned char ch = static_cast<unsigned char>(s[i]);
        // The high bits of the lead byte give the length: 0xC3 starts with 110, so 2 bytes. A
        // sequence that runs past the end or lacks a continuation byte falls back to 1, so the
        // loop always advances.
        size_t len = ch < 0x80 ? 1 : (ch >> 5) == 0x6 ? 2 : (ch >> 4) == 0xE ? 3 : (ch >> 3) == 0x1E ? 4 : 1;
        if (i + len > s.size()) len = 1;
        for (size_t k = 1; k < len; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) { len = 1; break; }
        out.push_back(s.substr(i, len));
        i += len;
    }
    return out;
}
}  // namespace

UIInput* UIInput::selection() { return s_selection.get(); }

bool UIInput::isSelected() const { return s_selection.get() == this; }

void UIInput::setSelected(bool v) {
    if (v) {
        if (!isActiveAndEnabled()) return;
        // Assigning the shared reference also takes the focus from whichever input held it.
        s_selection = this;
        // Restarting the blink makes the caret visible immediately.
        m_caretTime = 0;
    } else if (isSelected()) {
        s_selection = nullptr;
    }
    refreshLabel();
}

void UIInput::setValue(const std::string& v) {
    std::string cut;
    for (const std::string& cp : splitCodePoints(v)) {
        // A one-line input holds no control characters, whatever text it is given (a saved
        // name with a line break would otherwise draw as two lines and be submitted so).
        const unsigned char ch = static_cast<unsigned char>(cp[0]);
        // Skipped before the limit is checked, so control characters use up none of the allowed
        // length.
        if (cp.size() == 1 && (ch < 0x20 || ch == 0x7F)) continue;
        if (characterLimit > 0 && codePoints(cut) >= static_cast<size_t>(characterLimit)) break;
        cut += cp;
    }
    // An unchanged value ends here, so onChange runs only for real changes, and after the label
    // has been refreshed.
    if (cut == m_value) return;
    m_value = std::move(cut);
    refreshLabel();
    if (onChange) onChange(m_value);
}

void UIInput::typeText(const std::string& typed) {
    // Edits go to a copy, so a batch of typing causes at most one onChange. The limit is applied
    // per character because a backspace may follow: with limit 3 and "abc", typing "d", backspace,
    // "x" gives "abx".
    std::string v = m_value;
    for (const std::string& cp : splitCodePoints(typed)) {
        const unsigned char ch = static_cast<unsigned char>(cp[0]);
        if (cp == "\b") {
            popCodePoint(v);
        } else if (cp == "\n" || cp == "\r") {
            // The value is stored first so that onSubmit receives the finished text. Anything
            // typed after the line break in the same batch is dropped.
            setValue(v);
            if (onSubmit) onSubmit(m_value);
            setSelected(false);
            return;
        } else if (cp.size() == 1 && (ch < 0x20 || ch == 0x7F)) {
            continue;  // other control characters are not text
        } else if (characterLimit <= 0 || codePoints(v) < static_cast<size_t>(characterLimit)) {
            v += cp;
        }
    }
    setValue(v);
}

void UIInput::start() {
    if (!label) label = getComponent<UILabel>();
    if (!label && node()) label = node()->getComponentInChildren<UILabel>(true);
    // A label fitted to its box keeps one size whether the caret shows or not.
    if (UILabel* l = label.get(); l && l->fitSuffix.empty()) l->fitSuffix.push_back('|');
    refreshLabel();
}

void UIInput::update() {
    if (!isSelected()) return;
    const std::string& typed = Input::typedText();
    if (!typed.empty()) typeText(typed);
    m_caretTime += Time::unscaledDeltaTime();
    refreshLabel();
}

void UIInput::onDisable() {
    // Clears the focus directly; setSelected likewise refuses it to an inactive input.
    if (isSelected()) s_selection = nullptr;
}

void UIInput::refreshLabel() {
    UILabel* l = label.get();
    if (!l) return;
    if (isSelected()) {
        // The caret blinks twice a second.
        const bool caretOn = std::fmod(m_caretTime, 1.0f) < 0.5f;
        l->setText(m_value + (caretOn ? "|" : ""));
    } else {
        l->setText(m_value.empty() ? defaultText : m_value);
    }
}

// ---- Slider ----------------------------------------------------------------------------------

void UISlider::setValue(float v) {
    v = std::clamp(v, 0.0f, 1.0f);
    // N steps leave N - 1 intervals: with 5 steps, 0.6 becomes round(2.4) / 4 = 0.5. One step is
    // treated as continuous, which also avoids dividing by zero.
    if (numberOfSteps > 1) {
        const float steps = static_cast<float>(numberOfSteps - 1);
        v = std::round(v * steps) / steps;
    }
    // The same value still redraws, as the foreground may have changed, but does not call
    // onChange.
    if (v == m_value) {
        refresh();
        return;
    }
    m_value = v;
    refresh();
    if (onChange) onChange(m_value);
}

void UISlider::start() {
    // Must be read before the first refresh, which overwrites the sprite's width with fullWidth
    // times the value.
    if (UISprite* fg = foreground.get())
        if (fullWidth <= 0 && fg->type != UISprite::Type::Filled) fullWidth = fg->width();
    refresh();
}

void UISlider::refresh() {
    UISprite* fg = foreground.get();
    if (!fg) return;
    if (fg->type == UISprite::Type::Filled) {
        fg->setFillAmount(m_value);
    } else if (fullWidth > 0) {
        fg->setWidth(fullWidth * m_value);
    }
    if (Node* t = thumb.get()) {
        const UIRect r = fg->uiRect();
        // A filled sprite keeps its whole box at any fill, while another type has just been
        // narrowed to the value, so its full length has to come from fullWidth.
        const float w = fg->type == UISprite::Type::Filled ? r.size().x : fullWidth;
        const glm::vec2 parentPos = t->parent() ? UIRoot::uiPosition(t->parent()) : glm::vec2(0.0f);
        glm::vec3 lp = t->localPosition();
        lp.x = r.min.x + w * m_value - parentPos.x;
        t->setLocalPosition(lp);
    }
}

void UISlider::valueFromPoint(const glm::vec2& p) {
    const UICollider* c = getComponent<UICollider>();
    if (!c) return;
    const UIRect r = c->uiRect();
    const float w = r.size().x;
    if (w <= 0) return;
    // On a collider from -100 to 100, a pointer at 50 gives 150 / 200 = 0.75. Points past either
    // end are clamped by setValue.
    setValue((p.x - r.min.x) / w);
}

void UISlider::onUIPress(bool pressed) {
    // The press event carries no position, so the last touch is used; the value jumps there before
    // any drag.
    if (pressed) valueFromPoint(UICamera::lastTouchPosition());
}

void UISlider::onUIDrag(const glm::vec2& p) { valueFromPoint(p); }

// ---- Animation -------------------------------------------------------------------------------

void UIAnimation::play(const std::string& name) {
    // Cleared before the search, so an unknown name also stops the clip that was playing.
    m_playing = -1;
    for (size_t i = 0; i < clips.size(); ++i)
        if (name.empty() || clips[i].name == name) {
            m_playing = static_cast<int>(i);
            break;
        }
    if (m_playing < 0) {
        Log::error("UIAnimation: no clip named \"" + name + "\" on " + (node() ? node()->name() : std::string("?")));
        return;
    }
    m_time = 0;
    const Clip& c = clips[static_cast<size_t>(m_playing)];
    // Samples time 0 now, so the node takes the clip's first pose without waiting for an update.
    if (c.sample) c.sample(node(), 0.0f);
}

void UIAnimation::stop() { m_playing = -1; }

const std::string& UIAnimation::currentClip() const {
    static const std::string none;
    return m_playing >= 0 ? clips[static_cast<size_t>(m_playing)].name : none;
}

void UIAnimation::start() {
    // A clip already started by other code is not replaced.
    if (playAutomatically && !clips.empty() && !isPlaying()) play(clips.front().name);
}

void UIAnimation::update() {
    // The clip list is public and may have shrunk since play, so the index is checked again.
    if (m_playing < 0 || static_cast<size_t>(m_playing) >= clips.size()) return;
    const Clip& c = clips[static_cast<size_t>(m_playing)];
    m_time += Time::deltaTime();
    float t = m_time;
    if (c.loop && c.length > 0) {
        // Only the sampled time wraps: at 5 seconds into a 2 second loop the sample gets 1, while
        // m_time keeps growing.
        t = std::fmod(m_time, c.length);
    } else if (t >= c.length) {
        t = c.length;
        // The last sample lands exactly on the clip's length, and playing ends before it runs, so
        // a sample that calls play keeps its new clip. A looping clip of length 0 also ends here.
        m_playing = -1;
    }
    if (c.sample) c.sample(node(), t);
}

const UILabel::Fitted& UILabel::fitted(float boxPx, float fontPx, float minPx, float marginPx) const {
    // The cached sizes start at -1, so a first call with real sizes measures. The returned
    // reference points at the cache and its content changes with the next refit.
    if (m_fittedBox == boxPx && m_fittedPx == fontPx && m_fittedMin == minPx && m_fittedSource == m_text) return m_fitted;
    Canvas2D::FitResult r = Canvas2D::fitText(m_text, fontPx, minPx, bold, boxPx, marginPx, fitSuffix);
    m_fitted.text = std::move(r.text);
    m_fitted.fontPx = r.size;
    m_fitted.cut = r.cut;
    m_fittedSource = m_text;
    m_fittedBox = boxPx;
    m_fittedPx = fontPx;
    m_fittedMin = minPx;
    return m_fitted;
}

}  // namespace engine
