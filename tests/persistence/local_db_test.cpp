// The game's saved data: defaults, the owned-cars mask and selected car, and the rank list's
// stored text, ordering, cut and reading of damaged text.
#include "PersistFixture.h"
#include "game/world/Global.h"
#include <algorithm>
#include <random>

using game::LocalDB;
using game::RankObj;

using LocalDBTest = PersistFixture;

// The mask 1 has only bit 0 set, so car 0 is the one owned car, which agrees with the selected car
// 0 that Init settles on.
TEST_F(LocalDBTest, FreshInstallReadsTheDefaults) {
    EXPECT_EQ(LocalDB::selectCar(), -1) << "no selected car before Init";
    LocalDB::Init();
    EXPECT_FALSE(LocalDB::soundOff());
    EXPECT_EQ(LocalDB::gold(), 0);
    EXPECT_EQ(LocalDB::unlockCar(), 1);
    EXPECT_EQ(LocalDB::selectCar(), 0);
    EXPECT_TRUE(LocalDB::getFirstOpen());
    EXPECT_TRUE(LocalDB::rankList().empty());
    EXPECT_TRUE(store().hasKey(".soundOff")) << "Init stores the sound switch so the key exists";
    // The fallback of -1 tells a stored 0 from a missing key.
    EXPECT_EQ(store().getInt(".soundOff", -1), 0);
    EXPECT_TRUE(errors.empty());
}

// The values pass through save and restart, because restart drops whatever was not saved. The
// store is read directly before that, to pin the keys and number forms used in the file.
TEST_F(LocalDBTest, SavedValuesComeBackNextRun) {
    LocalDB::Init();
    LocalDB::setGold(1234);
    LocalDB::setSoundOff(true);
    // Bits 0, 1 and 3 are set, 1 + 2 + 8 = 11, so car 3 is owned and Init can accept it as the
    // selected car after the restart.
    LocalDB::setUnlockCar(0b1011);
    LocalDB::updateFirstOpen(false);
    LocalDB::setSelectCar(3);
    LocalDB::save();
    EXPECT_EQ(store().getInt(".unlockCar"), 11);
    EXPECT_EQ(store().getInt(".soundOff"), 1);
    EXPECT_EQ(store().getInt("FstOp", -1), 0);

    restart();
    LocalDB::Init();
    EXPECT_EQ(LocalDB::gold(), 1234);
    EXPECT_TRUE(LocalDB::soundOff());
    EXPECT_EQ(LocalDB::unlockCar(), 0b1011);
    EXPECT_FALSE(LocalDB::getFirstOpen());
    EXPECT_EQ(LocalDB::selectCar(), 3);
}

// The stored integer is cut to one byte on reading: 300 is 256 + 44 and gives 44, 256 gives 0, and
// -1 has all its bits set and gives 255. No reset is needed between rows, since each read must
// reflect the value just stored.
TEST_F(LocalDBTest, OwnedMaskKeepsItsLowEightBits) {
    for (auto [stored, expected] : std::vector<std::pair<int, int>>{{300, 44}, {-1, 255}, {256, 0}, {15, 15}}) {
        store().setInt(".unlockCar", stored);
        EXPECT_EQ(LocalDB::unlockCar(), expected) << stored;
    }
}

TEST_F(LocalDBTest, SelectedCarThatIsNotOwnedFallsBackForThisRunOnly) {
    // Bit n of the mask stands for car n. With 0b1011, car 3 is accepted, but bit 2 is clear, so
    // car 2 falls back to 0. The rows with mask 0xFF show that the mask alone does not decide: 5
    // has its bit set and is still refused. A stored 33 also needs a range check before any shift,
    // as shifting a 32-bit int that far is undefined.
    struct Case { int stored; int mask; int expected; };
    const Case cases[] = {
        {2, 1, 0}, {1, 0b11, 1}, {3, 0b1011, 3}, {2, 0b1011, 0},
        {-1, 0xFF, 0}, {5, 0xFF, 0}, {8, 0xFF, 0}, {33, 0xFF, 0},  // no such car
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        store().setInt(".selectCar", c.stored);
        store().setInt(".unlockCar", c.mask);
        // Without this reset Init would do nothing from the second row on, and the car of the
        // first row would stay selected.
        LocalDB::reset();
        LocalDB::Init();
        EXPECT_EQ(LocalDB::selectCar(), c.expected);
        EXPECT_EQ(store().getInt(".selectCar"), c.stored) << "the stored choice stays";
    }
}

