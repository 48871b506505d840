#pragma once
// The game's own UI images, painted in code the first time each is asked for and then shared:
// power-up icons, the coin, hearts for the lives bar, the speed bar, the nitro and pause
// buttons, and the crash vignette. One image pixel is one UI unit at natural size.
#include "engine/render/Texture.h"

namespace content::ui {

enum class Icon {
    Magnet,       // 96 x 96: a red horseshoe magnet with silver tips
    Shield,       // 96 x 96: a blue shield with a white star (invincibility)
    Heart,        // 48 x 48: one life
    Coin,         // 64 x 64: a gold coin with a star
    SpeedBarFill, // 256 x 24: green to yellow to red, rounded ends
    Nitro,        // 200 x 200: a round orange button with a white flame
    Pause,        // 96 x 96: a dark round button with two white bars
    Vignette,     // 90 x 160: transparent centre, red edges (stretched over the screen)
    Glow,         // 64 x 64: a soft white spot (highlights behind texts and icons)
};

const engine::TexturePtr& icon(Icon which);

}  // namespace content::ui
