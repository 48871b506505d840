#include "game/world/Item.h"
#include "engine/core/Time.h"
#include "engine/math/MathUtil.h"
#include "engine/physics/Physics.h"
#include "engine/scene/Scene.h"
#include "game/world/GameScene.h"
#include "game/world/HitBox.h"
#include "game/world/SafeObjPool.h"
#include <glm/gtc/quaternion.hpp>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace game {

namespace {
constexpr int kKinds = static_cast<int>(Global::ITEM_NAME.size());
constexpr float kPullLead = 5.0f;  // a pulled item aims this far ahead of its target

// Item wrappers are made once and reused after their item left the road.
std::vector<std::unique_ptr<Item>>& wrappers() {
    static std::vector<std::unique_ptr<Item>> all;
    return all;
}

// The box collider of each kind's template, so a collider put back after a crash fits the model.
struct BoxShape {
    glm::vec3 center{0.0f};
    glm::vec3 size{1.0f};
};
std::array<std::optional<BoxShape>, kKinds>& templateBoxes() {
    static std::array<std::optional<BoxShape>, kKinds> shapes;
    return shapes;
}

bool validKind(int type) { return type >= 0 && type < kKinds; }
}  // namespace

Item::Item(int type, const glm::vec3& pos, engine::Node* trans) : DeObject(nullptr) { bind(type, pos, trans); }

void Item::bind(int type, const glm::vec3& pos, engine::Node* trans) {
    rebind(trans);
    Type = type;
    item_rotate_angle = 0.0f;
    _isMoving = false;
    _moveTarget.reset();
    collider.reset();
    released_ = false;
    if (!trans || !validKind(type)) return;
    if (InitPositions[type] == Global::ITEM_UNINIT_POS) InitPositions[type] = trans->position();
    trans->setPosition(glm::vec3(pos.x, InitPositions[type].y, pos.z));
    trans->setParent(nullptr);
    SetActive(true, true);
    collider = trans->getComponent<engine::BoxCollider>();
}

bool Item::HitTest(const engine::Bounds& bounds) const {
    engine::BoxCollider* box = collider.get();
    return box && !certainlyApart(*box, bounds) && box->bounds().intersects(bounds);
}

void Item::SetActive(bool value, bool recursively) {
    DeObject::SetActive(value, recursively);
    if (value) return;
    if (engine::Node* n = transform.get())
        if (validKind(Type)) SafeObjPool<engine::Node>::Add(Global::P_ITEM + Type, n);
}

void Item::MoveTo(engine::Node* target) {
    if (!transform.get()) return;
    _moveTarget = target;
    _isMoving = true;
}

void Item::Update() {
    engine::Node* n = transform.get();
    if (!n) return;
    if (Global::isShowMagnet) {
        if (engine::Node* target = _moveTarget.get()) {
            const glm::vec3 aim = target->position() + glm::vec3(0.0f, 0.0f, kPullLead);
            n->setPosition(engine::MathUtil::moveTowards(n->position(), aim, moving_speed * engine::Time::deltaTime()));
        }
    }
    item_rotate_angle += rotate_speed;
    if (item_rotate_angle > 360.0f) item_rotate_angle = 0.0f;
    // On the road an item is a root node: its spin about y is its whole rotation.
    if (!n->parent()) {
        // The coins of a row are laid together and spin in step: one turn serves them all.
        static uint32_t s_angleBits = 0xffffffffu;  // a NaN no angle here has
        static glm::quat s_turn{1.0f, 0.0f, 0.0f, 0.0f};
        uint32_t bits = 0;  // the angle's bits (the web build's C++ library has no std::bit_cast)
        std::memcpy(&bits, &item_rotate_angle, sizeof bits);
        if (bits != s_angleBits) {
            s_angleBits = bits;
            s_turn = glm::angleAxis(glm::radians(item_rotate_angle), glm::vec3(0.0f, 1.0f, 0.0f));
        }
        n->setLocalRotation(s_turn);
    }
    else
        n->setEulerAngles(glm::vec3(0.0f, item_rotate_angle, 0.0f));
}

void Item::RemoveItemCollider() {
    engine::Node* n = transform.get();
    if (!n) return;
    if (auto* box = n->getComponent<engine::BoxCollider>()) engine::Node::destroy(box);
    collider.reset();
}

void Item::Dispose() {
    if (!transform.get()) return;
    SetActive(false, true);
    transform.reset();
    released_ = true;
}

engine::BoxCollider* Item::EnsureCollider(engine::Node* node, int type) {
    if (!node) return nullptr;
    if (auto* box = node->getComponent<engine::BoxCollider>()) return box;
    auto* box = node->addComponent<engine::BoxCollider>();
    if (validKind(type))
        if (const auto& shape = templateBoxes()[type]) {
            box->setCenter(shape->center);
            box->setSize(shape->size);
        }
    return box;
}

void Item::Init() {
    // One wrapper per pooled node, made now, so placing items during the race allocates nothing.
    size_t pooled = 0;
    for (int n : Global::P_SIZE_ITEM) pooled += static_cast<size_t>(n);
    auto& all = wrappers();
    all.reserve(pooled);
    while (all.size() < pooled) all.push_back(std::unique_ptr<Item>(new Item()));

    GameScene* scene = GameScene::Instance();
    for (int i = 0; i < kKinds; ++i) {
        const int key = Global::P_ITEM + i;
        const int n = Global::P_SIZE_ITEM[i];
        SafeObjPool<engine::Node>::Init(key, n, false);
        for (int k = 0; k < n; ++k) {
            engine::Node* node = scene ? scene->LoadObject(Global::ITEM_NAME[i])
                                       : engine::Prefabs::instantiate(Global::ITEM_NAME[i]);
            if (!node) break;  // reported by the loader; the other kinds still get their pools
            if (!templateBoxes()[i])
                if (auto* box = node->getComponent<engine::BoxCollider>())
                    templateBoxes()[i] = BoxShape{box->center(), box->size()};
            node->setActive(false);
            SafeObjPool<engine::Node>::Add(key, node);
        }
    }
}

Item* Item::CreateInstance(int type, const glm::vec3& pos) {
    if (!validKind(type)) return nullptr;
    engine::Node* node = SafeObjPool<engine::Node>::Get(Global::P_ITEM + type);
    if (!node) return nullptr;
    auto& all = wrappers();
    for (auto& w : all) {
        if (w->released_ || !w->transform.get()) {
            w->bind(type, pos, node);
            return w.get();
        }
    }
    all.push_back(std::unique_ptr<Item>(new Item()));
    all.back()->bind(type, pos, node);
    return all.back().get();
}

size_t Item::WrapperCount() { return wrappers().size(); }

}  // namespace game