// Car 1 is owned under mask 3, so a second Init that read the store again would select it. The
// result 0 shows that the choice of the first call stands.
TEST_F(LocalDBTest, InitRunsOncePerRun) {
    LocalDB::Init();
    store().setInt(".selectCar", 1);
    store().setInt(".unlockCar", 3);
    LocalDB::Init();
    EXPECT_EQ(LocalDB::selectCar(), 0);
}

TEST_F(LocalDBTest, FirstScoreIsStoredAsCompactJson) {
    LocalDB::addScore("Ann", 100);
    // The text is in the store as soon as addScore returns. The save below is only needed to carry
    // it over the restart.
    EXPECT_EQ(store().getString(".ranklist"), R"([{"name":"Ann","score":100}])");
    LocalDB::save();
    restart();
    EXPECT_EQ(LocalDB::rankList(), (std::vector<RankObj>{{"Ann", 100}}));
}

TEST_F(LocalDBTest, NamesAreEscapedAndReadBack) {
    struct Case { std::string name; std::string json; };
    const std::vector<Case> cases = {
        {"Ren\xC3\xA9", R"(Ren\u00E9)"},
        {"\xF0\x9F\x98\x80", R"(\uD83D\uDE00)"},             // outside the first plane: a surrogate pair
        {"\xE2\x82\xAC", R"(\u20AC)"},
        {"a\"b\\c", R"(a\"b\\c)"},
        {"\b\t\n\f\r", R"(\b\t\n\f\r)"},
        {std::string("\x01\x1F\x7F", 3), R"(\u0001\u001F\u007F)"},
        {" /~{}[]:,", " /~{}[]:,"},
        {"", ""},
    };
    // The expected list and the expected text are built side by side, so both the writing and the
    // reading are checked against the same cases.
    std::vector<RankObj> list;
    std::string expected = "[";
    for (size_t i = 0; i < cases.size(); ++i) {
        // Scores fall from 100 by one per case, so best-first order equals case order and the text
        // can be compared as a whole.
        const int score = 100 - static_cast<int>(i);
        list.emplace_back(cases[i].name, score);
        expected += std::string(i ? "," : "") + "{\"name\":\"" + cases[i].json + "\",\"score\":" +
                    std::to_string(score) + "}";
        LocalDB::addScore(cases[i].name, score);
    }
    expected += "]";
    EXPECT_EQ(store().getString(".ranklist"), expected);

    LocalDB::save();
    restart();
    EXPECT_EQ(LocalDB::rankList(), list);

    // A byte that is not UTF-8 is written as the replacement character.
    EXPECT_EQ(RankObj::listToJson({{"a\xFF" "b", 1}}), R"([{"name":"a\uFFFDb","score":1}])");
}

