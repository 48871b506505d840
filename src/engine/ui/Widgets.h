#pragma once
// The UI's widgets, as components on the nodes of a UI tree (see UIRoot.h):
//   UILabel   text with colour, alignment, size and an outline or shadow for legibility
//   UISprite  a coloured (optionally rounded) box or an image, with alpha, size and a filled mode
//   UIButton  a control: press, release and click callbacks, pressed and disabled looks
//   UIInput   a one-line text input: focus, typing, caret, a length limit, backspace
//   UISlider  a value 0..1 shown by a foreground sprite, set by dragging
// Controls need a UICollider on their node: the box the pointer is tested against.
// UIAnimation plays small named clips (a warning flash, a pulse) on a node's widgets.
#include "engine/physics/Physics.h"
#include "engine/scene/Component.h"
#include "engine/scene/Node.h"
#include "engine/scene/Object.h"
#include "engine/render/Texture.h"
#include <functional>
#include <glm/glm.hpp>
#include <string>
#include <vector>

namespace engine {

// A rectangle in UI units (y up).
struct UIRect {
    glm::vec2 min{0.0f}, max{0.0f};
    bool contains(const glm::vec2& p) const { return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y; }
    glm::vec2 center() const { return (min + max) * 0.5f; }
    glm::vec2 size() const { return max - min; }
};

// What a control hears from the UI camera. A component that also derives from this receives
// the events of the collider on its node.
class UIEventListener {
public:
    virtual ~UIEventListener() = default;
    virtual void onUIPress(bool pressed) {}
    virtual void onUIClick() {}
    // While pressed: the pointer's position in UI units.
    virtual void onUIDrag(const glm::vec2& uiPoint) {}
};

// The box a control is hit-tested against, in its node's units (centre and size; z unused).
// It stays out of the physics world: the UI camera tests it in two dimensions.
class UICollider final : public BoxCollider {
public:
    UIRect uiRect() const;  // in the root's units
    void onEnable() override {}
    void onDisable() override {}
    void onDestroy() override {}
};

class UIWidget : public Component {
public:
    enum class Pivot { Center, Left, Right, Top, Bottom, TopLeft, TopRight, BottomLeft, BottomRight };

    glm::vec4 color{1.0f};  // alpha in .a
    int depth = 0;          // higher draws later (in front) within its panel
    Pivot pivot = Pivot::Center;

    float alpha() const { return color.a; }
    void setAlpha(float a) { color.a = a; }
    float width() const { return m_width; }
    void setWidth(float w) { m_width = w < 0 ? 0 : w; }
    float height() const { return m_height; }
    void setHeight(float h) { m_height = h < 0 ? 0 : h; }
    void setSize(float w, float h) { setWidth(w); setHeight(h); }

    // The widget's box in its root's units (node position, pivot and scale applied).
    UIRect uiRect() const;
    // Alpha after the panels above it.
    float finalAlpha() const;

protected:
    float m_width = 100.0f, m_height = 100.0f;
};

class UILabel final : public UIWidget {
public:
    enum class Alignment { Left, Center, Right };
    enum class Effect { None, Shadow, Outline };

    UILabel() { color = glm::vec4(1.0f); m_width = 0; m_height = 0; }

    const std::string& text() const { return m_text; }
    void setText(std::string t) { m_text = std::move(t); }
    Alignment alignment = Alignment::Center;
    float fontSize = 32.0f;  // units
    bool bold = true;
    Effect effect = Effect::None;
    glm::vec4 effectColor{0.0f, 0.0f, 0.0f, 0.85f};
    float effectDistance = 2.0f;  // units
    // Above 0 (with a width above 0): text wider than the label's box shrinks down to this size,
    // then is cut with an ellipsis, so a long name or a big number never leaves its box. The
    // text itself is kept whole; only what is drawn is fitted.
    float minFontSize = 0.0f;
    // Measured as if appended while fitting (an input's caret), so the size does not jump.
    std::string fitSuffix;
    bool fits() const { return minFontSize > 0.0f && m_width > 0.0f; }

    // What is drawn in a box of boxPx pixels at fontPx: the last result is kept while the text,
    // the box and the size stay the same.
    struct Fitted {
        std::string text;
        float fontPx = 0.0f;
        bool cut = false;
    };
    const Fitted& fitted(float boxPx, float fontPx, float minPx, float marginPx) const;

private:
    std::string m_text;
    mutable Fitted m_fitted;
    mutable std::string m_fittedSource;
    mutable float m_fittedBox = -1.0f, m_fittedPx = -1.0f, m_fittedMin = -1.0f;
};

class UISprite final : public UIWidget {
public:
    // Tiled: the image repeats at its own size across the box (a row of hearts whose width
    // shows how many there are).
    enum class Type { Simple, Filled, Tiled };
    enum class FillDirection { Horizontal, Vertical };

