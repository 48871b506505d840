#pragma once
// The menu scene's receiver of notifications. It finds the menu's screens on the base layer
// ("Camera/Anchor/MainUI" under the node tagged "BaseUIRoot") and its popups on the popup layer
// ("Camera/Anchor/Panel" under the node tagged "PopupUIRoot"), and turns the screens' requests
// into screen changes: main menu, help, rank, car selection, the rate and not-enough-gold
// dialogs, the extra-life offer, and the race's start through the loading screen. The main
// menu registers it when it starts; it removes itself when the race is loaded.
#include "engine/scene/Object.h"
#include "game/screens/Notifications.h"
#include <vector>

namespace game {

class BrascAudio;
class MainMenu;
class HelpDlg;
class RankDlg;
class SelectCarDlg;
class Loading;
class QuitDlg;
class NotEnoughGoldDlg;
class RateDlg;
class AdToolDlg;

class UIMediator : public Mediator {
public:
    static constexpr const char* BASE_ROOT_TAG = "BaseUIRoot";
    static constexpr const char* BASE_LAYER = "Camera/Anchor/MainUI";
    static constexpr const char* POPUP_ROOT_TAG = "PopupUIRoot";
    static constexpr const char* POPUP_LAYER = "Camera/Anchor/Panel";

    engine::Ref<BrascAudio> audio;                    // the scene's sound player, if any
    engine::Ref<MainMenu> main;                       // "MainMenu"
    engine::Ref<HelpDlg> help;                        // "HelpDlg"
    engine::Ref<RankDlg> rank;                        // "RankDlg"
    engine::Ref<SelectCarDlg> selectCar;              // "SelectCarDlg"
    engine::Ref<Loading> loading;                     // "Loading" (popup)
    engine::Ref<QuitDlg> quitDlg;                     // "QuitDlg" (popup)
    engine::Ref<NotEnoughGoldDlg> notEnoughGoldDlg;   // "NotEnoughGoldDlg" (popup)
    engine::Ref<RateDlg> rateDlg;                     // "RateDlg" (popup)
    engine::Ref<AdToolDlg> adDlg;                     // "LifeAD" (popup)

    std::vector<int> listNotificationInterests() const override;
    void handleNotification(const Notification& n) override;
    void onRegister() override;

    // The layers of the loaded menu scene, or none (with an error line).
    static engine::Node* FindBaseLayer();
    static engine::Node* FindPopupLayer();

private:
    void loadGame(const std::string& level);
};

}  // namespace game