TEST_F(LocalDBTest, BestScoresFirstAndOnlyTheTopTwentyKept) {
    // The numbers below rely on this limit, so the test stops here if it changes.
    ASSERT_EQ(game::Global::MAX_RANK_SIZE, 20);
    std::vector<int> scores;
    for (int i = 1; i <= 20; ++i) scores.push_back(i * 10);
    // The scores go in shuffled, so the order seen afterwards comes from the list's own sorting.
    // The fixed seed repeats the same shuffle on each run.
    std::shuffle(scores.begin(), scores.end(), std::mt19937(3));
    for (int s : scores) LocalDB::addScore("p" + std::to_string(s), s);

    auto scoresNow = [] {
        std::vector<int> out;
        for (const RankObj& r : LocalDB::rankList()) out.push_back(r.score());
        return out;
    };
    std::vector<int> descending;
    for (int i = 20; i >= 1; --i) descending.push_back(i * 10);
    EXPECT_EQ(scoresNow(), descending);

    LocalDB::addScore("low", 5);
    EXPECT_EQ(scoresNow(), descending) << "a 21st entry with the lowest score is not kept";

    LocalDB::addScore("best", 1000);
    ASSERT_EQ(LocalDB::rankList().size(), 20u);
    EXPECT_EQ(LocalDB::rankList().front(), RankObj("best", 1000));
    // The list held 200 down to 10. Adding 1000 makes 21 entries, so 10 falls out and 20 becomes
    // the last.
    EXPECT_EQ(LocalDB::rankList().back().score(), 20) << "the former 20th is dropped";

    // A score of 150 is already in the list. Equal scores must both stay, and the entry pushed out
    // is again the lowest one.
    LocalDB::addScore("tie", 150);
    EXPECT_EQ(std::count_if(LocalDB::rankList().begin(), LocalDB::rankList().end(),
                            [](const RankObj& r) { return r.score() == 150; }),
              2);
    EXPECT_TRUE(std::is_sorted(LocalDB::rankList().begin(), LocalDB::rankList().end(),
                               [](const RankObj& a, const RankObj& b) { return a.score() > b.score(); }));

    // What is stored is what is in memory.
    LocalDB::save();
    // This is a copy, so it outlives the reset in restart. Comparing whole entries also checks
    // that the two with 150 points keep their order through the file.
    const std::vector<RankObj> before = LocalDB::rankList();
    restart();
    EXPECT_EQ(LocalDB::rankList(), before);
}

TEST_F(LocalDBTest, ClearForgetsTheRankListToo) {
    LocalDB::addScore("Ann", 100);
    LocalDB::setGold(5);
    LocalDB::Clear();
    EXPECT_EQ(LocalDB::gold(), 0);
    EXPECT_TRUE(LocalDB::rankList().empty());
    // Had Clear emptied only the store and left the list in memory, Ann would be written back here
    // beside Bob.
    LocalDB::addScore("Bob", 1);
    EXPECT_EQ(store().getString(".ranklist"), R"([{"name":"Bob","score":1}])");
}

