#pragma once
// The race controller: one component on the race camera that owns a race from the opening
// countdown to the game-over screen. Every frame it advances the race state machine; while
// racing it steers and speeds the player's car, moves traffic and the police car, tests
// collisions and pickups, adds score, streams the road and moves the camera (it is the camera).
#include "engine/render/Material.h"
#include "engine/scene/Component.h"
#include "engine/scene/Node.h"
#include "engine/scene/Object.h"
#include "engine/math/Bounds.h"
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace engine {
class Camera;
class Collider;
class ParticleSystem;
}  // namespace engine

namespace game {

class GameUI;
class GameScene;
class PoliceCar;
class SpeedItem;
class Item;
class TimerObj;

class Game : public engine::Component {
public:
    // Race states. 3, 4, 6, 8 and 9 are not race states (pausing is Global::m_gamePause).
    static constexpr int ST_START = 0;          // car drives in ahead of the camera
    static constexpr int ST_RUN = 1;            // normal racing
    static constexpr int ST_OVER = 2;           // race over
    static constexpr int ST_AFTER_COLLIDE = 5;  // crash in progress
    static constexpr int ST_RESET = 7;          // camera catches up with the crashed car
    static constexpr int ST_COUNTDOWN = 10;     // race start: car drives in behind the countdown
    static constexpr int ST_DEMO = 11;          // car cruises until the countdown ends

    enum class SPEED_STATE { NORMAL = 0, SPEED_UP = 1, SLOW_DOWN = 2, BRAKE = 3 };

    // Camera tuning; the scene may override the defaults.
    class CameraSet {
    public:
        bool followX = true;         // follow the car sideways (else drift back to x = 0)
        glm::vec3 angle{0.0f};       // the camera's Euler angles in degrees
        float height = 5.0f;         // above the car
        float normalDistance = 7.0f; // behind the car when not boosting
        float nitroDistance = 8.0f;  // behind the car while boosting
        float followSpeed = 4.0f;    // smoothing rate per second
        float normalFOV = 60.0f;
        float nitroFOV = 75.0f;
    };

    // ---- Instance fields ----------------------------------------------------------------------
    glm::quat targetRotation{1.0f, 0.0f, 0.0f, 0.0f};
    bool isWatchAdResume = false;
    CameraSet cameraSet;
    engine::Ref<engine::Node> policeCar;               // the scene's police node
    std::vector<engine::Ref<engine::Node>> weather;    // one is enabled per race scene
    std::unique_ptr<PoliceCar> police;
    glm::vec3 baseCarSpeed{0.0f, 0.0f, 70.0f};
    engine::Ref<engine::Node> mycarTrans;
    engine::Ref<engine::Node> mycar;
    engine::Ref<engine::Collider> mycarCollider;
    std::vector<engine::MaterialPtr> mycarAllMaterials;
    std::vector<const engine::Shader*> mycarOriginShaders;
    engine::Ref<engine::Node> cameraTrans;
    float speed_after_collide = 20.0f;
    int _curState = -1;
    float last_magnetic_time = 0.0f;
    float last_god_time = 0.0f;
    const engine::Shader* alphaColor_shader = nullptr;
    engine::Ref<GameUI> ui;
    engine::Ref<GameScene> scene;
    SPEED_STATE _curSpeedState = SPEED_STATE::NORMAL;
    engine::Ref<engine::Camera> mainCam;
    bool isUpdateCarSpeed = false;
    float camStartZ = 30.0f;
    float curCamDis = 7.0f;
    engine::Ref<engine::Node> nitroEffect, stopNitroEffect, speedObjEffect;
    engine::Ref<engine::Node> carEffects;
    engine::Ref<engine::ParticleSystem> goldEffect, toolEffect;
    std::map<std::string, std::vector<engine::Ref<engine::Node>>> objPool;
    std::map<std::string, bool> objTemplatePool;  // resource paths whose template is loaded
    std::vector<engine::Ref<SpeedItem>> speedItems;
    float gameTime = 0.0f;
    bool forceSpeed = false;
    // Counts the races this controller has set up (a restart is a new race, a revival is not),
    // so that what belongs to one race can tell it from the next.
    int raceNumber = 0;
    // Gold collected in a running race is saved at most once a GOLD_SAVE_INTERVAL (game time),
    // in the frame step, never in the physics step, and only when it changed.
    static constexpr float GOLD_SAVE_INTERVAL = 1.0f;
    float lastGoldSaveTime = 0.0f;

