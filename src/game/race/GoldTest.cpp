/*
 * Adds goldTest to the saved gold again on each start.
 */
#include "game/race/GoldTest.h"
#include "game/persistence/LocalDB.h"

namespace game {

void GoldTest::start() {
    LocalDB::setGold(LocalDB::gold() + goldTest);
    LocalDB::save();
}

}  // namespace game
