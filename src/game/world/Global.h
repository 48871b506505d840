#pragma once
// The game's one place for numbers: fixed constants, tables that never change once built, the few
// race-wide values the race controller and the screens share, and the persistent app-wide
// component that holds the scene-configured car lists and routes the back key.
//
// Every table here is a compile-time constant, so it exists before any code (static initialisers
// of other files included) can read it. Derived entries are computed from the entries they follow.
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include "game/services/TolvoSdk.h"
#include <glm/glm.hpp>
#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace game {

class Global : public engine::Component {
public:
    // ---- Fixed constants -------------------------------------------------------------------
    static constexpr int FRAME_RATE = 30;                      // frames/s requested by menu and race
    static constexpr const char* DEFAULT_PLAYER_NAME = "Player1";
    static constexpr float ROAD_HALF_SIZE = 7.0f;              // the car stays within x = -7 .. +7
    static constexpr float MAX_CAR_TURN_ANGLE = 3.5f;          // limit of the steering value
    static constexpr int MAX_CAR_NUM = 4;                      // player cars
    static constexpr float MAGNET_DURATION = 16.0f;
    static constexpr float MAGNET_DISAPPEAR_WARNNING = 13.0f;  // last 3 s of the magnet
    static constexpr float GOD_DURATION = 10.0f;
    static constexpr float GOD_DISAPPEAR_WARNNING = 7.0f;      // last 3 s of invincibility
    static constexpr int COIN = 5;                             // gold per coin
    static constexpr int MAX_RANK_SIZE = 20;
    static constexpr float COIN_MOVE_DISTANCE = 30.0f;         // reach of the magnet
    static constexpr int MIN_SCENE_LOOP = 0;                   // extra repeats of a segment kind
    static constexpr int MAX_SCENE_LOOP = 0;

    // Pool keys: base + kind.
    static constexpr int P_EFFECT = 100;
    static constexpr int P_CAR = 200;
    static constexpr int P_ITEM = 300;
    static constexpr int P_SCENE = 400;
    static constexpr int P_SIZE_SCENE = 2;                     // instances of each segment kind
    static constexpr int P_SIZE_CAR = 2;                       // instances of each traffic kind

    // ---- Items -----------------------------------------------------------------------------
    static constexpr int ITEM_COIN = 0;
    static constexpr int ITEM_MAGNET = 1;
    static constexpr int ITEM_GOD = 2;
    static constexpr int ITEM_LIFE = 3;
    static constexpr int ITEM_OBSTACLE = 4;
    static constexpr std::array<const char*, 5> ITEM_NAME{"Item/Coin", "Item/Magnet", "Item/Hiding", "Item/Life",
                                                          "Item/Obstacle"};
    static constexpr std::array<int, 5> P_SIZE_ITEM{30, 1, 1, 1, 1};
    // Cumulative thresholds of a draw in 0..99; 101 lies above every draw, so every draw gives a kind.
    static constexpr std::array<int, 5> GENERATE_ITEM_RATE{40, 55, 65, 70, 101};
    static constexpr std::array<float, 2> GENERATE_ITEM_TIMESETP{2.0f, 5.0f};  // seconds between draws
    static constexpr glm::vec3 ITEM_UNINIT_POS{-99.0f, -99.0f, -99.0f};        // "not recorded yet"
    static constexpr float GENERATE_ITEM_DIS = 500.0f;                         // ahead of the camera
    static constexpr const char* SPEED_ITEM_NAME = "Item/Speed";

