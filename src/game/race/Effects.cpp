/*
 * Moves effect nodes between pools kept by type and the scene. Show places and activates a node;
 * for a coin, the end of its tween calls Recover, which hides the node and files it for reuse.
 */
#include "game/race/Effects.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"
#include "engine/tween/Tween.h"
#include "game/world/SafeObjPool.h"

namespace game {

namespace {
void setActiveRecursively(engine::Node* n, bool v) {
    n->setActive(v);
    for (size_t i = 0; i < n->childCount(); ++i) setActiveRecursively(n->child(i), v);
}
}  // namespace

engine::Node* Effects::GetEffect(int type) {
    engine::Node* fx = SafeObjPool<engine::Node>::Get(type);
    // Other types are not made on demand: with none idle, Show does nothing.
    if (!fx && type == E_COIN) fx = engine::Prefabs::instantiate("Effects/E_COIN");
    return fx;
}

void Effects::Show(int type, const glm::vec3& position, const std::vector<float>&) {
    engine::Node* fx = GetEffect(type);
    if (!fx) return;
    fx->setPosition(position);
    setActiveRecursively(fx, true);
    if (type == E_COIN) {
        // Held as a Ref because the node may be gone before the tween completes.
        engine::Ref<engine::Node> ref(fx);
        engine::Tweens::moveTo(fx, position + glm::vec3(0.0f, 3.0f, 1.0f), 0.5f).setOnComplete([ref, type] {
            if (engine::Node* n = ref.get()) Recover(type, n);
        });
    }
}

void Effects::Recover(int type, engine::Node* obj) {
    if (!obj) return;
    setActiveRecursively(obj, false);
    SafeObjPool<engine::Node>::Add(type, obj);
}

}  // namespace game
