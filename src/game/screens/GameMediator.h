#pragma once
// The race scene's receiver of notifications: turns requests from the HUD, the dialogs and the
// race controller into calls on the race and its screens. Registered by the HUD when it starts;
// its registration starts the race.
//
// This version has no dialogs yet: the countdown is a stand-in that starts the race after the
// first tap or after 3 s, and the game-over dialog only pauses the race and saves.
#include "game/screens/Notifications.h"
#include <vector>

namespace game {

class GameMediator : public Mediator {
public:
    std::vector<int> listNotificationInterests() const override;
    void handleNotification(const Notification& n) override;
    void onRegister() override;

    // Ends the countdown: starts the race, or, after a revival video, lets the car drive in.
    static void EndCountDown();

private:
    void showCountDown();
    void showOver();
};

}  // namespace game
