#pragma once
// A callback with no arguments that keeps what it captured inside itself, up to CAPACITY bytes:
// unlike std::function (16 bytes on this library), a completion that captures a handle and
// another callback is stored without a heap allocation. Larger callables go to the heap, as
// std::function's do. Move-only; calling an empty one does nothing.
#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>

namespace engine {

class InlineCallback {
public:
    static constexpr size_t CAPACITY = 64;

    InlineCallback() = default;
    InlineCallback(std::nullptr_t) {}
    template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, InlineCallback> &&
                                                !std::is_same_v<std::decay_t<F>, std::nullptr_t>>>
    InlineCallback(F&& f) {
        assign(std::forward<F>(f));
    }
    InlineCallback(InlineCallback&& o) noexcept { moveFrom(o); }
    InlineCallback& operator=(InlineCallback&& o) noexcept {
        if (this != &o) {
            reset();
            moveFrom(o);
        }
        return *this;
    }
    InlineCallback& operator=(std::nullptr_t) {
        reset();
        return *this;
    }
    template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, InlineCallback> &&
                                                !std::is_same_v<std::decay_t<F>, std::nullptr_t>>>
    InlineCallback& operator=(F&& f) {
        reset();
        assign(std::forward<F>(f));
        return *this;
    }
    InlineCallback(const InlineCallback&) = delete;
    InlineCallback& operator=(const InlineCallback&) = delete;
    ~InlineCallback() { reset(); }

    explicit operator bool() const { return m_ops != nullptr; }
    void operator()() {
        if (m_ops) m_ops->call(m_storage);
    }
    void reset() {
        if (!m_ops) return;
        const Ops* ops = m_ops;
        m_ops = nullptr;
        ops->destroy(m_storage);
    }
    // Whether a callable of type F is kept inside (no heap allocation).
    template <class F> static constexpr bool fitsInside() {
        return sizeof(F) <= CAPACITY && alignof(F) <= alignof(std::max_align_t) &&
               std::is_nothrow_move_constructible_v<F>;
    }

private:
    struct Ops {
        void (*call)(void* storage);
        void (*moveTo)(void* from, void* to);  // leaves from destroyed
        void (*destroy)(void* storage);
    };
    template <class F> struct Inside {
        static void call(void* s) { (*static_cast<F*>(s))(); }
        static void moveTo(void* from, void* to) {
            F* f = static_cast<F*>(from);
            ::new (to) F(std::move(*f));
            f->~F();
        }
        static void destroy(void* s) { static_cast<F*>(s)->~F(); }
        static constexpr Ops ops{call, moveTo, destroy};
    };
    template <class F> struct OnHeap {
        static F*& ptr(void* s) { return *static_cast<F**>(s); }
        static void call(void* s) { (*ptr(s))(); }
        static void moveTo(void* from, void* to) { ::new (to) F*(ptr(from)); }
        static void destroy(void* s) { delete ptr(s); }
        static constexpr Ops ops{call, moveTo, destroy};
    };

    template <class F> void assign(F&& f) {
        using T = std::decay_t<F>;
        if constexpr (std::is_constructible_v<bool, const T&>) {
            // An empty std::function or a null function pointer stays empty.
            if (!static_cast<bool>(f)) return;
        }
        if constexpr (fitsInside<T>()) {
            ::new (static_cast<void*>(m_storage)) T(std::forward<F>(f));
            m_ops = &Inside<T>::ops;
        } else {
            ::new (static_cast<void*>(m_storage)) T*(new T(std::forward<F>(f)));
            m_ops = &OnHeap<T>::ops;
        }
    }
    void moveFrom(InlineCallback& o) {
        if (!o.m_ops) return;
        o.m_ops->moveTo(o.m_storage, m_storage);
        m_ops = o.m_ops;
        o.m_ops = nullptr;
    }

    alignas(std::max_align_t) unsigned char m_storage[CAPACITY];
    const Ops* m_ops = nullptr;
};

}  // namespace engine
