#pragma once
// The scenes' sound players and their clip tables.
//
// The race scene's builder adds its player with buildRaceSoundPlayer(), the menu scene's with
// buildMenuSoundPlayer(); each is a node "Audio" carrying a game::BrascAudio whose clip table is
// indexed by that scene's sound ids (Global::AU_GAME, Global::AU_MAIN). The race's background
// tracks are bg1 and bg2, one of them at a time; the menu's is menuSound.
#include "engine/audio/Audio.h"
#include <vector>

namespace engine {
class Node;
}

namespace content {

// Entry i is the clip of sound id i.
std::vector<engine::AudioClipPtr> raceClipTable();
std::vector<engine::AudioClipPtr> menuClipTable();

engine::Node* buildRaceSoundPlayer(engine::Node* parent = nullptr);
engine::Node* buildMenuSoundPlayer(engine::Node* parent = nullptr);

}  // namespace content
