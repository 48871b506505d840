/*
 * Keeps m_runs in step with the started, enabled and node states, and passes enable changes,
 * routines and unregistering on to World.
 */
#include "engine/scene/Component.h"
#include "engine/scene/Node.h"
#include "engine/scene/World.h"
#include <cstdlib>
#include <cxxabi.h>
#include <memory>
#include <typeinfo>

namespace engine {

Component::~Component() { World::unregisterComponent(this); }

void Component::refreshRuns() {
    m_runs = m_started && m_enabled && m_node && m_node->activeInHierarchy() && !m_node->pendingDestroy();
}

void Component::setEnabled(bool v) {
    if (m_enabled == v) return;
    m_enabled = v;
    refreshRuns();
    // Before awake or on an inactive node only the flags change; the activation pass in Node reads
    // m_enabled when it delivers onEnable.
    if (!m_node || !m_node->activeInHierarchy() || !m_awoken) return;
    if (v) World::deliverEnable(this);
    else World::deliverDisable(this);
}

bool Component::isActiveAndEnabled() const {
    return m_enabled && m_node && m_node->activeInHierarchy() && !m_pendingDestroy;
}

std::string Component::typeName() const {
    const char* mangled = typeid(*this).name();
    int status = 0;
    // __cxa_demangle allocates with malloc, hence std::free as the deleter.
    std::unique_ptr<char, void (*)(void*)> d(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    std::string name = status == 0 && d ? d.get() : mangled;
    // Keeps what follows the last "::", so engine::Game gives Game.
    const size_t colon = name.rfind("::");
    return colon == std::string::npos ? name : name.substr(colon + 2);
}

void Component::startRoutine(Routine routine) { World::startRoutine(this, std::move(routine)); }
void Component::stopAllRoutines() { World::stopRoutines(this); }

}  // namespace engine