    // ---- Lanes and coin patterns -----------------------------------------------------------
    static constexpr std::array<float, 3> RANDOM_OBJ_POSX{-6.5f, 0.0f, 6.5f};
    static constexpr std::array<float, 10> ITEM_COIN_3_L_POS_X{0.0f, -1.1f, -1.7f, -2.1f, -2.4f,
                                                               -2.4f, -2.1f, -1.7f, -1.1f, 0.0f};
    static constexpr std::array<float, 10> ITEM_COIN_3_R_POS_X{0.0f, 1.1f, 1.7f, 2.1f, 2.4f,
                                                               2.4f, 2.1f, 1.7f, 1.1f, 0.0f};
    static constexpr std::array<float, 10> ITEM_COIN_4_L_POS_X{0.0f,   -0.16f, -0.44f, -1.22f, -1.72f,
                                                               -2.52f, -3.3f,  -4.02f, -4.74f, -5.04f};
    static constexpr std::array<float, 10> ITEM_COIN_4_R_POS_X{0.0f,  0.16f, 0.44f, 1.22f, 1.72f,
                                                               2.52f, 3.3f,  4.02f, 4.74f, 5.04f};
    static constexpr std::array<float, 10> ITEM_COIN_S_1_POS_X{0.0f, -1.1f, -1.5f, -1.1f, -0.2f,
                                                               0.2f, 1.1f,  1.5f,  1.1f,  0.0f};
    static constexpr std::array<float, 10> ITEM_COIN_S_2_POS_X{0.0f,  1.1f,  1.5f,  1.1f,  0.2f,
                                                               -0.2f, -1.1f, -1.5f, -1.1f, 0.0f};

    // ---- Road segments ---------------------------------------------------------------------
    static constexpr std::array<const char*, 4> SCENE_NAME{"scenes/scene1", "scenes/scene2", "scenes/scene3",
                                                           "scenes/scene4"};
    static constexpr int MAX_SCENE_NUM = static_cast<int>(SCENE_NAME.size());

    // ---- Player cars (index = saved car choice; car 0 is owned from the start) ---------------
    static constexpr std::array<int, 4> CAR_LIFE{1, 2, 3, 4};
    static constexpr std::array<int, 4> CAR_PRICE{2500, 5000, 10000, 50000};
    static constexpr std::array<float, 4> MY_CAR_MASS{3.0f, 4.0f, 5.0f, 8.0f};
    static constexpr std::array<float, 4> MY_CAR_DRAG{3.0f, 4.0f, 4.0f, 4.0f};
    static constexpr std::array<float, 4> MAX_CAR_SPEED{190.0f, 210.0f, 230.0f, 250.0f};
    static constexpr std::array<glm::vec3, 4> CAR_ACCS{glm::vec3(0, 0, 10), glm::vec3(0, 0, 15),
                                                       glm::vec3(0, 0, 18), glm::vec3(0, 0, 12)};
    static constexpr std::array<float, 4> CAR_HANDLE{1.0f, 1.5f, 2.0f, 2.5f};
    static constexpr glm::vec3 START_CAR_SPEED{0.0f, 0.0f, 70.0f};  // cruising speed at race start

    // Speed figure above the start speed per step of the score multiplier: (top speed - 70) x 0.125.
    static constexpr std::array<float, 4> SCORE_MULTI_STEP{
        (MAX_CAR_SPEED[0] - START_CAR_SPEED.z) * 0.125f, (MAX_CAR_SPEED[1] - START_CAR_SPEED.z) * 0.125f,
        (MAX_CAR_SPEED[2] - START_CAR_SPEED.z) * 0.125f, (MAX_CAR_SPEED[3] - START_CAR_SPEED.z) * 0.125f};

    // Grade badges of the car-selection screen.
    enum class CarRange { S = 0, A = 1, B = 2, C = 3, D = 4 };

