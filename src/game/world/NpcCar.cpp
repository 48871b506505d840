#include "game/world/NpcCar.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "engine/scene/Scene.h"
#include "game/race/Game.h"
#include "game/world/Global.h"
#include "game/world/SafeObjPool.h"
#include <memory>
#include <vector>

namespace game {

namespace {
// Traffic wrappers are made once and reused after their car was disposed, so placing traffic
// during a race allocates nothing once every kind has been on the road.
std::vector<std::unique_ptr<NpcCar>>& wrappers() {
    static std::vector<std::unique_ptr<NpcCar>> all;
    return all;
}

const std::vector<std::string>* trafficTemplates() {
    Global* g = Global::Instance();
    if (!g || g->npcCarTemplates.empty()) return nullptr;
    return &g->npcCarTemplates;
}
}  // namespace

NpcCar::NpcCar(int type, engine::Node* trans) : Car(type, trans) {}

void NpcCar::SetActive(bool value, bool recursively) {
    engine::Node* n = transform.get();
    if (!n) return;
    Car::SetActive(value, recursively);
    if (!value) SafeObjPool<engine::Node>::Add(Global::P_CAR + Type, n);
}

NpcCar* NpcCar::CreateInstance(int type) {
    engine::Node* node = SafeObjPool<engine::Node>::Get(Global::P_CAR + type);
    if (!node) return nullptr;
    auto& all = wrappers();
    for (auto& w : all) {
        if (!w->transform.get()) {
            w->bind(type, node);
            return w.get();
        }
    }
    all.push_back(std::unique_ptr<NpcCar>(new NpcCar()));
    all.back()->bind(type, node);
    return all.back().get();
}

size_t NpcCar::WrapperCount() { return wrappers().size(); }

void NpcCar::Init() {
    const std::vector<std::string>* templates = trafficTemplates();
    if (!templates) return;
    // One wrapper per pooled node, made now, so placing traffic during the race allocates nothing.
    const size_t pooled = templates->size() * Global::P_SIZE_CAR;
    auto& all = wrappers();
    all.reserve(pooled);
    while (all.size() < pooled) all.push_back(std::unique_ptr<NpcCar>(new NpcCar()));
    activeCars.reserve(static_cast<size_t>(Global::MAX_NPCCAR_ON_SCENE) + 2);  // the limit, one more, the police
    for (size_t i = 0; i < templates->size(); ++i) {
        const int key = Global::P_CAR + static_cast<int>(i);
        SafeObjPool<engine::Node>::Init(key, Global::P_SIZE_CAR, false);
        for (int k = 0; k < Global::P_SIZE_CAR; ++k) {
            engine::Node* node = engine::Prefabs::instantiate((*templates)[i]);
            if (!node) continue;  // the missing template was logged
            node->reserveComponents(node->componentCount() + 1);  // the rigid body a crash gives it
            node->setActive(false);
            SafeObjPool<engine::Node>::Add(key, node);
        }
    }
}

void NpcCar::GenerateNpcCars() {
    const float now = engine::Time::time();
    if (now - _lastGenerateTime < Global::GENERATE_NPCCAR_INTERVAL) return;
    if (static_cast<int>(activeCars.size()) > Global::maxNpcCarNum) return;
    const std::vector<std::string>* templates = trafficTemplates();
    if (!templates) return;

    const int kind = engine::Random::range(0, static_cast<int>(templates->size()));
    NpcCar* car = CreateInstance(kind);
    if (!car) return;  // both cars of the kind are on the road: try again next time
    car->Speed = engine::Random::range(Global::NPC_CAR_SPEED[0], Global::NPC_CAR_SPEED[1]);

    Game* game = Game::Instance();
    engine::Node* player = game ? game->mycarTrans.get() : nullptr;
    const float playerZ = player ? player->position().z : 0.0f;
    engine::Node* n = car->transform.get();
    const float x = Global::RANDOM_OBJ_POSX[engine::Random::range(0, static_cast<int>(Global::RANDOM_OBJ_POSX.size()))];
    const float z = playerZ + Global::GENERATE_NPCCAR_DIS +
                    engine::Random::range(Global::NPC_CAR_SPACE[0], Global::NPC_CAR_SPACE[1]);
    n->setPosition(glm::vec3(x, OriginPosYOf(n->name()), z));
    _lastGenerateTime = now;
}

}  // namespace game
