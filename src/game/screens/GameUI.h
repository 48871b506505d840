#pragma once
// The race HUD: score, gold, race time, speed with its bar, the lives bar, the magnet and
// invincibility icons with their end-of-power warnings, the speed-up notice, floating bonus
// texts for near misses, the crash effect, and the pause and nitro buttons. The race controller
// pushes values in; the game-over screen reads score and gold back from the labels where they
// live. Its start registers the race mediator with the notification hub, which starts the race.
//
// Layout: the scene binds the labels, the speed bar and the effect nodes; the lives bar, the
// bonus texts, the notice, the icons and the nitro gauge are children of the HUD's node found by
// name when it starts ("Life", "AddScoreTxt1".."3", "SpeedUp", "IconMagnet", "IconSuper", "Nos").
#include "engine/scene/Component.h"
#include "engine/scene/Node.h"
#include "engine/scene/Object.h"
#include "engine/ui/Widgets.h"
#include <functional>
#include <string>
#include <vector>

namespace game {

class GameUI : public engine::Component {
public:
    // The stored HUD, else the first one found in the loaded scene.
    static GameUI* Instance();

    // The nitro button is held.
    static inline bool speedUpPressBtn = false;

    static constexpr float SPEED_UP_NOTICE_TIME = 3.0f;
    static constexpr float BLINK_INTERVAL = 0.2f;
    static constexpr float ADD_SCORE_FLY_TIME = 0.5f;

    // ---- Bound in the scene ---------------------------------------------------------------------
    engine::Ref<engine::UILabel> scoreTxt;
    engine::Ref<engine::UILabel> goldTxt;
    engine::Ref<engine::UILabel> timeTxt;
    engine::Ref<engine::UILabel> speedTxt;
    engine::Ref<engine::UISprite> accSprite;      // the speed bar, a filled sprite
    engine::Ref<engine::Node> dieEffect;          // the crash effect
    engine::Ref<engine::Node> hitRoadSideEffect;  // the road-side hit tint (optional)

    // ---- Found by child name when it starts ---------------------------------------------------
    engine::Ref<engine::UISprite> _life;                  // "Life": its width is the lives bar
    std::vector<engine::Ref<engine::UILabel>> addScoreTxtList;  // "AddScoreTxt1", "2", "3"
    engine::Ref<engine::Node> speedUpSprite;              // "SpeedUp"
    engine::Ref<engine::UISprite> magnet;                 // "IconMagnet"
    engine::Ref<engine::UISprite> god;                    // "IconSuper"
    engine::Ref<engine::UISlider> nitroBar;               // "Nos"
    engine::Ref<engine::UIAnimation> nitroAnim;           // the gauge's animation, stopped at start

    // ---- State --------------------------------------------------------------------------------
    int selectCar = 0;          // the car being raced, for its top speed
    bool flashingCar = false;   // the player's car blinks while true
    float flashInterval = BLINK_INTERVAL;
    int curComboTimes = 0;      // near misses in the current combo
    float comboTime = 0;        // seconds before the combo lapses
    // Whether the speed-up notice and the crash effect are showing (their nodes follow).
    bool speedUpShown = false;
    bool dieEffectShown = false;

    // ---- Properties -----------------------------------------------------------------------------
    int score() const;          // parsed from the score label
    void setScore(int v);
    int gold() const;           // parsed from the gold label
    void setGold(int v);
    int time() const { return _timeNum; }  // race time, milliseconds
    void setTime(int ms);
    std::string timeStr() const;           // the time label's text
    float speed() const { return _speedNum; }
    void setSpeed(float value);            // clamped to the car's top speed; text and bar follow
    int life() const { return _lifeNum; }
    void setLife(int v);                   // the lives bar's width
    float lifeDeltaW() const { return _lifeDeltaW; }

    // ---- Operations ---------------------------------------------------------------------------
    void Reset(bool resetAll);
    void StartGame();
    void ShowManget();
    void HideMagnet(float duration);
    void ShowGod();
    void HideGod(float duration, std::function<void()> callback);
    void ShowSpeedUpSprite(bool value);
    void showDieEffect();
    void hideDieEffect();
    void ShowBlood(float alpha);
    void brushPastNpcCar();
    void ShowAddScoreTxt(float targetX, int scoreNum);
    void OnClickPause();
    void nitroPress();
    void nitroRelease();
    void updateNitroBarValue(float) {}
    void updateNitroBarState(bool) {}

    // "mm:ss:cc" of a race time in milliseconds; from an hour on only ":cc".
    static std::string FormatTime(int ms);

    void awake() override;
    void start() override;
    void update() override;
    void onDestroy() override;

private:
    static inline engine::Ref<GameUI> _instance;
    int _timeNum = 0;
    int _lifeNum = 0;
    float _speedNum = 0;
    float _lifeDeltaW = 0;
    // Where score, gold and time live when the layout has no label for them.
    int _scoreNum = 0;
    int _goldNum = 0;
    std::string _timeText = "00:00:00";
    int _mediatorName = 0;  // the mediator this HUD registered
    // Targets of the icons' timers when the layout has no icon nodes.
    char _magnetKey = 0;
    char _godKey = 0;

    engine::Routine hideSpeedUpLater();
    float baseSpeed() const;
    void cancelIconTimers(engine::UISprite* icon, const void* key);
    static void prepareIcon(engine::UISprite* icon);
    static void playWarning(engine::UISprite* icon);
};

}  // namespace game
