#pragma once
// The game's sounds, made by the synthesizer (Synth.h) the first time each one is asked for:
//   effects  "collision" (crash), "click", "turn" (tyre swish), "coins" (two-note chime),
//            "hurt", "start" (countdown beep), "startLast" (rings over the last digit's beep, an
//            octave up), "passcar" (whoosh of a near miss)
//   loops    "run" (engine roar while boosting), "siren" (the police car's two tones),
//            "engine" (the player's car while cruising; its pitch follows the speed)
//   music    "bg1", "bg2" (race), "menuSound" (menu)
// Each clip is scaled to its loudness target (integrated loudness, synth::loudness), so the mix
// is set by how loud things sound, not by their peaks.
// Loops end where they begin: played with the source's loop flag they repeat without a click.
#include "engine/audio/Audio.h"
#include <string>
#include <vector>

namespace content::sounds {

// Every sound name, effects first.
const std::vector<std::string>& names();
bool exists(const std::string& name);
// Whether the sound is meant to be played looping.
bool isLoop(const std::string& name);
// The loudness in LUFS the clip is made to (−70 for an unknown name).
double targetLoudness(const std::string& name);

// The clip of a sound, made on first use and shared afterwards; none (and a logged error) for
// an unknown name.
engine::AudioClipPtr clip(const std::string& name);
// A freshly made clip, not shared (the synthesizer tool and tests).
engine::AudioClipPtr make(const std::string& name);

}  // namespace content::sounds
