/*
 * Moves road segments in and out of the pool of their kind and measures their length. Init hides
 * and pools a segment and records its position, which Reset later restores; Dispose hides it and
 * pools it again. The kind is checked before it serves as an index into InitPositions or as part
 * of a pool key.
 */
#include "game/world/SceneObject.h"
#include "engine/core/Log.h"
#include "engine/render/Components.h"
#include "engine/scene/Node.h"
#include "game/world/SafeObjPool.h"

namespace game {

namespace {
bool validKind(int idx) { return idx >= 0 && idx < Global::MAX_SCENE_NUM; }
}  // namespace

void SceneObject::awake() { setEnabled(false); }

void SceneObject::Init() {
    setEnabled(false);
    engine::Node* n = node();
    if (!n) return;
    if (!validKind(idx)) {
        engine::Log::error("road segment " + n->name() + " has kind " + std::to_string(idx) + ", not 0.." +
                           std::to_string(Global::MAX_SCENE_NUM - 1));
        return;
    }
    n->setActive(false);
    SafeObjPool<SceneObject>::Add(poolKey(), this);
    // Segments of one kind share this slot, so the last one initialised decides where Reset puts
    // them.
    InitPositions[idx] = n->position();
}

void SceneObject::Reset() {
    engine::Node* n = node();
    if (!n || !validKind(idx)) return;
    n->setPosition(InitPositions[idx]);
}

void SceneObject::Dispose() {
    engine::Node* n = node();
    if (!n) return;
    n->setActive(false);
    if (validKind(idx)) SafeObjPool<SceneObject>::Add(poolKey(), this);
}

float SceneObject::Width() {
    // A length of 1 or more counts as measured, so later calls skip the mesh lookup.
    if (_width >= 1.0f) return _width;
    engine::Node* n = node();
    if (!n) return _width;
    if (auto* mr = n->getComponent<engine::MeshRenderer>()) {
        _width = mr->bounds().size().z;
        return _width;
    }
    for (size_t i = 0; i < n->childCount(); ++i) {
        engine::Node* road = n->child(i);
        if (!road || road->name() != "Road") continue;
        engine::Node* object = road->find("Object");
        const char* problem = nullptr;
        if (!object) {
            problem = "Object is Null!";
        } else if (auto* mr = object->getComponent<engine::MeshRenderer>()) {
            // Two "Road" children with z sizes 40 and 60 give 100; a child without a usable mesh
            // is logged and adds nothing.
            _width += mr->bounds().size().z;
        } else {
            problem = "MeshRenderer is Null!";
        }
        if (problem)
            engine::Log::error(std::string("get scene width error! ") + problem + " at " + n->name() +
                               ", child: " + road->name() + ", childIdx: " + std::to_string(i));
    }
    return _width;
}

}  // namespace game
