#pragma once
// The car shop and the door to the race. One car model is shown at a time (a child of
// `carRoot` per car, in car order) with its name, class badge, price, life count and three bars
// (top speed, acceleration, handling). "LeftBtn"/"RightBtn" browse, "buyBtn" buys the car on
// show with gold, "playBtn" buys it if needed and starts the race with it, "backBtn" goes back.
// Browsing to an owned car makes it the selected car.
#include "engine/scene/Node.h"
#include "engine/scene/Object.h"
#include "game/screens/BaseUI.h"
#include <vector>

namespace engine {
class UILabel;
class UISprite;
}  // namespace engine

namespace game {

class SelectCarDlg : public BaseUI {
public:
    static constexpr const char* SHOW_CARS = "ShowCars";  // carRoot when it is not bound
    static constexpr float BAR_TWEEN_TIME = 0.3f;

    // Bound in the scene.
    engine::Ref<engine::Node> carRoot;                 // one child model per car, in car order
    std::vector<engine::Ref<engine::Node>> lifes;      // entry i shows car i's lives
    engine::Ref<engine::Node> lockMask;                // shown while the car on show is not owned
    engine::Ref<engine::Node> infoPanel;               // holds the label "price"
    engine::Ref<engine::UISprite> speedBar, accBar, handleBar;
    engine::Ref<engine::UILabel> carName;
    engine::Ref<engine::Node> rankSImg, rankAImg, rankBImg;

    // Found at the first Show.
    engine::Ref<engine::UILabel> price;  // "price" under infoPanel
    engine::Ref<engine::UILabel> gold;   // "gold" under the dialog
    engine::Ref<engine::Node> buy;       // "buyBtn" under the dialog

    int curCarIdx = 0;  // the car on show

    // The stored dialog, else the first one in the loaded scenes (then stored).
    static SelectCarDlg* Instance();

    void Show() override;
    void Hide() override;
    void _OnBackCommand() override;

    bool isCarLocked(int idx) const;
    void updateCurCar(int idx);
    void RefreshGold();
    void startRacing();
    void OnClick();

    void awake() override;
    void onEnable() override;

private:
    void findLabels();
    void buyCurrentCar();
    void tweenBar(engine::UISprite* bar, float to);
    int carPrice(int idx) const;
    bool m_labelsFound = false;
    static inline engine::Ref<SelectCarDlg> s_instance;
};

}  // namespace game
