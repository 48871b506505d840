/*
 * Gives each Object a slot whose count is odd while the object lives, so a remembered slot and
 * generation stop matching once it is gone.
 */
#include "engine/scene/Object.h"

namespace engine {

struct ObjectSlots {
    std::vector<uint32_t> generation;  // odd = live
    std::vector<uint32_t> freeList;
    void publish() {
        Object::s_generations.data = generation.data();
        Object::s_generations.size = static_cast<uint32_t>(generation.size());
    }
};

namespace {
ObjectSlots& slots() {
    static ObjectSlots& s = *new ObjectSlots;  // never destroyed: objects may outlive static destruction
    return s;
}
}  // namespace

Object::Object() {
    ObjectSlots& s = slots();
    if (!s.freeList.empty()) {
        m_slot = s.freeList.back();
        s.freeList.pop_back();
    } else {
        m_slot = static_cast<uint32_t>(s.generation.size());
        s.generation.push_back(0);
        // Growing the vector may move its storage, so the view read by alive() must be refreshed.
        s.publish();
    }
    // The first user of a slot gets 1, its death makes 2, the next user gets 3.
    m_generation = ++s.generation[m_slot];  // becomes odd: live
}

Object::~Object() {
    ObjectSlots& s = slots();
    ++s.generation[m_slot];  // even: dead
    s.freeList.push_back(m_slot);
}

} // namespace engine