    TexturePtr image;            // none: a box of `color`
    float cornerRadius = 0.0f;   // units, for a box without an image
    float borderWidth = 0.0f;    // units: a rim of borderColor just inside the box's edge
    glm::vec4 borderColor{1.0f};
    Type type = Type::Simple;
    FillDirection fillDirection = FillDirection::Horizontal;
    bool invert = false;         // fill from the right (or top) instead

    float fillAmount() const { return m_fill; }
    void setFillAmount(float f) { m_fill = f < 0 ? 0 : (f > 1 ? 1 : f); }
    // Sizes the sprite to its image's own size (one pixel, one unit).
    void makePixelPerfect();

private:
    float m_fill = 1.0f;
};

class UIButton : public Component, public UIEventListener {
public:
    // The click event: each entry runs on a click (a press and release over the button).
    std::vector<std::function<void()>> onClick;
    std::function<void()> onPress;    // the pointer went down on it
    std::function<void()> onRelease;  // the pointer that pressed it went up

    // Calls fn on target when clicked, as long as target lives.
    template <class T> void bindClick(T* target, void (T::*fn)()) {
        Ref<T> ref(target);
        onClick.push_back([ref, fn] {
            if (T* t = ref.get()) (t->*fn)();
        });
    }

    // The sprite that shows the looks (default: the sprite on the same node).
    Ref<UISprite> tweenTarget;
    float pressedDarken = 0.75f;  // colour factor while pressed
    float pressedScale = 0.94f;   // scale factor while pressed
    glm::vec4 disabledColor{0.55f, 0.55f, 0.55f, 0.8f};

    // Enabled: its collider is enabled (a covering dialog switches colliders off).
    bool isEnabled() const;
    void setIsEnabled(bool v);
    bool pressed() const { return m_pressed; }

    void onUIPress(bool pressed) override;
    void onUIClick() override;
    void start() override;
    void update() override;

private:
    enum class Look { Normal, Pressed, Disabled };
    void applyLook(Look look);
    bool m_pressed = false;
    Look m_look = Look::Normal;
    glm::vec4 m_normalColor{1.0f};
    glm::vec3 m_normalScale{1.0f};
};

class UIInput final : public Component, public UIEventListener {
public:
    static constexpr int NAME_LENGTH = 16;

    Ref<UILabel> label;          // shows the value (default: the label on the node or a child)
    std::string defaultText;     // shown while empty and not focused
    int characterLimit = NAME_LENGTH;  // in characters (UTF-8 code points); 0: no limit
    std::function<void(const std::string&)> onChange;
    std::function<void(const std::string&)> onSubmit;

    const std::string& value() const { return m_value; }
    void setValue(const std::string& v);  // without control characters, cut to the limit
    bool isSelected() const;
    void setSelected(bool v);
    // The focused input, or none.
    static UIInput* selection();

    void onUIClick() override { setSelected(true); }
    void onUIPress(bool pressed) override { if (pressed) setSelected(true); }
    void start() override;
    void update() override;
    void onDisable() override;

    // Typing: appends printable characters, '\b' removes the last character, '\n' or '\r'
    // submits and drops the focus.
    void typeText(const std::string& typed);

private:
    void refreshLabel();
    std::string m_value;
    float m_caretTime = 0;
    static inline Ref<UIInput> s_selection;
};

class UISlider : public Component, public UIEventListener {
public:
    Ref<UISprite> foreground;  // filled sprites show the value by fill, others by width
    Ref<Node> thumb;           // optional, moved along the bar
    float fullWidth = 0;       // the foreground's width at value 1 (taken at start when 0)
    int numberOfSteps = 0;     // 0 or 1: continuous
    std::function<void(float)> onChange;

    float value() const { return m_value; }
    void setValue(float v);

    void onUIPress(bool pressed) override;
    void onUIDrag(const glm::vec2& uiPoint) override;
    void start() override;

private:
    void valueFromPoint(const glm::vec2& uiPoint);
    void refresh();
    float m_value = 1.0f;
};

// Named clips that animate a node over time. A clip is a function of the time since it began;
// a looping clip wraps. Stopping leaves the node as the last sample put it.
class UIAnimation final : public Component {
public:
    struct Clip {
        std::string name;
        float length = 1.0f;
        bool loop = false;
        std::function<void(Node* node, float time)> sample;
    };
    std::vector<Clip> clips;
    bool playAutomatically = false;  // plays the first clip when it starts

    // Rewinds the named clip (the first when empty) and plays it, stopping any other.
    void play(const std::string& name = {});
    void stop();
    bool isPlaying() const { return m_playing >= 0; }
    const std::string& currentClip() const;
    float time() const { return m_time; }

    void start() override;
    void update() override;

private:
    int m_playing = -1;
    float m_time = 0;
};

}  // namespace engine
