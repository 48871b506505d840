#include "engine/scene/Object.h"

namespace engine {
namespace {
struct Slots {
    std::vector<uint32_t> generation;  // odd = live
    std::vector<uint32_t> freeList;
};
Slots& slots() {
    static Slots& s = *new Slots;  // never destroyed: objects may outlive static destruction
    return s;
}
}

Object::Object() {
    Slots& s = slots();
    if (!s.freeList.empty()) {
        m_slot = s.freeList.back();
        s.freeList.pop_back();
    } else {
        m_slot = static_cast<uint32_t>(s.generation.size());
        s.generation.push_back(0);
    }
    m_generation = ++s.generation[m_slot];  // becomes odd: live
}

Object::~Object() {
    Slots& s = slots();
    ++s.generation[m_slot];  // even: dead
    s.freeList.push_back(m_slot);
}

bool Object::alive(uint32_t slot, uint32_t generation) {
    const Slots& s = slots();
    return slot < s.generation.size() && s.generation[slot] == generation;
}

} // namespace engine
