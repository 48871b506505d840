/*
 * Routes the quit dialog's buttons by the name of the node last hit: confirm closes the dialog
 * before calling the store service, cancel goes to the OnCancel handler, and exit asks the engine
 * to quit.
 */
#include "game/screens/QuitDlg.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "game/services/TolvoSdk.h"

namespace game {

void QuitDlg::OnBtnClick() {
    PlayClickSound();
    const std::string name = lastHitName();
    if (name == "confirmBtn") {
        OnConfirm();
    } else if (name == "cancelBtn") {
        OnCancel();
    } else if (name == "exitBtn") {
        OnExit();
    }
}

void QuitDlg::OnConfirm() {
    Hide();
    TolvoSdk::Instance()->Rate();
}

void QuitDlg::OnExit() {
    engine::Log::info("QuitDlg: quitting");
    engine::Engine::requestQuit();
}

}  // namespace game
