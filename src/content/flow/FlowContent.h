#pragma once
// Scene data of the race flow: the race scene's dialog layer and the menu scene placeholder.
#include <string>

namespace engine {
class Node;
}

namespace content {

// Builds the race's dialog layer "Camera/Anchor/GameDlg" under the race UI's root node (the node
// tagged "GameUIRoot"), with "Background", "CountDown", "DlgPause", "DlgOver" and "Loading".
// Call it after the HUD is built: a "Camera" and "Anchor" already under the root are reused.
// The layer draws in front of the HUD; its background blocks the HUD only while a dialog that
// shows it is open, so the HUD keeps taking input once the countdown and the pause dialog close.
// Also makes sure a "Menu" scene exists to leave the race for. Returns the layer (none when
// uiRoot is none).
engine::Node* buildRaceDialogs(engine::Node* uiRoot);

// The line under "TAP TO START": how to steer and boost with what the player has at hand (a
// controller when one is connected, else a keyboard, else the phone's tilt and the NITRO
// button). The countdown's hint shows it each time it opens.
std::string controlsHint(bool keyboard, bool controller);

// Registers the menu scene "Menu" unless one is registered already (idempotent): a title and a
// "Play" control; a tap or click anywhere goes back to "Game" through the loading screen.
void registerFlowScenes();

// Builds that menu scene into the scene being loaded.
void buildMenuScene();

}  // namespace content
