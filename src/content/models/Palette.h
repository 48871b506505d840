/*
 * Supplies the RGBA constants, each with alpha 1, that the model builders pass to their geometry
 * calls. In the road code a colour goes in with each box, quad or wedge, and the parts then merge
 * into one lit and one glowing mesh. There is no state and no call order; `inline constexpr` lets
 * many sources include the header and share one definition. Several colours serve unrelated props,
 * so search for uses before retuning one.
 */
#pragma once
// The game's colours: flat, bright and readable on a small screen. The road is a mid-dark grey
// that stands apart from every sky and every ground; cars are saturated.
#include <glm/glm.hpp>

namespace content::models::palette {

using C = glm::vec4;

// Road.
inline constexpr C asphalt{0.30f, 0.30f, 0.33f, 1};
inline constexpr C asphaltSide{0.22f, 0.22f, 0.25f, 1};
inline constexpr C laneWhite{0.96f, 0.96f, 0.92f, 1};
inline constexpr C kerbRed{0.85f, 0.15f, 0.12f, 1};
// Also paints the bridge's stay cables, the boat hulls and the desert's reflector posts.
inline constexpr C kerbWhite{0.95f, 0.95f, 0.95f, 1};

// Grounds.
inline constexpr C grass{0.36f, 0.72f, 0.28f, 1};
// Shared by the countryside's fields and hills and the coast's islands.
inline constexpr C grassDark{0.25f, 0.56f, 0.2f, 1};
inline constexpr C pavement{0.62f, 0.62f, 0.6f, 1};
inline constexpr C water{0.12f, 0.52f, 0.88f, 1};
inline constexpr C waterLight{0.35f, 0.72f, 0.95f, 1};
inline constexpr C sand{0.93f, 0.78f, 0.48f, 1};
inline constexpr C sandDark{0.82f, 0.62f, 0.36f, 1};

// Scenery.
inline constexpr C trunk{0.45f, 0.28f, 0.14f, 1};
inline constexpr C leaf{0.16f, 0.55f, 0.2f, 1};
inline constexpr C leafLight{0.3f, 0.7f, 0.22f, 1};
inline constexpr C fence{0.9f, 0.88f, 0.8f, 1};
inline constexpr C rock{0.7f, 0.42f, 0.26f, 1};
inline constexpr C rockDark{0.55f, 0.32f, 0.2f, 1};
inline constexpr C cactus{0.25f, 0.6f, 0.28f, 1};
inline constexpr C steel{0.8f, 0.82f, 0.86f, 1};
inline constexpr C steelDark{0.45f, 0.47f, 0.52f, 1};
// The kerbs of every road kind use this, as do city roofs and the bridge.
inline constexpr C concrete{0.72f, 0.7f, 0.66f, 1};
inline constexpr C lampGlow{1.0f, 0.93f, 0.6f, 1};
inline constexpr C window{0.55f, 0.75f, 0.95f, 1};
// The city indexes this with a literal `rnd.pick(6)` in two places, so change those along with the
// number of entries. Its skyline multiplies the pick by (0.85, 0.85, 0.9, 1): the first entry's
// red drops from 0.95 to about 0.81, while alpha stays 1.
inline constexpr C buildings[] = {
    {0.95f, 0.55f, 0.35f, 1}, {0.55f, 0.7f, 0.95f, 1}, {0.95f, 0.85f, 0.45f, 1},
    {0.75f, 0.55f, 0.85f, 1}, {0.6f, 0.85f, 0.7f, 1},  {0.9f, 0.9f, 0.88f, 1},
};

// Cars.
inline constexpr C tyre{0.1f, 0.1f, 0.11f, 1};
inline constexpr C hub{0.78f, 0.8f, 0.84f, 1};
inline constexpr C glass{0.12f, 0.18f, 0.28f, 1};
inline constexpr C black{0.08f, 0.08f, 0.09f, 1};
inline constexpr C chrome{0.85f, 0.87f, 0.9f, 1};
inline constexpr C headLamp{1.0f, 0.97f, 0.78f, 1};
// Not just for cars: it colours the bridge towers' top lights in the glowing mesh and the desert's
// reflectors in the lit one.
inline constexpr C tailLamp{1.0f, 0.08f, 0.06f, 1};
inline constexpr C beam{1.0f, 0.95f, 0.75f, 1};

inline constexpr C playerRed{0.92f, 0.1f, 0.1f, 1};
inline constexpr C playerBlue{0.1f, 0.38f, 0.98f, 1};
inline constexpr C playerYellow{1.0f, 0.8f, 0.05f, 1};
inline constexpr C playerWhite{0.96f, 0.96f, 0.97f, 1};

inline constexpr C sedanBlue{0.2f, 0.45f, 0.85f, 1};
inline constexpr C vanGreen{0.15f, 0.68f, 0.3f, 1};
inline constexpr C tankerCab{0.95f, 0.45f, 0.08f, 1};
inline constexpr C tankerTank{0.88f, 0.88f, 0.9f, 1};
inline constexpr C pika{0.85f, 0.92f, 0.2f, 1};
inline constexpr C taxi{1.0f, 0.72f, 0.0f, 1};
inline constexpr C policeWhite{0.97f, 0.97f, 0.98f, 1};
inline constexpr C sirenRed{1.0f, 0.1f, 0.1f, 1};
inline constexpr C sirenBlue{0.1f, 0.35f, 1.0f, 1};

// Items.
inline constexpr C gold{1.0f, 0.82f, 0.1f, 1};
inline constexpr C goldDeep{0.95f, 0.62f, 0.05f, 1};
inline constexpr C magnetRed{0.92f, 0.1f, 0.12f, 1};
inline constexpr C shieldBlue{0.15f, 0.55f, 1.0f, 1};
inline constexpr C shieldLight{0.6f, 0.85f, 1.0f, 1};
inline constexpr C heartRed{1.0f, 0.15f, 0.3f, 1};
inline constexpr C padBase{0.1f, 0.12f, 0.22f, 1};
inline constexpr C padChevron{0.1f, 1.0f, 0.95f, 1};
inline constexpr C barrierOrange{1.0f, 0.45f, 0.0f, 1};

}  // namespace content::models::palette
