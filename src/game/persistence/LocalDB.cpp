#include "game/persistence/LocalDB.h"
#include "engine/core/Log.h"
#include "engine/platform/SettingsStore.h"
#include "game/world/Global.h"
#include <algorithm>
#include <climits>

namespace game {
namespace {
engine::SettingsStore& store() { return engine::SettingsStore::instance(); }
}

void LocalDB::Init() {
    if (_hasInit) return;
    _hasInit = true;
    rankList();
    // A number saved as text (another tool or a hand edit) still counts; say so once.
    for (const char* key : {SOUND_OFF, GOLD, UNLOCK_CAR, SELECT_CAR, FIRST_OPEN}) {
        if (!store().holdsText(key)) continue;
        const std::string text = store().getString(key);
        const int asNumber = store().getInt(key, INT_MIN);
        engine::Log::error("the saved " + std::string(key) + " holds the text \"" + text.substr(0, 40) + "\"; " +
                           (asNumber != INT_MIN || store().getInt(key, 0) == INT_MIN
                                ? "read as the number " + std::to_string(asNumber)
                                : std::string("it counts as unset")));
    }
    setSoundOff(soundOff());
    const int savedGold = store().getInt(GOLD, 0);
    if (savedGold != std::clamp(savedGold, 0, GOLD_LIMIT))
        engine::Log::error("the saved gold " + std::to_string(savedGold) + " is out of range; it counts as " +
                           std::to_string(gold()));
    _selectCar = store().getInt(SELECT_CAR, 0);
    // Only an owned car of the garage may be selected. The range check comes first: a shift
    // count wrapped at 32 would let 32..39 pass as owned, and an index past the last car would
    // reach beyond the car tables.
    const uint32_t owned = unlockCar();
    if (_selectCar < 0 || _selectCar >= Global::MAX_CAR_NUM || ((owned >> _selectCar) & 1u) == 0)
        _selectCar = 0;
}

const std::vector<RankObj>& LocalDB::rankList() {
    if (!_rankList) {
        _rankList.emplace();
        const std::string text = store().getString(RANK_LIST, "");
        std::string error;
        if (!text.empty() && !RankObj::listFromJson(text, *_rankList, error)) {
            engine::Log::error("the saved rank list is damaged (" + error + "); kept the " +
                               std::to_string(_rankList->size()) + " good entries");
        }
    }
    return *_rankList;
}

void LocalDB::addScore(const std::string& pname, int score) {
    rankList();
    std::vector<RankObj>& list = *_rankList;
    list.emplace_back(pname, score);
    // Best first; an entry that ties an existing score ranks below it.
    std::stable_sort(list.begin(), list.end(),
                     [](const RankObj& a, const RankObj& b) { return a.score() > b.score(); });
    if (list.size() > static_cast<size_t>(Global::MAX_RANK_SIZE)) list.resize(Global::MAX_RANK_SIZE);
    const std::string text = RankObj::listToJson(list);
    store().setString(RANK_LIST, text);
    engine::Log::info(text);
}

void LocalDB::replaceScore(const RankObj& previous, const std::string& pname, int score) {
    rankList();
    std::vector<RankObj>& list = *_rankList;
    if (const auto it = std::find(list.begin(), list.end(), previous); it != list.end()) list.erase(it);
    addScore(pname, score);
}

bool LocalDB::soundOff() { return intToBool(store().getInt(SOUND_OFF, 0)); }
void LocalDB::setSoundOff(bool value) { store().setInt(SOUND_OFF, boolToInt(value)); }

int LocalDB::gold() { return std::clamp(store().getInt(GOLD, 0), 0, GOLD_LIMIT); }
void LocalDB::setGold(int value) { store().setInt(GOLD, std::clamp(value, 0, GOLD_LIMIT)); }

uint8_t LocalDB::unlockCar() { return static_cast<uint8_t>(store().getInt(UNLOCK_CAR, 1) & 0xFF); }
void LocalDB::setUnlockCar(uint8_t value) { store().setInt(UNLOCK_CAR, value); }

int LocalDB::selectCar() { return _selectCar; }
void LocalDB::setSelectCar(int value) {
    _selectCar = value;
    store().setInt(SELECT_CAR, value);
}

bool LocalDB::getFirstOpen() { return intToBool(store().getInt(FIRST_OPEN, 1)); }
void LocalDB::updateFirstOpen(bool state) { store().setInt(FIRST_OPEN, boolToInt(state)); }

void LocalDB::save() { store().save(); }
bool LocalDB::hasUnsavedGold() { return store().isUnsaved(GOLD); }

void LocalDB::Clear() {
    store().deleteAll();
    // The list in memory mirrors the stored key; left alone, the next score would write the
    // deleted entries back.
    if (_rankList) _rankList->clear();
}

void LocalDB::reset() {
    _rankList.reset();
    _selectCar = -1;
    _hasInit = false;
}

}  // namespace game
