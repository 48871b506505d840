/*
 * Starts the ad listener, a connection probe and a one-round timer that initialises the SDK; the
 * static hasInit is set before them, so a later instance only disables itself.
 */
#include "game/services/InitZelmi.h"
#include "game/services/BrascTimer.h"
#include "game/services/NetUtil.h"
#include "game/services/TolvoSdk.h"
#include "game/services/TolvoSdkListener.h"

namespace game {

void InitZelmi::awake() {
    if (hasInit) {
        setEnabled(false);
        return;
    }
    hasInit = true;
    if (TolvoSdkListener* listener = TolvoSdkListener::Instance()) listener->setEnabled(true);
    NetUtil::checkConnection(nullptr, PING_COUNT);
    BrascTimer::Start(SDK_INIT_DELAY, 1, nullptr, [] { TolvoSdk::Instance()->Init(); }, true);
}

}  // namespace game
