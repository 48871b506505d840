#pragma once
// The game's own race scene "Game", loaded from the content with a fresh temporary data folder
// and driven into steady running at the traffic limit, for the benchmarks that measure a race
// frame (game logic in bench_race, drawing in bench_render).
//
// How the race is kept in steady running:
//  - The weather is chosen (the race controller picks one at random; the heaviest is night, in
//    which every car's headlight beams turn and fade).
//  - The player is invincible through the game's own invincibility flag (Global::isShowGod), set
//    again before every frame, so traffic and the police car never end the race. Everything else
//    runs as in a real race: the car weaves across the three lanes by tilt input (collecting coins
//    and power-ups on the way), nitro is held three seconds in ten (or all the time), speed pads
//    fire, the cruising speed rises, the police car comes and goes, and the road streams.
//  - The traffic limit Global::maxNpcCarNum is raised to its top value (15) at the start and the
//    warm-up drives on until the scored distance keeps it there by itself (2400 units, about
//    5,500 frames) and the police car has been on the road. The pools hold two cars of each of
//    the five traffic kinds, so at the limit the road carries up to ten traffic cars plus the
//    police car.
#include "engine/core/Engine.h"
#include <string>

namespace racebench {

enum class Nitro { Sometimes, Always };

// The player: taps through the countdown, then weaves from side to side with the tilt and holds
// nitro. Runs in the input phase, as a device would.
class BenchDriver : public engine::EngineSystem {
public:
    Nitro nitro = Nitro::Sometimes;
    void input() override;

private:
    long m_frame = 0;
};

struct RaceRun {
    std::string root;
    BenchDriver driver;
};

// Loads "Game" with the weather node named weatherNode ("Weather_Day", "Weather_Night") switched
// on and the traffic limit at its top. False when the scene or that weather is missing.
bool startRace(RaceRun& run, const char* weatherNode);
// Drives on until steady running at the traffic limit with the police car seen; the number of
// frames it took, or -1 when the race is not there after the longest warm-up (why is printed).
int warmUp();
bool raceRunning();
bool policeOnRoad();
bool nitroOn();
void endRace(RaceRun& run);

}  // namespace racebench
