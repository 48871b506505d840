#pragma once
// Every node and component has a slot in one handle table. A Ref<T> remembers the slot and its
// generation, so a destroyed object reads as none everywhere instead of dangling.
#include <cstdint>
#include <vector>

namespace engine {

class Object {
public:
    Object();
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    uint32_t slot() const { return m_slot; }
    uint32_t generation() const { return m_generation; }
    // Inline: every Ref read asks it, many times a frame.
    static bool alive(uint32_t slot, uint32_t generation) {
        return slot < s_generations.size && s_generations.data[slot] == generation;
    }

private:
    // The generation of every slot (odd = live), as kept by Object.cpp; plain data that is valid
    // (empty) before any constructor of any file runs.
    struct GenerationView {
        const uint32_t* data;
        uint32_t size;
    };
    static inline GenerationView s_generations{nullptr, 0};
    friend struct ObjectSlots;

    uint32_t m_slot;
    uint32_t m_generation;
};

template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* p) { reset(p); }
    template <class U>
    Ref(const Ref<U>& other) { reset(other.get()); }

    void reset(T* p = nullptr) {
        m_ptr = p;
        if (p) { m_slot = p->slot(); m_gen = p->generation(); }
    }
    T* get() const { return m_ptr && Object::alive(m_slot, m_gen) ? m_ptr : nullptr; }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    operator T*() const { return get(); }
    bool operator==(const Ref& o) const { return get() == o.get(); }
    bool operator==(const T* p) const { return get() == p; }
    bool operator==(std::nullptr_t) const { return get() == nullptr; }

private:
    T* m_ptr = nullptr;
    uint32_t m_slot = 0;
    uint32_t m_gen = 0;
};

} // namespace engine