    // ---- Traffic (index = car kind; kind 5, the police car, has mass and drag but no name) --
    static constexpr int CAR_BLUE = 0;
    static constexpr int CAR_GREEN = 1;
    static constexpr int CAR_OIL = 2;
    static constexpr int CAR_PIKA = 3;
    static constexpr int CAR_YELLOW = 4;
    static constexpr int POLICE_CAR_TYPE = 5;
    static constexpr std::array<const char*, 5> NPC_CAR_NAME{"Car/Car_Blue", "Car/Car_Green", "Car/Car_Oil",
                                                             "Car/Car_Pika", "Car/Car_Yellow"};
    static constexpr std::array<float, 6> NPC_CAR_MASS{2.0f, 3.0f, 10.0f, 3.0f, 3.0f, 3.0f};
    static constexpr std::array<float, 6> NPC_CAR_DRAG{2.0f, 3.0f, 4.0f, 3.0f, 3.0f, 4.0f};
    static constexpr int NPC_CAR_TYPE = static_cast<int>(NPC_CAR_NAME.size());
    // Range of a traffic car's speed (units/s), from the start speed.
    static constexpr std::array<float, 2> NPC_CAR_SPEED{START_CAR_SPEED.z * 0.6f, START_CAR_SPEED.z * 0.8f};
    static constexpr std::array<float, 2> NPC_CAR_SPACE{60.0f, 150.0f};  // extra distance ahead
    static constexpr float NPC_CAR_ALARM_DIS = 10.0f;
    static constexpr float POLICE_ACTIVE_INTERVAL = 10.0f;
    static constexpr int MIN_NPCCAR_ON_SCENE = 3;
    static constexpr int MAX_NPCCAR_ON_SCENE = 15;
    static constexpr float ADD_NPC_CAR_MAX_NUM_DIS = 0.005f;  // traffic limit growth per unit driven
    static constexpr float GENERATE_NPCCAR_DIS = 100.0f;
    static constexpr float GENERATE_NPCCAR_INTERVAL = 0.3f;

    // ---- Car-selection bar scales and rewards --------------------------------------------------
    static constexpr float MAX_SPEED = 400.0f;
    static constexpr float MAX_ACC = 30.0f;
    static constexpr float MAX_HANDLE = 5.0f;
    static constexpr int FREE_GOLD_COUNT = 1000;

    // ---- Speed-up steps --------------------------------------------------------------------
    static constexpr float SPEED_UP_DELAY_TIME = 30.0f;  // seconds of race time between steps
    static constexpr int SPEED_UP_NUM = 5;
    static constexpr float SPEED_UP_ADD = 10.0f;

    // ---- Sound ids (bodies of the sound notifications) --------------------------------------
    enum class AU_MAIN { menuSound = 0, click = 1 };
    enum class AU_GAME { collision = 0, click = 1, turn = 2, coins = 3, bg1 = 4, bg2 = 5, hurt = 6, run = 7,
                         start = 8, passcar = 9 };

    // ---- Shared race-wide values -------------------------------------------------------------
    static inline bool m_gamePause = false;
    static inline int m_scoreMultiFactor = 1;
    static inline float m_score = 0;
    static inline float m_distance = 0;
    static inline bool isShowMagnet = false;
    static inline bool isShowGod = false;
    static inline int maxNpcCarNum = 3;
    static inline bool adExtraLife = false;

    // The success action of the reward request in progress (the reward value is passed).
    static inline std::function<void(int)> freeCoinSuccess;
    // Ask for a rewarded video paying free gold (reward id 1) or a revival (reward id 0); the
    // action is kept in freeCoinSuccess, replacing an earlier one, and runs once a video has been
    // watched to the end. No ready video: nothing is shown and the player may ask again.
    static void getFreeCoin(std::function<void(int)> successEvent);
    static void getFreeRevive(std::function<void(int)> successEvent);
    // The ad-event subscriber of both: a finished video runs freeCoinSuccess and unsubscribes.
    static void watchAdFreeCoinSuccess(TolvoSdk::AdEventType adtype, int rewardId, const std::string& tag);

    // ---- The persistent component -------------------------------------------------------------
    struct Car {
        std::string name;          // shown on the selection screen
        std::string templatePath;  // prefab resource path the player's car is made from
    };

    // The single live Global; reads as none once its node is destroyed.
    static inline engine::Ref<Global> instance;
    // The stored instance, else one found in the loaded scenes, else a new persistent node "Global".
    static Global* Instance();

    // Scene-configured fields.
    float comboTime = 3.0f;                    // seconds a near-miss combo stays open
    float highSpeed = 100.0f;                  // near misses count above this speed
    std::vector<Car> myCars;                   // the four player cars in index order
    std::vector<std::string> npcCarTemplates;  // traffic templates in kind order (CAR_BLUE first)

    void awake() override;
    void update() override;

    // Resets the race-wide values to their start values (tests and a fresh run use it).
    static void resetShared();
};

} // namespace game
