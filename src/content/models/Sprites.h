#pragma once
// The effects' sprite sheet: soft shapes painted once at start-up into one small texture, so every
// effect and light of the race draws from the same texture (and batches). Each cell is white with
// its shape in alpha (a few cells also shade their colour); the effect's colour tints it. Every
// shape falls to nothing before the cell's rim, so no sprite shows a hard edge.
#include "engine/render/Texture.h"
#include <glm/glm.hpp>
#include <vector>

namespace engine {
class ParticleSystem;
}

namespace content::models {

enum class Sprite {
    Puff,    // a soft cloudy ball: smoke and dust
    Flame,   // a soft tongue, hottest at its root (the cell's bottom)
    Spark,   // a hot point in a faint glow; drawn stretched it makes a spark's streak
    Streak,  // a thin line bright at its head (the cell's top) and fading to its tail
    Glow,    // a wide soft halo: lamps seen at night
    Beam,    // a cone of light lying on the road: narrow and bright at the cell's bottom edge,
             // widening and fading to the top
    Flash,   // a round flare with four rays: the flash of an impact
    Trail,   // a soft band across the cell, fading from its bottom to nothing at its top
};
inline constexpr int SPRITE_COUNT = 8;
inline constexpr int SPRITE_CELL = 64;  // texels a side

// The sheet, painted on first use and kept for the whole run.
engine::TexturePtr spriteSheet();
// The cell of a sprite as (u0, v0, u1, v1); v0 is the cell's top.
glm::vec4 spriteRect(Sprite s);
// The alpha (0..1) of a sprite at a point of its cell (x, y from 0 to 1, y down): the shape
// the sheet holds, for tests and for painting.
float spriteAlpha(Sprite s, float x, float y);
// The Beam sprite's half width, in cell widths, at t along it (0 at the lamp end, 1 at the far
// end): the cone is empty beyond it, so a card may be cut to this outline.
float beamHalfWidth(float t);
// The rectangle of a sprite's cell (x, y from 0 to 1 across it, y down, as spriteAlpha) outside
// which every filtered sample of the sheet is clear, as corners going round as the cell's (0, 1),
// (0, 0), (1, 0), (1, 1) do: a sprite cut to it draws the same pixels over fewer.
std::vector<glm::vec2> spriteOutline(Sprite s);
// Gives a particle system the sheet, the sprite's cell and its outline.
void useSprite(engine::ParticleSystem& ps, Sprite s);

}  // namespace content::models
