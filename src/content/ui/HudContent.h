#pragma once
// The race HUD's layout: the node "GameUI" with the HUD component, under "Camera/Anchor" of the
// race's UI tree. Score, gold and time at the top, the pause button "PauseBtn" in the top-right
// corner, the lives bar "Life" and the power-up icons down the left side, the speed with its
// bar at the bottom left, the nitro button "NitroBtn" large at the bottom right, the speed-up
// notice, three floating bonus texts and the crash effect. White text with dark outlines on
// translucent dark panels, so it reads over a day, dusk or night road.
//
// The race scene builds it under its UI root (a node that is not named "UIRoot", so that the
// race dialogs' popup layer never switches the HUD's input off), then the dialogs:
//   engine::Node* uiRoot = content::ui::buildUIRoot("GameUIRoot", "GameUIRoot");
//   content::buildHud(uiRoot);
//   content::buildRaceDialogs(uiRoot);
namespace engine {
class Node;
}

namespace content {

// Returns the HUD node (none when uiRoot is none). Adds the UI root component, "Camera" and
// "Anchor" when the node does not have them yet.
engine::Node* buildHud(engine::Node* uiRoot);

}  // namespace content
