#pragma once
// Everything the game remembers between runs: the sound switch, the gold balance, the owned
// cars, the selected car, whether the game has been opened before, and the local top-20 rank
// list. A class with only class-wide members over the engine's settings store; it names the
// keys, supplies the defaults, and keeps the rank list in memory.
#include "game/persistence/RankObj.h"
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace game {

class LocalDB {
public:
    static constexpr const char* SOUND_OFF = ".soundOff";
    static constexpr const char* RANK_LIST = ".ranklist";
    static constexpr const char* SELECT_CAR = ".selectCar";
    static constexpr const char* UNLOCK_CAR = ".unlockCar";
    static constexpr const char* GOLD = ".gold";
    static constexpr const char* FIRST_OPEN = "FstOp";

    // Once per run: loads the rank list, stores the sound switch so the key exists, and reads
    // the selected car (a car that is not owned falls back to car 0 for this run only).
    static void Init();

    // The rank list, best first; loaded from the store on first use, never reloaded.
    static const std::vector<RankObj>& rankList();
    // Adds an entry, keeps the best MAX_RANK_SIZE, and stores the list.
    static void addScore(const std::string& pname, int score);
    // The same for an entry that replaces one added before (the same race entered again with
    // another name, or a higher score after a revival): one entry equal to `previous` goes first.
    static void replaceScore(const RankObj& previous, const std::string& pname, int score);

    static bool soundOff();
    static void setSoundOff(bool value);
    // The balance stays within 0 .. GOLD_LIMIT, whatever the file holds, so that adding a
    // coin, a bonus or a reward to it can never run past the largest int.
    static constexpr int GOLD_LIMIT = 999999999;
    static int gold();
    static void setGold(int value);
    static uint8_t unlockCar();  // bit i set: player car i is owned
    static void setUnlockCar(uint8_t value);
    static int selectCar();      // -1 until Init has run
    static void setSelectCar(int value);
    static bool getFirstOpen();
    static void updateFirstOpen(bool state);

    // Writes the store's pending changes to disk in one transaction. The game calls it after
    // every completed player action (a purchase, a car chosen, the sound switched, a score
    // submitted, a race paused, ended, restarted or left) and, in a running race, for the gold
    // collected (see Game::SaveGoldOnTheWay), so a kill loses nothing the player finished.
    static void save();
    static bool hasUnsavedGold();  // the balance changed since the last save
    static void Clear();         // deletes every key of the store (and empties the rank list)

    static bool intToBool(int num) { return num > 0; }
    static int boolToInt(bool value) { return value ? 1 : 0; }

    // Forgets the in-memory state (rank list, selected car, init flag), as at the start of a
    // run. Tests use it after pointing the store at another folder.
    static void reset();

private:
    static inline std::optional<std::vector<RankObj>> _rankList;
    static inline int _selectCar = -1;
    static inline bool _hasInit = false;
};

}  // namespace game
