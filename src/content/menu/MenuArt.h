#pragma once
// The menu's own images, painted in code the first time each is asked for and then shared.
#include "engine/render/Texture.h"

namespace content::menu {

enum class Art {
    Backdrop,   // 180 x 320, stretched over the screen: a dusk sky over a road running to the horizon
    ArrowLeft,  // 112 x 112: a round button with a chevron pointing left
    ArrowRight, // 112 x 112: the same pointing right
    Back,       // 96 x 96: a round button with a back arrow
    Padlock,    // 160 x 160: a closed padlock
    SoundOn,    // 96 x 96: a speaker with sound waves
    SoundOff,   // 96 x 96: a speaker crossed out
    GiftBox,    // 160 x 160: a wrapped present
};

const engine::TexturePtr& art(Art which);

}  // namespace content::menu
