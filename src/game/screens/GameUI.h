#pragma once
// The race HUD: holds the running race's life count, score, gold, time and speed, the power-up
// icons' state and the car's blinking at the end of invincibility. The race controller pushes
// values in; the game-over screen reads score and gold back. Its start registers the race
// mediator with the notification hub, which starts the race.
//
// This version keeps the values without drawing widgets.
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include <functional>
#include <string>

namespace game {

class GameUI : public engine::Component {
public:
    // The stored HUD, else the first one found in the loaded scene.
    static GameUI* Instance();

    // The nitro button is held.
    static inline bool speedUpPressBtn = false;

    int score() const { return _scoreNum; }
    void setScore(int v);
    int gold() const { return _goldNum; }
    void setGold(int v);
    int time() const { return _timeNum; }  // race time, milliseconds
    void setTime(int ms);
    const std::string& timeStr() const { return _timeTxt; }
    float speed() const { return _speedNum; }
    void setSpeed(float value);
    int life() const { return _lifeNum; }
    void setLife(int v);

    void Reset(bool resetAll);
    void StartGame();
    void ShowManget();
    void HideMagnet(float duration);
    void ShowGod();
    void HideGod(float duration, std::function<void()> callback);
    void ShowSpeedUpSprite(bool value);
    void showDieEffect() { dieEffectShown = true; }
    void hideDieEffect() { dieEffectShown = false; }
    void ShowBlood(float alpha) { bloodAlpha = alpha > 0 ? alpha : 0; }
    void brushPastNpcCar();
    void ShowAddScoreTxt(float targetX, int scoreNum);
    void OnClickPause();
    void nitroPress();
    void nitroRelease();
    void updateNitroBarValue(float) {}
    void updateNitroBarState(bool) {}

    // "00:00:00" style text of a race time in milliseconds.
    static std::string FormatTime(int ms);

    int selectCar = 0;          // the car being raced, for its top speed
    bool flashingCar = false;   // the player's car blinks while true
    float flashInterval = 0.2f;
    int curComboTimes = 0;
    float comboTime = 0;

    // What the widgets would show.
    bool magnetShown = false;
    bool godShown = false;
    bool speedUpShown = false;
    bool dieEffectShown = false;
    float bloodAlpha = 0;

    void awake() override;
    void start() override;
    void update() override;
    void onDestroy() override;

private:
    static inline engine::Ref<GameUI> _instance;
    int _scoreNum = 0;
    int _goldNum = 0;
    int _timeNum = 0;
    std::string _timeTxt = "00:00:00";
    int _lifeNum = 0;
    float _speedNum = 0;
    int _speedUpSerial = 0;
    int _mediatorName = 0;  // the mediator this HUD registered
    // Targets of the power-up icons' timers (the icons themselves are widgets).
    int _magnetIcon = 0;
    int _godIcon = 0;
};

}  // namespace game
