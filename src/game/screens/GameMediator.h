#pragma once
// The race scene's receiver of notifications. It holds the race's dialogs (found on the dialog
// layer "Camera/Anchor/GameDlg" under the node tagged "GameUIRoot") and turns requests from the
// HUD, the dialogs and the race controller into calls: show the countdown, start, restart,
// pause and end the race, revive after a video, and leave for the menu scene through the
// loading screen; and it plays the race's sounds on the scene's sound player. The HUD registers
// it when it starts; its registration starts the race.
#include "engine/scene/Node.h"
#include "engine/scene/Object.h"
#include "game/screens/Notifications.h"
#include <vector>

namespace game {

class BrascAudio;
class CountDownShow;
class PauseDlg;
class OverDlg;
class Loading;

class GameMediator : public Mediator {
public:
    static constexpr const char* UI_ROOT_TAG = "GameUIRoot";
    static constexpr const char* DIALOG_LAYER = "Camera/Anchor/GameDlg";
    static constexpr const char* MENU_SCENE = "Menu";

    engine::Ref<BrascAudio> audio;         // the scene's sound player, or none
    engine::Ref<CountDownShow> countDown;  // "CountDown"
    engine::Ref<PauseDlg> pause;           // "DlgPause"
    engine::Ref<OverDlg> over;             // "DlgOver"
    engine::Ref<Loading> loading;          // "Loading"

    std::vector<int> listNotificationInterests() const override;
    void handleNotification(const Notification& n) override;
    void onRegister() override;

    // The dialog layer of the loaded race scene, or none.
    static engine::Node* FindDialogLayer();

private:
    void findDialogs();
    void leaveForMenu();
};

}  // namespace game