    // ---- Class-wide fields --------------------------------------------------------------------
    static inline glm::vec3 _moveAcc{0.0f};
    static inline glm::vec3 _moveSpeed{0.0f};
    static inline glm::vec3 cameraInitialPos{0.0f};
    static inline float maxSpeed = 0.0f;
    static inline glm::vec3 mycarInitialPos{0.0f};
    static inline glm::quat mycarInitRotation{1.0f, 0.0f, 0.0f, 0.0f};
    static inline glm::vec3 cameraMove{0.0f};
    static inline int selectCar = 0;

    // ---- Properties ---------------------------------------------------------------------------
    // The recorded race controller, else the one found in the loaded scene.
    static Game* Instance();
    // Puts every class-wide race value back to its start value, for a new race in the same
    // process (tests, benchmarks): the last traffic car's time above all, which left at the end
    // of an earlier race would hold the traffic back.
    static void ResetRaceClassState();

    int state() const { return _curState; }
    void setState(int v);  // entry actions of v, then v is stored

    int carLife() const;
    void setCarLife(int v);  // clamped to the car's lives, plus a pending ad bonus life

    static glm::vec3 moveSpeed() { return _moveSpeed; }
    static void setMoveSpeed(const glm::vec3& s);  // clamped to 0..maxSpeed; HUD and multiplier
    static glm::vec3 moveAcc();
    static void setMoveAcc(const glm::vec3& a) { _moveAcc = a; }

    SPEED_STATE curSpeedState() const { return _curSpeedState; }
    void setCurSpeedState(SPEED_STATE v);

    void setSoundOff(bool value);

    // ---- Race flow ----------------------------------------------------------------------------
    void FirstStart();
    void InitGame();
    void StartCountDown();
    void StartGame();
    void RestartGame();
    void Dispose();
    void Reset();
    void Revival();
    void WatchAdResume();
    void WatchAdEnd();
    void GC();
    void ShowBanner();
    void UpdateCar();
    void updateState();
    void SaveGoldOnTheWay();

    // ---- Player car ---------------------------------------------------------------------------
    void LoadMyCar();
    void checkCarMaterial(engine::Node* obj);
    void SetCarHiding();
    void SetCarUnHiding();
    void ShowCarGas(bool state);
    void ShowMyCar();

    // ---- Speed --------------------------------------------------------------------------------
    void updateSpeedUpState(bool speedUp);
    void UpdateCarSpeed();
    void ResetSpeed() { setCurSpeedState(SPEED_STATE::NORMAL); }
    void generateSpeedItem();

    // ---- Steering -----------------------------------------------------------------------------
    void UpdateMyCarByGravitySense();

    // ---- Camera -------------------------------------------------------------------------------
    void camNormalFollow();
    void camNitroFollow();
    void camMoveForwardSelf();
    void ReviseCameraX(const glm::vec3& pos);

    // ---- Collisions, pickups, score -----------------------------------------------------------
    void UpdateDetectCollisionWithCars();
    void DetectCollisionWithItems();
    static void GetCoin(Item* item, bool destroyFlag);
    void UpdateScore();
    glm::vec3 GetPhyWorldPoint() const;
    static bool IsPointInBounds(const engine::Bounds& bounds, const glm::vec3& point);
    glm::vec3 GetScreenPoint(const glm::vec3& worldPoint) const;

    // ---- Name-keyed node pool -----------------------------------------------------------------
    engine::Node* getObj(const std::string& objName);
    void recycleObj(engine::Node* objTrans);

    // ---- Component callbacks ------------------------------------------------------------------
    Game();
    ~Game() override;
    void awake() override;
    void update() override;
    void onDestroy() override;

    // Crashes since the race scene was loaded (the run summary reports it).
    static inline int crashCount = 0;
    // Coins taken since the race scene was loaded.
    static inline int coinCount = 0;

private:
    static inline engine::Ref<Game> _instance;

    void stepRun();
    void stepStart();
    void stepCountDown();
    void stepDemo();
    void stepAfterCollide();
    void stepReset();
    void advanceCar();
    void speedStep();
    void handleSpeedItems();
    void endSpeedPad(engine::Ref<engine::Node> pad);
    void camFollow(float distance, float fov);
    void restartEffect(engine::ParticleSystem* effect);
    void actOnItem(Item* item);
    void traceRace();

    std::shared_ptr<TimerObj> gcTimer;
    int lastTracedSecond = -1;
    std::vector<Item*> coinBuffer;  // reused by the magnet pull
};

}  // namespace game
