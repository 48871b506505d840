#pragma once
// Replay files: a run's input, frame by frame, with what it needs to start the same way and what
// it must end with. Plain text:
//
//   nitro-lanes replay 1          format version
//   game 0.1                      the game's version
//   seed 1234                     the random source's seed
//   screen 540 960                the drawable size at the start
//   scene Splash                  the first scene
//   car 0 | owned 1 | gold 0 | soundOff 0 | firstOpen 1    the saved settings the run starts from
//   name TEXT | ranklist TEXT     (when saved) the last name entered and the rank list, escaped
//                                 as script text is (\\ and \xHH)
//   input
//   FRAME VERB ARGS               script lines (engine/input/Script.h), only on frames where the
//                                 input changed, and two lines of the replay's own:
//   FRAME dt TICKS [TICKS2 ...]   from this frame on, each frame lasts TICKS/60 s (default 2);
//                                 further values go to the frames that follow, one a frame
//   FRAME sync CODES              one character a frame for the frames up to FRAME: a digest of
//                                 the frame's state, to find where a replay parts from its run
//   end
//   frames N | score S | distance D | gold G | crashes C      the run's summary at its end
//   best B                        the best score of the run's races
//   trace HASH                    the hash of its trace (engine/core/Trace.h), 16 hex digits
#include "engine/core/Engine.h"
#include "engine/input/Script.h"
#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace app {

struct ReplayHeader {
    int version = 1;
    std::string game;
    uint64_t seed = 0;
    int screenW = 540, screenH = 960;
    std::string scene;
    int car = 0, owned = 1, gold = 0, soundOff = 0, firstOpen = 1;
    std::optional<std::string> name, rankList;
    int sceneLine = 0;  // where the scene was named, for a message about it
};

// The summary values as JSON text ("null" outside a race), so they compare exactly.
struct ReplaySummary {
    int frames = 0;
    std::string score = "null", distance = "null", gold = "null", crashes = "null";
    std::string best = "null";  // the best race score of the run (its races may be several)
    uint64_t trace = 0;
    bool operator==(const ReplaySummary&) const = default;
};

struct ReplaySync {
    int frame = 0;        // the last frame it covers
    std::string codes;    // one a frame, oldest first
};

struct ReplayFile {
    ReplayHeader header;
    engine::Script script;
    std::vector<std::pair<int, int>> ticks;  // (first frame, ticks a frame), by frame
    std::vector<ReplaySync> syncs;           // by frame
    ReplaySummary summary;

    int ticksAt(int frame) const;
};

constexpr int REPLAY_VERSION = 1;
constexpr int DEFAULT_TICKS = 2;  // 1/30 s
constexpr int SYNC_FRAMES = 30;

// Reads a replay from text; on a fault returns nothing and sets error to "FILE:LINE: what".
std::optional<ReplayFile> parseReplay(std::string_view text, const std::string& fileName, std::string& error);
std::optional<ReplayFile> loadReplay(const std::string& path, std::string& error);

// The header for a run starting now: the saved settings as the store holds them.
ReplayHeader headerFromStore(uint64_t seed, const std::string& scene);
// Writes a header's settings into the current store and saves it.
void restoreSettings(const ReplayHeader& h);
// The run's summary now (after its last frame); bestScore: the best race score seen, if any.
ReplaySummary currentSummary(int frames, std::optional<int> bestScore = std::nullopt);
// The score of the race on the road now, if there is one.
std::optional<int> raceScore();
// This frame's digest character (call after the frame).
char frameCode();

std::string hex16(uint64_t v);

// A finished replay of a windowed run at `part` (".../replays/last.nlr.part") becomes last.nlr
// beside it, and also best.nlr when its best race score beats the one there (or there is none).
void keepReplay(const std::string& part, const ReplaySummary& summary);

// Writes a run's replay as it goes: the input lines into a fixed buffer, written out when it
// fills and at the end; nothing is allocated per frame.
class ReplayRecorder : public engine::InputObserver {
public:
    ~ReplayRecorder() override;
    // Opens `path` and writes the header (the screen size is taken now).
    bool begin(const std::string& path, ReplayHeader header);
    bool active() const { return m_file != nullptr; }
    // Before each frame: its number and length.
    void frameStart(int frame, int ticks);
    void inputComplete() override;
    // After each frame.
    void frameEnd(int frame);
    // Writes the footer and closes the file; false when anything could not be written.
    bool finish(const ReplaySummary& summary);
    void abandon();  // closes and removes the file

private:
    void put(const char* text, size_t n);
    void line(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    void flushTilts();
    void flushTicks();
    void fraction(char* out, size_t cap, float pixels, int size) const;
    void flushBuffer();

    std::FILE* m_file = nullptr;
    std::string m_path;
    bool m_failed = false;
    std::array<char, 1 << 16> m_buf{};
    size_t m_len = 0;
    int m_frame = 0;
    int m_ticks = DEFAULT_TICKS;
    // Changing frame times of consecutive frames, written as one line.
    int m_tickStart = 0, m_tickCount = 0, m_tickGap = 0;
    std::array<char, 256> m_tickLine{};
    size_t m_tickLen = 0;
    // What the playback has so far.
    int m_screenW = 0, m_screenH = 0;
    float m_tilt = 0;
    bool m_nitro = false;
    bool m_pointerHeld = false;
    float m_pointerX = 0, m_pointerY = 0;
    // Tilt values of consecutive frames, written as one line.
    int m_tiltStart = -1;
    int m_tiltCount = 0;
    std::array<char, 512> m_tiltLine{};
    size_t m_tiltLen = 0;
    // Digests of the frames since the last sync line.
    std::array<char, SYNC_FRAMES + 1> m_codes{};
    int m_codeCount = 0;
};

}  // namespace app
