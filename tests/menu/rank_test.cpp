// The rank screen lists the saved rank list, best first, in the rows laid out for it; the row
// layout orders its items by the number in their names.
#include "menu/MenuFixture.h"
#include "game/screens/BrascItemContainer.h"
#include "game/screens/RankDlg.h"

using game::LocalDB;
using game::RankDlg;

namespace {

// The screen tests save scores through LocalDB, open the list with the menu's "rank" button and
// read the rows back from their nodes, so saving, filling and layout are checked together. The
// layout test at the end needs no menu: it builds a small node tree of its own and runs the
// container on it directly.
class RankScreen : public menutest::MenuFixture {
protected:
    // Null until a menu with a RankDlg is loaded. The callers use the result unchecked, so
    // loadMenu() has to come first.
    static RankDlg* rank() {
        engine::Node* n = baseLayer() ? baseLayer()->find("RankDlg") : nullptr;
        return n ? n->getComponent<RankDlg>() : nullptr;
    }
    // Place, name and score of each row shown, top to bottom on screen.
    static std::vector<std::string> rowsOnScreen() {
        std::vector<std::pair<float, std::string>> rows;
        // The order is taken from where each row stands, not from its index in items, so a
        // misplaced row shows up as a wrong order. Height is negated because y grows upwards and
        // the sort is ascending.
        for (const game::RankItem& item : rank()->items)
            if (item.m_trans->activeInHierarchy())
                rows.emplace_back(-item.m_trans->position().y, std::to_string(item.idx()) + " " + item.name() + " " +
                                                                   std::to_string(item.score()));
        std::sort(rows.begin(), rows.end());
        std::vector<std::string> out;
        for (auto& r : rows) out.push_back(r.second);
        return out;
    }
};

TEST_F(RankScreen, ListsTheSavedRanksBestFirstAndHidesTheRest) {
    LocalDB::addScore("Ann", 880);
    LocalDB::addScore("Bo", 5120);
    LocalDB::addScore("Cy", 1200);
    loadMenu();
    click("rank");
    ASSERT_TRUE(shown("RankDlg"));
    EXPECT_FALSE(shown("MainMenu"));
    ASSERT_EQ(rank()->items.size(), static_cast<size_t>(game::Global::MAX_RANK_SIZE));
    EXPECT_EQ(rowsOnScreen(), (std::vector<std::string>{"1 Bo 5120", "2 Cy 1200", "3 Ann 880"}));

    // Back to the menu, a new score, and the same rows show the new list.
    click("backBtn");
    EXPECT_TRUE(shown("MainMenu"));
    LocalDB::addScore("Dee", 2000);
    // Keeping the first row's node shows that reopening refills the existing rows instead of
    // building new ones.
    const engine::Node* firstRow = rank()->items.front().m_trans.get();
    click("rank");
    EXPECT_EQ(rank()->items.size(), static_cast<size_t>(game::Global::MAX_RANK_SIZE));
    EXPECT_EQ(rank()->items.front().m_trans.get(), firstRow);
    EXPECT_EQ(rowsOnScreen(), (std::vector<std::string>{"1 Bo 5120", "2 Dee 2000", "3 Cy 1200", "4 Ann 880"}));
}

TEST_F(RankScreen, AnEmptyListHidesEveryRowAndAFullOneFillsThemAll) {
    loadMenu();
    click("rank");
    EXPECT_EQ(rowsOnScreen(), std::vector<std::string>{});
    engine::Node* note = rank()->node()->find(RankDlg::EMPTY_NOTE);
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->activeInHierarchy());
    EXPECT_EQ(note->getComponent<engine::UILabel>()->text(), "No scores yet");
    act("key back");
    // Scores run from 0 to 2400 and only the best 20 stay: P24 down to P5, whose score is 100 * 5
    // = 500. P0 to P4 drop out.
    for (int i = 0; i < 25; ++i) LocalDB::addScore("P" + std::to_string(i), 100 * i);
    click("rank");
    EXPECT_FALSE(note->activeInHierarchy());
    const std::vector<std::string> rows = rowsOnScreen();
    ASSERT_EQ(rows.size(), static_cast<size_t>(game::Global::MAX_RANK_SIZE));
    EXPECT_EQ(rows.front(), "1 P24 2400");
    EXPECT_EQ(rows.back(), "20 P5 500");
}

TEST(RankRows, AreOrderedByTheNumberInTheirNames) {
    engine::Node* layer = engine::Node::create("ItemLayer");
    // Created out of order on purpose: compared as text, "Item10" would come before "Item2".
    // "Header" lacks the prefix and must be left out of the chain.
    for (const char* name : {"Item10", "Item2", "Header", "Item1"}) engine::Node::create(name, layer);
    auto* c = layer->addComponent<game::BrascItemContainer>();
    c->ItemPrefix = "Item";
    c->sortByName = true;
    c->_ItemSize = glm::vec2(100.0f, 40.0f);
    c->ItemRelativeOffset = glm::vec3(5.0f, 0.0f, 0.0f);
    c->Reposition();
    std::vector<std::string> chain;
    // Each item hangs its Id times the row height of 40 below the offset, so Id 2 stands at (5,
    // -80, 0).
    for (game::BrascMoveItem* it = c->MoveItem()->First(); it; it = it->Next) {
        chain.push_back(it->Trans->name());
        EXPECT_EQ(it->Trans->localPosition(), glm::vec3(5.0f, -40.0f * static_cast<float>(it->Id), 0.0f));
        EXPECT_EQ(it->Count, 3);
    }
    EXPECT_EQ(chain, (std::vector<std::string>{"Item1", "Item2", "Item10"}));
    // MoveItem() gives the chain's last item, which is why the walk above starts from First().
    EXPECT_EQ(c->MoveItem()->Trans->name(), "Item10");
    EXPECT_EQ(layer->find("Header")->localPosition(), glm::vec3(0.0f));
    // A plain TEST has no fixture to tear down, so it resets the engine itself. The checks above
    // are all EXPECTs, so a failed one still reaches this line.
    engine::Engine::reset();
}

}  // namespace
