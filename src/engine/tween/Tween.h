#pragma once
// The tween engine: eased changes of a node's position, rotation or scale, or of any float
// through a setter, over a duration, after an optional delay, with a completion callback.
//
//   Tweens::moveLocalTo(dialog, {0, 0, -1}, 0.3f).setEase(Ease::BackOut);
//   Tweens::floatTo(car, [car] { return car->speed(); }, [car](float v) { car->setSpeed(v); }, 0.0f, 0.5f)
//       .setOnComplete([car] { car->dispose(); });
//
// Tweens advance in the frame loop's tween phase, after routines. Each tween has a target (the
// node, or any object pointer for value tweens) by which it can be cancelled; tweens of a node
// or of an engine object stop silently once their target is destroyed. A completion callback
// runs after the final value is set and may start or cancel tweens, its own target's included.
// Cancelling never calls the completion. A new tween of a property does not cancel an older one
// of the same property: cancel first when that is wanted (the later tween then wins each frame).
// A throwing setter or completion is logged at error level; the tween ends and the frame goes on.
#include "engine/core/InlineCallback.h"
#include "engine/scene/Node.h"
#include "engine/scene/Object.h"
#include <cstddef>
#include <cstdint>
#include <functional>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <type_traits>

namespace engine {

enum class Ease {
    Linear,
    QuadIn,
    QuadOut,
    QuadInOut,
    SineIn,
    SineOut,
    SineInOut,
    BackIn,
    BackOut,
    BackInOut,
    BounceIn,
    BounceOut,
    ElasticIn,
    ElasticOut,
};

// The eased fraction for a time fraction t in 0..1 (back and elastic eases leave 0..1 on the way).
float evaluateEase(Ease ease, float t);

// A small copyable handle to one tween. Its setters are meant for chaining right after the tween
// is made; once the tween has finished or was cancelled they do nothing.
class Tween {
public:
    Tween() = default;

    Tween setEase(Ease ease) const;
    // Seconds before the tween starts; start values are read when it starts. Ignored once started.
    Tween setDelay(float seconds) const;
    // Any callable with no arguments; one that captures up to InlineCallback::CAPACITY bytes
    // (a handle and a std::function, say) is kept without a heap allocation.
    template <class F> Tween setOnComplete(F&& onComplete) const {
        if (InlineCallback* slot = completionSlot()) *slot = std::forward<F>(onComplete);
        return *this;
    }
    // Runs on real time, so a time scale of 0 (a paused game) does not hold it.
    Tween setIgnoreTimeScale(bool ignore = true) const;

    void cancel() const;      // no completion call
    bool active() const;      // not yet finished or cancelled
    uint64_t id() const { return (static_cast<uint64_t>(m_serial) << 32) | m_slot; }
    explicit operator bool() const { return m_serial != 0; }  // was a tween made at all

private:
    friend class Tweens;
    Tween(uint32_t slot, uint32_t serial) : m_slot(slot), m_serial(serial) {}
    InlineCallback* completionSlot() const;  // the live tween's completion; none once it is over
    uint32_t m_slot = 0;
    uint32_t m_serial = 0;  // 0: no tween
};

class Tweens {
public:
    // Identifies a tween target. Engine objects (nodes, components) are also watched for
    // destruction; other pointers are plain keys.
    struct Target {
        const void* key = nullptr;
        bool watched = false;
        uint32_t slot = 0;
        uint32_t generation = 0;
        Node* node = nullptr;  // the node itself, or a component's node (named in error lines)
    };
    template <class T> static Target targetOf(const T* p) {
        Target t;
        if constexpr (std::is_base_of_v<Object, T>) {
            const Object* o = p;
            t.key = o;
            if (o) {
                t.watched = true;
                t.slot = o->slot();
                t.generation = o->generation();
            }
            if constexpr (std::is_base_of_v<Node, T>) t.node = const_cast<T*>(p);
            else if constexpr (std::is_base_of_v<Component, T>) t.node = p ? p->node() : nullptr;
        } else {
            t.key = p;
        }
        return t;
    }

    // Node tweens. A missing node logs an error and gives an empty handle.
    static Tween moveTo(Node* node, const glm::vec3& position, float duration);
    static Tween moveLocalTo(Node* node, const glm::vec3& localPosition, float duration);
    static Tween rotateTo(Node* node, const glm::quat& rotation, float duration);
    static Tween rotateLocalTo(Node* node, const glm::quat& localRotation, float duration);
    // Euler targets in degrees; each angle turns the short way round from its start value.
    static Tween eulerTo(Node* node, const glm::vec3& degrees, float duration);
    static Tween localEulerTo(Node* node, const glm::vec3& degrees, float duration);
    static Tween scaleTo(Node* node, const glm::vec3& localScale, float duration);

    // A float from `from` to `to`, handed to setter each frame.
    template <class T>
    static Tween value(const T* target, float from, float to, float duration, std::function<void(float)> setter) {
        return makeValue(targetOf(target), from, to, duration, std::move(setter));
    }
    // A float read through getter when the tween starts (after its delay), then set to `to`.
    template <class T>
    static Tween floatTo(const T* target, std::function<float()> getter, std::function<void(float)> setter,
                         float to, float duration) {
        return makeFloatTo(targetOf(target), std::move(getter), std::move(setter), to, duration);
    }
    // A tween that changes nothing: its completion runs after the duration, and cancelling
    // the target's tweens cancels it too.
    template <class T> static Tween timer(const T* target, float duration) {
        return makeTimer(targetOf(target), duration);
    }

    // Cancels every tween of the target (none of their completions run).
    template <class T> static void cancel(const T* target) { cancelKey(targetOf(target).key); }
    template <class T> static bool isTweening(const T* target) { return tweeningKey(targetOf(target).key); }
    static size_t count();  // tweens not yet finished or cancelled

    // Puts the tween phase into the frame loop (also done by the first tween made). Idempotent.
    static void install();
    // Drops every tween (tests call it between cases).
    static void reset();
    // Advances every tween by one frame; the frame loop's tween phase calls it.
    static void advance();

private:
    friend class Tween;
    static Tween makeValue(const Target& t, float from, float to, float duration, std::function<void(float)> setter);
    static Tween makeFloatTo(const Target& t, std::function<float()> getter, std::function<void(float)> setter,
                             float to, float duration);
    static Tween makeTimer(const Target& t, float duration);
    static Tween handleFor(uint32_t slot);
    static void cancelKey(const void* key);
    static bool tweeningKey(const void* key);
};

}  // namespace engine
