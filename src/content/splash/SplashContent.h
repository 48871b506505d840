#pragma once
// Scene data of the splash "Splash", the scene a run starts with: the publisher's card (a
// painted emblem "Logo" and the title "Label" over a dark backdrop) on a UI tree in front of
// everything, which loads the menu scene "MainMenu" beside itself and fades away; the app-wide
// Global, the one-time start of the advertising side, and the ad bridge.
#include "engine/render/Texture.h"

namespace content {

inline constexpr const char* SPLASH_SCENE_NAME = "Splash";
inline constexpr const char* SPLASH_ENTRY_SCENE = "MainMenu";
inline constexpr int SPLASH_CAMERA_DEPTH = 100;  // in front of every other UI tree

// The publisher's emblem: a road running into the distance under a nitro bolt, on a rounded
// badge (420 x 420 pixels).
engine::TexturePtr paintPublisherLogo();

// Builds the splash scene into the scene being loaded.
void buildSplashScene();

// Registers "Splash" (idempotent).
void registerSplashScene();

}  // namespace content
