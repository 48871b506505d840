/*
 * Streams road segments and items ahead of the camera and clears them when the race scene is torn
 * down. InitScene must run first: it finds the camera that both streams measure from and lays two
 * segments. After that UpdateGround calls GetScene when the camera has left the rear segment
 * behind, with activeScene as the front segment and lastScene as the rear. GenerateAllItems lays
 * coins or a single item at timed intervals and keeps them in list_items, until ClearRoadItem
 * empties it.
 */
#include "game/world/GameScene.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "engine/physics/Physics.h"
#include "engine/render/Components.h"
#include "engine/scene/Scene.h"
#include "engine/scene/World.h"
#include "game/race/Game.h"
#include "game/world/Item.h"
#include "game/world/NpcCar.h"
#include "game/world/SafeObjPool.h"
#include "game/world/SceneObject.h"

namespace game {

namespace {
// Idle traffic nodes stripped of their crash bodies are parked with this rotation.
constexpr glm::vec3 kParkedCarEuler{270.0f, 90.0f, 0.0f};

// Sets the flag on the whole subtree, because a child switched off on its own would stay hidden
// when only the root is activated.
void activateAll(engine::Node* n) {
    n->setActive(true);
    for (size_t i = 0; i < n->childCount(); ++i) activateAll(n->child(i));
}

// Coin patterns by shape draw: 0..10 first table, 11..21 the second, ... 55..65 the sixth.
const std::array<float, 10>* coinPattern(int a) {
    static const std::array<const std::array<float, 10>*, 6> tables{
        &Global::ITEM_COIN_3_L_POS_X, &Global::ITEM_COIN_3_R_POS_X, &Global::ITEM_COIN_4_L_POS_X,
        &Global::ITEM_COIN_4_R_POS_X, &Global::ITEM_COIN_S_1_POS_X, &Global::ITEM_COIN_S_2_POS_X};
    // Eleven draws share a table: 25 / 11 = 2 picks the third. A draw of 66 would index past the
    // sixth, so larger draws return null and LayCoins builds straight rows instead.
    if (a < 0 || a > 65) return nullptr;
    return tables[a / 11];
}
}  // namespace

GameScene* GameScene::Instance() {
    if (GameScene* s = _instance.get()) return s;
    if (GameScene* found = engine::findObjectOfType<GameScene>(true)) {
        _instance = found;
        return found;
    }
    return nullptr;
}

void GameScene::awake() {
    size_t items = 0;
    for (int n : Global::P_SIZE_ITEM) items += static_cast<size_t>(n);
    list_items.reserve(items);
    if (!itemPosInited) {
        Item::InitPositions.fill(Global::ITEM_UNINIT_POS);
        itemPosInited = true;
    }
}

void GameScene::start() { _instance = this; }

void GameScene::onDestroy() {
    // Cleared only if it still points here, so a scene that has already taken over in start keeps
    // its place.
    if (_instance.get() == this) _instance.reset();
}

// ---- Road -----------------------------------------------------------------------------------

void GameScene::InitScene() {
    if (isFirstLoad) {
        isFirstLoad = false;
        for (int i = static_cast<int>(scenes.size()) - 1; i >= 0; --i)
            if (SceneObject* s = scenes[i].get()) s->Init();
        NpcCar::Init();
        Item::Init();
    }
    // Reset runs on each InitScene, after the one-time Init and before GetScene takes segments
    // from the pool.
    for (int i = static_cast<int>(scenes.size()) - 1; i >= 0; --i)
        if (SceneObject* s = scenes[i].get()) s->Reset();

    engine::Camera* cam = engine::Camera::main();
    if (cam) {
        MainCameraTrans = cam->node();
    } else if (Game* game = Game::Instance()) {
        MainCameraTrans = game->cameraTrans.get();
    }
    if (!MainCameraTrans) engine::Log::error("GameScene: no main camera; the road and items will not stream");

    // The first call lays the front segment; the second lays one beyond it and turns the first
    // into the rear. UpdateGround does nothing without a rear segment, so a single call would not
    // start the streaming.
    GetScene();
    GetScene();
    makeRoomForTheRace();
}

// Room made before the race for what it adds now and then, so that running it allocates
// nothing: collected coins fly on as children of the camera, a crash gives a car a rigid body
// (its memory, its physics bookkeeping and room in the frame loop's lists are made now), and road
// segments and items switched on for the first time take physics objects made now.
void GameScene::makeRoomForTheRace() {
    if (engine::Node* cam = MainCameraTrans.get()) {
        size_t items = 0;
        for (int n : Global::P_SIZE_ITEM) items += static_cast<size_t>(n);
        cam->reserveChildren(cam->childCount() + items);
    }
    engine::World::reserveRoom(256);
    engine::Physics::prepareColliders();
    engine::Physics::prepareBodies(NpcCar::WrapperCount() + 2);  // the traffic, the police car, the player's
}

void GameScene::GetScene() {
    // A kind is kept until its count runs out. The call that draws also lays a segment, so a drawn
    // count of 2 gives three segments of that kind: one at the draw, then one each as the count
    // goes to 1 and 0.
    if (sceneLoop < 1 || sceneIdx < 0 || sceneIdx > Global::MAX_SCENE_NUM - 1) {
        sceneLoop = engine::Random::range(Global::MIN_SCENE_LOOP, Global::MAX_SCENE_LOOP);
        sceneIdx = engine::Random::range(0, Global::MAX_SCENE_NUM);
    } else {
        --sceneLoop;
    }
    // Disposed before the pool is asked, so the pool is searched with the rear segment already
    // given up.
    if (SceneObject* rear = lastScene.get()) rear->Dispose();

    SceneObject* next = SafeObjPool<SceneObject>::Get(Global::P_SCENE + sceneIdx);
    if (!next || !next->node()) {
        engine::Log::error("GameScene: no idle road segment of kind " + std::to_string(sceneIdx));
        return;
    }
    engine::Node* n = next->node();
    if (SceneObject* front = activeScene.get()) {
        const float w = front->Width();
        glm::vec3 p = n->position();
        // One front width ahead, less one unit: with width 100 and the front at z 200, the new
        // segment goes to 299. Both halves use the front's width, so neighbouring segments are
        // taken to be equally long.
        p.z = front->node()->position().z + (w + w) * 0.5f - 1.0f;
        n->setPosition(p);
    }
    if (node()) n->setParent(node(), true);
    activateAll(n);

    // The old front must be handed to lastScene before activeScene is overwritten.
    lastScene = activeScene.get();
    activeScene = next;
}

void GameScene::UpdateGround() {
    engine::Node* cam = MainCameraTrans.get();
    SceneObject* rear = lastScene.get();
    if (!cam || !rear || !rear->node()) return;
    const float c = cam->position().z;
    const float r = rear->node()->position().z;
    const float w = rear->Width();
    const float i = Game::cameraInitialPos.z;
    // The camera's starting z shifts the trigger. With width 100, the rear at 0 and a starting z
    // of -10, the next segment comes when the camera reaches 90. At most one is laid per call.
    if (c - r >= w + i) GetScene();
}

void GameScene::ClearGround() {
    if (engine::Node* n = node()) {
        std::vector<SceneObject*> segments;
        n->getComponentsInChildren<SceneObject>(segments, true);
        for (SceneObject* s : segments)
            if (s->node() && s->node()->activeSelf()) s->Dispose();
    }
    // With no front segment, the next GetScene leaves its segment at the z it already has instead
    // of joining it to the old road.
    activeScene.reset();
}

void GameScene::DestroyGameScene() {
    // Restarts the wait, so the next item comes a full interval after the teardown.
    lastGenItemTime = engine::Time::time();
    ClearGround();
    ClearRoadItem();
}

engine::Node* GameScene::LoadObject(const std::string& _name) {
    engine::Node* n = engine::Prefabs::instantiate(_name);
    // A missing path is reported by the template registry with the same line.
    if (!n && engine::Prefabs::has(_name))
        engine::Log::error("The gameObject " + _name + " doesn't exist in the Resource fold, please check the resource.");
    return n;
}

// ---- Items ----------------------------------------------------------------------------------

void GameScene::UpdateItems() {
    // Counting down by index means an item that left the list during its own Update would not make
    // the loop skip another.
    for (int i = static_cast<int>(list_items.size()) - 1; i >= 0; --i)
        if (Item* item = list_items[i]) item->Update();
}

void GameScene::GenerateAllItems() {
    const float now = engine::Time::time();
    if (!(now - lastGenItemTime > nextGenItemTime)) return;
    nextGenItemTime = engine::Random::range(Global::GENERATE_ITEM_TIMESETP[0], Global::GENERATE_ITEM_TIMESETP[1]);
    lastGenItemTime = now;

    const int kind = ItemKindForDraw(engine::Random::range(0, 100));
    const float x = LaneForDraw(engine::Random::range(0, 100));
    engine::Node* cam = MainCameraTrans.get();
    const float camZ = cam ? cam->position().z : 0.0f;
    const glm::vec3 pos(x, 0.0f, camZ + Global::GENERATE_ITEM_DIS);
    if (kind == Global::ITEM_COIN)
        GenerateCoins(pos);
    else
        GenerateItems(kind, pos);
}

void GameScene::GenerateItems(int type, const glm::vec3& pos) {
    // An obstacle draw lays nothing, yet the interval has already been used up, so it leaves a gap
    // in the items.
    if (type == Global::ITEM_OBSTACLE) return;
    if (Item* item = Item::CreateInstance(type, pos)) list_items.push_back(item);
}

int GameScene::ItemKindForDraw(int a) {
    int kind = 0;
    // The rates act as rising upper bounds, and the first one above the draw wins. With bounds 50,
    // 80 and 100, a draw of 49 gives kind 0 and 50 gives kind 1. The last kind takes whatever is
    // left.
    while (kind < static_cast<int>(Global::GENERATE_ITEM_RATE.size()) - 1 && Global::GENERATE_ITEM_RATE[kind] <= a)
        ++kind;
    return kind;
}

float GameScene::LaneForDraw(int b) {
    const auto& lanes = Global::RANDOM_OBJ_POSX;
    // Draws 0 to 29 take the first lane, 30 to 59 the second and the rest the third, so over 0 to
    // 99 the third is a little likelier.
    return b <= 29 ? lanes[0] : (b <= 59 ? lanes[1] : lanes[2]);
}

void GameScene::GenerateCoins(const glm::vec3& pos) {
    const int n = engine::Random::range(MinCoinNum, MaxCoinNum);
    const int a = engine::Random::range(0, 100);
    LayCoins(pos, n, a);
}

// Only the height and starting z of pos are used; the lanes come from the shape draw a. The step
// is added before each row, so the first coins lie one CoinOffset beyond pos.
void GameScene::LayCoins(const glm::vec3& pos, int n, int a) {
    float z = pos.z;
    if (const std::array<float, 10>* table = coinPattern(a)) {
        // The table is read from its end, so its last entry is the coin nearest the player. The
        // count n plays no part here.
        for (int j = static_cast<int>(table->size()) - 1; j >= 0; --j) {
            z += CoinOffset;
            GenerateItems(Global::ITEM_COIN, glm::vec3((*table)[j], pos.y, z));
        }
        return;
    }
    const auto& lanes = Global::RANDOM_OBJ_POSX;
    // Lays one row fewer than n, so n = 5 gives four. Draws 66 to 76 fill the middle lane, 77 to
    // 87 the two outer lanes, and higher ones all three.
    for (int row = 0; row < n - 1; ++row) {
        z += CoinOffset;
        if (a <= 76) {
            GenerateItems(Global::ITEM_COIN, glm::vec3(lanes[1], pos.y, z));
        } else if (a <= 87) {
            GenerateItems(Global::ITEM_COIN, glm::vec3(lanes[0], pos.y, z));
            GenerateItems(Global::ITEM_COIN, glm::vec3(lanes[2], pos.y, z));
        } else {
            GenerateItems(Global::ITEM_COIN, glm::vec3(lanes[0], pos.y, z));
            GenerateItems(Global::ITEM_COIN, glm::vec3(lanes[1], pos.y, z));
            GenerateItems(Global::ITEM_COIN, glm::vec3(lanes[2], pos.y, z));
        }
    }
}

std::vector<Item*> GameScene::GetItem(int _type) const {
    std::vector<Item*> out;
    GetItem(_type, out);
    return out;
}

void GameScene::GetItem(int _type, std::vector<Item*>& out) const {
    // Emptied but not freed, so a caller that passes the same vector again reuses its storage.
    out.clear();
    for (Item* item : list_items)
        if (item && item->Type == _type) out.push_back(item);
}

void GameScene::RemoveItemCollider() {
    for (int i = static_cast<int>(list_items.size()) - 1; i >= 0; --i)
        if (Item* item = list_items[i]) item->RemoveItemCollider();
}

void GameScene::ClearRoadItem() {
    for (Item* item : list_items) {
        if (!item) continue;
        if (engine::Node* n = item->transform.get()) {
            Item::EnsureCollider(n, item->Type);
            // Type indexes the rest positions, so a kind outside the array leaves its node where
            // it is.
            if (item->Type >= 0 && item->Type < static_cast<int>(Item::InitPositions.size()))
                n->setPosition(Item::InitPositions[item->Type]);
            item->SetActive(false, true);
        }
        // Marked even when the node is gone, because the list is about to forget the wrapper.
        item->released_ = true;
    }
    list_items.clear();

    for (int i = 0; i < Global::NPC_CAR_TYPE; ++i) {
        auto* pool = SafeObjPool<engine::Node>::GetPool(Global::P_CAR + i);
        if (!pool) continue;
        for (auto& slot : *pool) {
            engine::Node* n = slot.get();
            if (!n) continue;
            // Only cars carrying a rigid body are touched; the others keep their rotation.
            if (auto* rb = n->getComponent<engine::Rigidbody>()) {
                engine::Node::destroy(rb);
                n->setEulerAngles(kParkedCarEuler);
            }
        }
    }
    // Goes through the pools as well, to reach item nodes that no list entry pointed to.
    for (int i = 0; i < static_cast<int>(Global::ITEM_NAME.size()); ++i) {
        auto* pool = SafeObjPool<engine::Node>::GetPool(Global::P_ITEM + i);
        if (!pool) continue;
        for (auto& slot : *pool) {
            engine::Node* n = slot.get();
            if (!n) continue;
            Item::EnsureCollider(n, i);
            n->setActive(false);
        }
    }
}

void GameScene::ResetClassState() {
    sceneIdx = 0;
    // Zero is below the limit of 1 in GetScene, so the next call draws a new kind and count.
    sceneLoop = 0;
    activeScene.reset();
    lastScene.reset();
    MainCameraTrans.reset();
    _instance.reset();
}

}  // namespace game
