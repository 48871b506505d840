#pragma once
// The menu's own images, painted in code the first time each is asked for and then shared.
#include "engine/render/Texture.h"

namespace content::menu {

enum class Art {
    Backdrop,   // 540 x 320: a dusk sky over a road running to the horizon; a phone shows the middle 180
                // (BACKDROP_SIZE units), a wide window more of the sides
    ArrowLeft,  // 112 x 112: a round button with a chevron pointing left
    ArrowRight, // 112 x 112: the same pointing right
    Back,       // 96 x 96: a round button with a back arrow
    Padlock,    // 160 x 160: a closed padlock
    SoundOn,    // 96 x 96: a speaker with sound waves
    SoundOff,   // 96 x 96: a speaker crossed out
    GiftBox,    // 160 x 160: a wrapped present
};

const engine::TexturePtr& art(Art which);

// The backdrop's pixels and the size in UI units it is laid out at (the middle third covers a
// phone's screen with a little to spare).
constexpr int BACKDROP_WIDTH_PX = 540, BACKDROP_HEIGHT_PX = 320;
constexpr float BACKDROP_WIDTH = 760.0f * 3.0f, BACKDROP_HEIGHT = 1352.0f;

}  // namespace content::menu
