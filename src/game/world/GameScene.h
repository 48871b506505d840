#pragma once
// The streamed road and the items on it. Two segments are on the road at any time: the one the
// camera is on and the one right ahead; when the camera has passed the rear one it goes back to
// its pool and a segment of a random kind is laid after the front one. Every few seconds a coin
// group or a power-up is placed 500 units ahead of the camera.
#include "engine/scene/Component.h"
#include "engine/scene/Node.h"
#include "game/world/Global.h"
#include <glm/glm.hpp>
#include <string>
#include <vector>

namespace game {

class SceneObject;
class Item;

class GameScene : public engine::Component {
public:
    static constexpr float CoinOffset = 5.0f;  // spacing of coins along the road
    static constexpr int MinCoinNum = 5;       // row count of coin columns: 5 up to 11 excluded
    static constexpr int MaxCoinNum = 11;

    // Class-wide road state (lives for the whole run).
    static inline int sceneIdx = 0;    // kind of the segment being laid
    static inline int sceneLoop = 0;   // more segments that keep the current kind
    static inline engine::Ref<SceneObject> activeScene;  // the front segment
    static inline engine::Ref<SceneObject> lastScene;    // the rear segment
    static inline engine::Ref<engine::Node> MainCameraTrans;
    static inline bool itemPosInited = false;

    // Per race scene.
    bool isFirstLoad = true;
    std::vector<engine::Ref<SceneObject>> scenes;  // every segment of the race scene, set in the scene
    std::vector<Item*> list_items;                  // items on the road, oldest first
    float lastGenItemTime = 0.0f;
    float nextGenItemTime = 0.0f;

    // The registered component, else the one found in the loaded scenes.
    static GameScene* Instance();

    void awake() override;
    void start() override;
    void onDestroy() override;

    // Road.
    void InitScene();
    void makeRoomForTheRace();
    void UpdateGround();
    void GetScene();
    void ClearGround();
    void DestroyGameScene();
    // A new instance of the template at the resource path; none (and an error line) when missing.
    engine::Node* LoadObject(const std::string& _name);

    // Items.
    void UpdateItems();
    void GenerateAllItems();
    void GenerateItems(int type, const glm::vec3& pos);
    void GenerateCoins(const glm::vec3& pos);
    // Lays a coin group with a drawn row count (5..10) and shape (0..99), as GenerateCoins does.
    void LayCoins(const glm::vec3& pos, int rows, int shape);
    // The item kind of a draw in 0..99, and the lane x of a lane draw in 0..99.
    static int ItemKindForDraw(int a);
    static float LaneForDraw(int b);
    std::vector<Item*> GetItem(int _type) const;
    // The same into a caller's buffer (cleared first), for per-frame use without allocation.
    void GetItem(int _type, std::vector<Item*>& out) const;
    void RemoveItemCollider();
    void ClearRoadItem();

    // Forgets the class-wide road state (tests start from a clean slate).
    static void ResetClassState();

private:
    static inline engine::Ref<GameScene> _instance;
};

}  // namespace game
