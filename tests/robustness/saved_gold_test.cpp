// A saved gold balance taken from a damaged or edited settings file: whatever the file holds,
// the balance the game works with stays in range, so a coin added to it cannot overflow.
#include "persistence/PersistFixture.h"
#include "game/world/Global.h"
#include <sqlite3.h>
#include <algorithm>
#include <climits>
#include <string>

namespace {

using game::LocalDB;

class SavedGold : public PersistFixture {
protected:
    // The file as another program left it: the gold key holds any 64-bit integer.
    void storeInFile(int64_t gold) {
        store().setInt(LocalDB::GOLD, 0);
        store().save();
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(settingsFile().c_str(), &db), SQLITE_OK);
        const std::string sql = "UPDATE settings SET value = " + std::to_string(gold) + " WHERE key = '.gold'";
        ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
        restart();
    }
};

TEST_F(SavedGold, OutOfRangeBalancesAreHeldWithinTheLimit) {
    struct Case { int64_t stored; int reads; int afterCoin; bool logged; };
    const Case cases[] = {
        {1234, 1234, 1234 + game::Global::COIN, false},
        {LocalDB::GOLD_LIMIT, LocalDB::GOLD_LIMIT, LocalDB::GOLD_LIMIT, false},
        {INT_MAX - 2, LocalDB::GOLD_LIMIT, LocalDB::GOLD_LIMIT, true},
        {INT64_MAX, LocalDB::GOLD_LIMIT, LocalDB::GOLD_LIMIT, true},
        {INT64_MIN, 0, game::Global::COIN, true},
    };
    for (const Case& c : cases) {
        storeInFile(c.stored);
        errors.clear();
        LocalDB::Init();
        EXPECT_EQ(LocalDB::gold(), c.reads) << c.stored;
        EXPECT_EQ(errors.size(), c.logged ? 1u : 0u) << c.stored;
        LocalDB::setGold(LocalDB::gold() + game::Global::COIN);  // a coin picked up
        EXPECT_EQ(LocalDB::gold(), c.afterCoin) << c.stored;
    }
}

// The gold key holding a text (another tool wrote it, or a hand edit): a whole number in it is
// the balance, said once; the next save writes it back as an integer.
TEST_F(SavedGold, ABalanceWrittenAsTextIsStillTheBalance) {
    struct Case { const char* stored; int reads; };
    const Case cases[] = {
        {"500", 500}, {" 42 ", 42}, {"+7", 7}, {"-30", 0}, {"99999999999999999999", LocalDB::GOLD_LIMIT},
        {"", 0}, {"5e2", 0}, {"12 gold", 0}, {"-", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        store().setString(LocalDB::GOLD, c.stored);
        store().save();
        restart();
        errors.clear();
        LocalDB::Init();
        EXPECT_EQ(LocalDB::gold(), c.reads);
        EXPECT_EQ(LocalDB::gold(), c.reads) << "read again";
        ASSERT_FALSE(errors.empty()) << "the text is reported";
        EXPECT_NE(errors[0].find(std::string("holds the text \"") + c.stored + "\""), std::string::npos) << errors[0];
        const size_t logged = errors.size();
        LocalDB::setGold(LocalDB::gold() + game::Global::COIN);  // a coin picked up
        LocalDB::save();
        EXPECT_EQ(errors.size(), logged) << "one line per key and run";
        restart();
        errors.clear();
        EXPECT_EQ(LocalDB::gold(), std::min(c.reads + game::Global::COIN, LocalDB::GOLD_LIMIT));
        EXPECT_EQ(errors, std::vector<std::string>{}) << "stored as an integer now";
    }
}

}  // namespace