TEST_F(LocalDBTest, DamagedRankListKeepsEveryGoodEntry) {
    // The error flag means one line for the whole text, however many elements are bad: the row
    // with 7, an array and "z" among its elements still expects a single line.
    struct Case { const char* text; std::vector<RankObj> expected; bool error; };
    const std::vector<Case> cases = {
        {R"([])", {}, false},
        {R"([{"score":2,"name":"B","extra":[1,{"name":5}]}])", {{"B", 2}}, false},
        {R"([{"name":"\u00e9","score":-3}])", {{"\xC3\xA9", -3}}, false},
        // A malformed element is left out; the good ones after it stay.
        {R"([{"name":"A","score":1},{"name":"B"},{"name":"C","score":3}])", {{"A", 1}, {"C", 3}}, true},
        {R"([7,{"name":"A","score":1},[{"name":"X","score":9}],{"name":"C","score":3},"z"])", {{"A", 1}, {"C", 3}}, true},
        {R"([{"name":"A","score":1,"name":7},{"name":"C","score":3}])", {{"C", 3}}, true},
        {R"([{"name":"A","score":1},{"name":"B","score":"2"}])", {{"A", 1}}, true},
        {R"([{"name":"A","score":1.5}])", {}, true},
        {R"([{"name":"A","score":99999999999}])", {}, true},
        {R"([{"name":5,"score":1}])", {}, true},
        {R"([{"name":["A"],"score":1}])", {}, true},
        {R"([{"name":"A","score":1},7])", {{"A", 1}}, true},
        {R"([{"name":"A","score":1},[]])", {{"A", 1}}, true},
        {R"({"name":"A","score":1})", {}, true},
        {R"("text")", {}, true},
        {R"([{"name":"A","score":1},{"name":"B","sc)", {{"A", 1}}, true},
        {R"([{"name":"A","score":1}] trailing)", {{"A", 1}}, true},
        {R"([{"name":"\ud800","score":1}])", {}, true},
        // A byte that is not UTF-8 costs its character, not the list: it reads as U+FFFD.
        {"[{\"name\":\"\xFF\",\"score\":1}]", {{"\xEF\xBF\xBD", 1}}, true},
        {"[{\"name\":\"A\",\"score\":9},{\"name\":\"B\xC3\",\"score\":5},{\"name\":\"Ren\xC3\xA9\",\"score\":1}]",
         {{"A", 9}, {"B\xEF\xBF\xBD", 5}, {"Ren\xC3\xA9", 1}}, true},
        {"[{\"name\":\"\xE2\x82\",\"score\":1},{\"name\":\"\xEF\xBF\xBD\",\"score\":0}]",
         {{"\xEF\xBF\xBD\xEF\xBF\xBD", 1}, {"\xEF\xBF\xBD", 0}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        store().setString(".ranklist", c.text);
        // The parsed list is kept in memory, so it must be dropped before the new text is read.
        LocalDB::reset();
        errors.clear();
        EXPECT_EQ(LocalDB::rankList(), c.expected);
        // A second call must not report the damage again; the count below covers both calls.
        LocalDB::rankList();
        EXPECT_EQ(errors.size(), c.error ? 1u : 0u);
    }
}

TEST_F(LocalDBTest, ReaderSurvivesAnyText) {
    // The quotes and the accented letter are written as escapes, so some of the cuts below fall in
    // the middle of one.
    const std::vector<RankObj> full = {{"Player1", 5120}, {"Ann", 880}, {"Ren\xC3\xA9", 70}, {"\"q\"", 3}, {"z", -1}};
    const std::string text = RankObj::listToJson(full);
    auto load = [&](const std::string& t) {
        store().setString(".ranklist", t);
        LocalDB::reset();
        errors.clear();
        return LocalDB::rankList();
    };

    // Every cut of a good text reads as the entries that were complete, with one error line.
    for (size_t n = 1; n < text.size(); ++n) {
        SCOPED_TRACE(text.substr(0, n));
        const std::vector<RankObj> got = load(text.substr(0, n));
        // This has to stop the test on failure, because std::equal takes its length from got and
        // would read past the end of full if got were longer.
        ASSERT_LE(got.size(), full.size());
        EXPECT_TRUE(std::equal(got.begin(), got.end(), full.begin()));
        EXPECT_EQ(errors.size(), 1u);
    }
    EXPECT_EQ(load(text), full);

    // Random texts, built from JSON's own characters and from any byte, and damaged copies of
    // the good text: whatever comes out, at most one error line and no crash.
    std::mt19937 rng(12345);
    const std::string alphabet = "[]{}\",:\\/0123456789-+.eEnamescoretrufl \n\tu";
    for (int i = 0; i < 400; ++i) {
        std::string t;
        const int len = std::uniform_int_distribution<int>(1, 80)(rng);
        for (int k = 0; k < len; ++k) {
            // Odd rounds draw from the alphabet and even rounds from all 256 byte values.
            t += i % 2 ? alphabet[rng() % alphabet.size()] : static_cast<char>(rng() % 256);
        }
        // This replaces half of the even rounds, so the 400 texts are 200 from the alphabet, 100
        // of random bytes and 100 damaged copies.
        if (i % 4 == 0) {
            t = text;
            // A replacement can hit the same place twice or put back the same character, so a copy
            // may still be good. That is why the check below allows zero errors as well as one.
            for (int k = 0; k < 3; ++k) t[rng() % t.size()] = alphabet[rng() % alphabet.size()];
        }
        load(t);
        EXPECT_LE(errors.size(), 1u) << t;
    }
}
